// Probe reads a BMP file's headers and at most its marker row, length header and the rows
// of the message's first line (whether it is sealed); a load
// of the whole picture must give the same answers, refusals and their messages included.
// The files: the fuzz corpus and its kept findings, each also cut at every length, a few
// carriers, the PNG corpus, and the public BMP suite where it is present.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/CliFixtures.h"
#include "cli/Probe.h"
#include "platform/seal/SealedBlock.h"
#include "codec/Carrier.h"
#include "platform/bitmap/BmpReader.h"
#include "platform/bitmap/BmpWriter.h"
#include "platform/bitmap/TBitmap.h"
#include "platform/png/Png.h"

namespace velkast::cli {
namespace {

namespace fs = std::filesystem;
using clitest::PatternBitmap;
using clitest::RawBmp;
using clitest::ReadFile;
using clitest::WriteFile;

// The answers of a load of the whole picture, in probe's terms: by the reader that the
// first bytes choose, as the command line chooses it.
std::variant<Probe, LoadError> ProbeByWholeLoad(const std::string& path) {
  TBitmap bitmap;
  std::optional<TPngFormat> png;
  try {
    const std::string start = ReadFile(path).substr(0, kPngSignatureSize);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(start.data());
    if (HasPngSignature(bytes, start.size())) {
      png = LoadPngFromFile(path, bitmap, LoadOptions{.streams = true});
    } else if (!start.empty() && (start[0] != 'B' || (start.size() > 1 && start[1] != 'M'))) {
      return LoadError{"the file is not a picture: neither a BMP, a PNG nor a JPEG file"};
    } else {
      LoadBmpFile(bitmap, path, LoadOptions{.streams = true});
    }
  } catch (const EBitmapError& e) {
    return LoadError{e.Reason()};
  }
  const int W = bitmap.Width();
  const int H = bitmap.Height();
  if (!IsCarrierSize(W, H)) {
    return LoadError{std::to_string(W) + " x " + std::to_string(H) +
                         " pixels is too small to carry a message (at least 10 x 4)",
                     true, W, H};
  }
  Probe p;
  p.width = W;
  p.height = H;
  p.format = bitmap.PixelFormat();
  p.png = png;
  p.carrier = p.format == TPixelFormat::pf24bit && HasMarker(bitmap, W);
  if (p.carrier) {
    p.storedLength = ReadLengthHeader(bitmap);
    p.plausible = IsPlausibleLength(p.storedLength, W, H);
  }
  if (p.plausible) p.sealed = IsSealedMessage(ExtractPayload(bitmap, W, H, p.storedLength));
  p.capacity = ComputeMaxMessageLength(W, H);
  return p;
}

// Empty when the two agree, else what differs.
std::string Difference(const std::variant<Probe, LoadError>& fast, const std::variant<Probe, LoadError>& whole) {
  const auto describe = [](const std::variant<Probe, LoadError>& v) {
    if (const auto* e = std::get_if<LoadError>(&v)) return "error: " + e->message;
    const Probe& p = std::get<Probe>(v);
    const std::string png = p.png ? " png " + std::to_string(p.png->colourType) + "/" + std::to_string(p.png->bitDepth) : "";
    return std::to_string(p.width) + " x " + std::to_string(p.height) + " " + PixelFormatName(p.format) + png +
           (p.carrier ? " carrier " + std::to_string(p.storedLength) + (p.plausible ? " plausible" : " implausible")
                      : " no carrier") +
           (p.sealed ? (*p.sealed ? " sealed" : " not sealed") : "") +
           " capacity " + std::to_string(p.capacity);
  };
  const auto* fastError = std::get_if<LoadError>(&fast);
  const auto* wholeError = std::get_if<LoadError>(&whole);
  bool same = describe(fast) == describe(whole);
  // The whole load cannot tell whether its headers were read, except for the size check.
  if (same && fastError && wholeError && wholeError->sized) {
    same = fastError->sized && fastError->width == wholeError->width && fastError->height == wholeError->height;
  }
  return same ? "" : "fast: " + describe(fast) + "; whole load: " + describe(whole);
}

class ProbeReadTest : public clitest::CliFolderTest {
 protected:
  // Checks `bytes` as a file of its own, whole and, with `cuts`, cut at every length.
  void CheckBytes(const std::string& name, const std::string& bytes, bool cuts) {
    const std::string path = Path("file.bmp");
    for (std::size_t size = cuts ? 0 : bytes.size(); size <= bytes.size(); ++size) {
      WriteFile(path, bytes.substr(0, size));
      const std::string difference = Difference(ProbeFile(path), ProbeByWholeLoad(path));
      ASSERT_EQ(difference, "") << name << " cut to " << size << " of " << bytes.size() << " bytes";
      ++checked_;
    }
  }

  void CheckFolder(const fs::path& folder, bool cuts) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      const std::string difference = Difference(ProbeFile(file.string()), ProbeByWholeLoad(file.string()));
      ASSERT_EQ(difference, "") << file;
      if (cuts) CheckBytes(file.string(), ReadFile(file), true);
      ++checked_;
    }
  }

  int checked_ = 0;
};

TEST_F(ProbeReadTest, FuzzCorpusAndEveryCutOfIt) {
  CheckFolder(VELKAST_SOURCE_DIR "/fuzz/corpus", true);
  CheckFolder(VELKAST_SOURCE_DIR "/fuzz/regressions", true);
  EXPECT_GT(checked_, 1000);
  // PNG files, uncut: probe answers from their top rows what a whole load answers.
  CheckFolder(VELKAST_SOURCE_DIR "/fuzz/png_corpus", false);
}

// Carriers bottom-up and top-down, with row padding and without, one whose stored length
// is not plausible, and pictures of the wrong class or size, each cut at every length.
TEST_F(ProbeReadTest, CarriersAndEveryCutOfThem) {
  const auto bytesOf = [](const TBitmap& bitmap) {
    const std::vector<std::uint8_t> bytes = SaveBmpMemory(bitmap);
    return std::string(bytes.begin(), bytes.end());
  };
  const auto carrier = [&](int w, int h, const std::string& message) {
    TBitmap bitmap = PatternBitmap(w, h);
    WriteCarrier(bitmap, w, h, PadToTriplets(message));
    return bitmap;
  };
  // The same picture with its rows stored top-down: a negative height, the rows reversed.
  const auto topDown = [](std::string bytes, int h) {
    const std::size_t stride = (bytes.size() - 54) / static_cast<std::size_t>(h);
    std::string rows;
    for (int i = h - 1; i >= 0; --i) rows += bytes.substr(54 + stride * static_cast<std::size_t>(i), stride);
    const std::uint32_t negative = static_cast<std::uint32_t>(-h);
    for (int i = 0; i < 4; ++i) bytes[22 + static_cast<std::size_t>(i)] = static_cast<char>(negative >> (8 * i));
    return bytes.substr(0, 54) + rows;
  };
  const std::string sealed = std::string(kSealedBegin) + "\r\nVktTMQ==\r\n" + std::string(kSealedEnd);
  TBitmap implausible = carrier(12, 6, "");
  for (int x = 1; x <= 4; ++x) implausible.SetPixel(x, 2, implausible.GetPixel(x, 2) | 0x030303u);
  const std::vector<std::uint32_t> palette = {0x00102030, 0x00112131};
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"11 x 6 carrier", bytesOf(carrier(11, 6, "abcdef"))},
      {"11 x 6 carrier, top-down", topDown(bytesOf(carrier(11, 6, "abcdef")), 6)},
      {"12 x 5 carrier", bytesOf(carrier(12, 5, "xyz"))},
      {"30 x 12 sealed carrier", bytesOf(carrier(30, 12, sealed))},
      {"30 x 12 sealed carrier, top-down", topDown(bytesOf(carrier(30, 12, sealed)), 12)},
      {"16 x 4 carrier, top-down", topDown(bytesOf(carrier(16, 4, "pq")), 4)},
      {"implausible length", bytesOf(implausible)},
      {"24-bit, no marker", bytesOf(PatternBitmap(10, 4))},
      {"9 x 4", bytesOf(PatternBitmap(9, 4))},
      {"8-bit with the marker's pattern",
       RawBmp(12, 5, 8, palette, [](int x, int y) -> std::uint32_t { return y == 1 ? x % 2 : 0; })},
  };
  for (const auto& c : cases) CheckBytes(c.name, c.bytes, true);
}

TEST_F(ProbeReadTest, BmpSuite) {
  const fs::path suite = VELKAST_SHARED_DIR "/bmpsuite";
  if (!fs::is_directory(suite)) GTEST_SKIP() << "no BMP suite at " << suite;
  CheckFolder(suite, false);
  EXPECT_GT(checked_, 50);
}

}  // namespace
}  // namespace velkast::cli
