// Hide written band by band against the whole picture loaded, written into and saved:
// every input format, bands from one row to the whole picture (so band edges fall at the
// marker row, the header row and the payload's last row), covers laid out as the writer
// lays them out (started as a copy of the cover, sharing or copying where the file system
// can, else written whole), and the BMP suite where it is present.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bitmap/BmpBuilder.h"
#include "cli/CliFixtures.h"
#include "cli/Hide.h"
#include "cli/Picture.h"
#include "codec/Carrier.h"
#include "platform/bitmap/BmpReader.h"
#include "platform/bitmap/BmpWriter.h"
#include "platform/file/SafeFile.h"
#include "platform/png/Png.h"
#include "png/PngFixtures.h"

namespace velkast::clitest {
namespace {

namespace fs = std::filesystem;
using cli::ChooseHideWay;
using cli::HideWay;
using cli::PictureFile;
using cli::WriteHidden;
using cli::TryOpen;

// Both ways of writing the fields, each of which every way of hiding must write alike.
constexpr WriteRule kRules[] = {WriteRule::Closest, WriteRule::KeepHighBits};

// What hide wrote before it streamed: the whole cover loaded, copied as 24-bit, the
// carrier written into it, saved.
std::string WholePath(const std::string& cover, const std::string& message, WriteRule rule) {
  TBitmap loaded;
  const std::string start = ReadFile(cover).substr(0, kPngSignatureSize);
  if (HasPngSignature(reinterpret_cast<const std::uint8_t*>(start.data()), start.size())) {
    LoadPngFromFile(cover, loaded);
  } else {
    LoadBmpFile(loaded, cover);
  }
  TBitmap carrier;
  carrier.AssignAs24Bit(loaded);
  WriteCarrier(carrier, loaded.Width(), loaded.Height(), message, rule);
  const std::vector<std::uint8_t> bytes = SaveBmpMemory(carrier);
  return {bytes.begin(), bytes.end()};
}

// A BMP carrier written into a file the way hide chooses for it, which must be one that
// reads bands (`way` tells which).
std::string Banded(const std::string& cover, const std::string& message, const std::string& out, int bandRows,
                   WriteRule rule, HideWay* way = nullptr) {
  PictureFile picture(cover);
  SafeFileWriter writer(out, 0);
  const HideWay chosen = ChooseHideWay({.bands = picture.BandOrder(),
                                        .seekable = [&] { return writer.Seekable(); },
                                        .laidOut = [&] { return picture.WriterLayoutDescriptor() >= 0; }});
  EXPECT_NE(chosen, HideWay::WholeBmp);
  if (way) *way = chosen;
  WriteHidden(chosen, picture, message, rule, [&]() -> SafeFileWriter& { return writer; }, bandRows);
  return ReadFile(out);
}

std::string Message(int W, int H, double share, std::mt19937& rng) {
  const auto length = static_cast<std::size_t>(ComputeMaxMessageLength(W, H) * share) / 3 * 3;
  std::string m(length, '\0');
  for (char& c : m) c = static_cast<char>(rng());
  return m;
}

class HideBandsTest : public CliFolderTest {
 protected:
  void TearDown() override {
    LimitCopyWays(true, true);
    if (!mounted_.empty()) ::umount2(mounted_.c_str(), MNT_DETACH);
    CliFolderTest::TearDown();
  }

  // Every band height from one row up, and one band for the whole picture.
  void ExpectBandsGiveTheWholePath(const std::string& cover, int H, const std::string& message) {
    for (const WriteRule rule : kRules) {
      const std::string expected = WholePath(cover, message, rule);
      for (const int rows : {1, 2, 3, 5, 8, H, 0}) {
        SCOPED_TRACE("bands of " + std::to_string(rows) + " rows");
        EXPECT_TRUE(Banded(cover, message, Path("out.bmp"), rows, rule) == expected);
      }
    }
  }

  // Writes the cover and checks messages of none, some and all of its capacity.
  void ExpectEveryShareStreams(const char* name, const test::BmpFields& fields, int W, int H, std::mt19937& rng) {
    const std::string cover = Path("cover.bmp");
    const std::vector<std::uint8_t> bytes = test::BuildBmp(fields);
    WriteFile(cover, std::string(bytes.begin(), bytes.end()));
    for (const double share : {0.0, 0.4, 1.0}) {
      SCOPED_TRACE(std::string(name) + ", message of " + std::to_string(share) + " of the capacity");
      ExpectBandsGiveTheWholePath(cover, H, Message(W, H, share, rng));
    }
  }

  std::string mounted_;
};

TEST_F(HideBandsTest, EveryFormatStreamsToTheBytesOfTheWholePath) {
  std::mt19937 rng(5);
  constexpr int W = 23;  // rows with padding
  constexpr int H = 17;
  const auto values = [&](std::uint32_t range) {
    std::vector<std::vector<std::uint32_t>> rows(H, std::vector<std::uint32_t>(W));
    for (auto& row : rows)
      for (auto& v : row) v = static_cast<std::uint32_t>(rng()) % range;
    return rows;
  };
  std::vector<std::uint32_t> palette;
  for (std::uint32_t i = 0; i < 256; ++i) palette.push_back(test::Rgb(i, (i * 7) & 255, 255 - i));
  const struct {
    const char* name;
    test::BmpFields fields;
  } covers[] = {
      {"24-bit bottom-up", test::Fields(40, W, H, 24, 0, {}, {}, test::PackRows(24, values(1u << 24)))},
      {"24-bit top-down", test::Fields(40, W, -H, 24, 0, {}, {}, test::PackRows(24, values(1u << 24)))},
      {"32-bit", test::Fields(40, W, H, 32, 0, {}, {}, test::PackRows(32, values(0xFFFFFFFFu)))},
      {"16-bit 5-6-5", test::Fields(40, W, H, 16, 3, {}, {0xF800, 0x07E0, 0x001F}, test::PackRows(16, values(65536)))},
      {"8-bit palette", test::Fields(40, W, H, 8, 0, palette, {}, test::PackRows(8, values(256)))},
      {"8-bit top-down", test::Fields(40, W, -H, 8, 0, palette, {}, test::PackRows(8, values(256)))},
      {"4-bit palette", test::Fields(40, W, H, 4, 0, std::vector(palette.begin(), palette.begin() + 16), {},
                                     test::PackRows(4, values(16)))},
      {"1-bit palette", test::Fields(40, W, H, 1, 0, {palette[3], palette[200]}, {}, test::PackRows(1, values(2)))},
  };
  for (const auto& c : covers) ExpectEveryShareStreams(c.name, c.fields, W, H, rng);
}

// Run-length codes of every kind, decoded band by band from the bottom: runs, literal
// runs (odd ones padded), an end of line in mid-row, a delta across several rows and an
// end of the bitmap before the top, whose rows stay black; and a picture whose codes are
// larger than the reader's window, so that they are read a piece at a time.
std::vector<std::uint8_t> RleCodes(int W, int H, bool four, bool literalsOnly, std::mt19937& rng) {
  std::vector<std::uint8_t> codes;
  const auto byte = [&] { return static_cast<std::uint8_t>(rng()); };
  for (int y = 0; y < H; ++y) {
    if (!literalsOnly && y == H - 3) {
      codes.insert(codes.end(), {0, 1});  // end of the bitmap: the top rows stay black
      return codes;
    }
    if (!literalsOnly && y == 4) {
      codes.insert(codes.end(), {5, byte(), 0, 2, 3, 3});  // a run, then a delta 3 right and 3 up
      y += 3;
      codes.insert(codes.end(), {0, 0});
      continue;
    }
    for (int x = 0; x < W;) {
      const int n = std::min(W - x, literalsOnly ? 255 : 3 + static_cast<int>(rng() % 9));
      if (literalsOnly || (x / 4) % 2 == 0 || n < 3) {
        if (n < 3) {
          codes.insert(codes.end(), {static_cast<std::uint8_t>(n), byte()});
        } else {
          codes.insert(codes.end(), {0, static_cast<std::uint8_t>(n)});
          const int bytes = four ? (n + 1) / 2 : n;
          for (int k = 0; k < bytes; ++k) codes.push_back(byte());
          if (bytes % 2) codes.push_back(0);
        }
      } else {
        codes.insert(codes.end(), {static_cast<std::uint8_t>(n), byte()});
      }
      x += n;
      if (!literalsOnly && y % 5 == 2 && x > W / 2) break;  // the rest of the row stays black
    }
    codes.insert(codes.end(), {0, 0});
  }
  codes.insert(codes.end(), {0, 1});
  return codes;
}

TEST_F(HideBandsTest, RunLengthCoversStreamFromTheBottomToTheBytesOfTheWholePath) {
  std::mt19937 rng(8);
  std::vector<std::uint32_t> palette;
  for (std::uint32_t i = 0; i < 256; ++i) palette.push_back(test::Rgb(255 - i, i, (i * 5) & 255));
  const std::vector<std::uint32_t> sixteen(palette.begin(), palette.begin() + 16);
  const struct {
    const char* name;
    int W, H;
    test::BmpFields fields;
  } covers[] = {
      {"RLE8", 23, 17, test::Fields(40, 23, 17, 8, 1, palette, {}, RleCodes(23, 17, false, false, rng))},
      {"RLE4", 23, 17, test::Fields(40, 23, 17, 4, 2, sixteen, {}, RleCodes(23, 17, true, false, rng))},
      {"RLE8 larger than the window", 1000, 400,
       test::Fields(40, 1000, 400, 8, 1, palette, {}, RleCodes(1000, 400, false, true, rng))},
  };
  for (const auto& c : covers) ExpectEveryShareStreams(c.name, c.fields, c.W, c.H, rng);
}

// PNG covers give their bands from the top, decoded as they go (interlaced ones whole),
// and the file takes them at their offsets.
TEST_F(HideBandsTest, PngCoversStreamFromTheTopToTheBytesOfTheWholePath) {
  std::mt19937 rng(3);
  for (test::PngPicture picture : test::PngFixtures()) {
    picture.width = std::max(picture.width, 10);
    picture.height = std::max(picture.height, 5);
    const std::string cover = Path("cover.png");
    const std::vector<std::uint8_t> bytes = test::EncodePng(picture);
    WriteFile(cover, std::string(bytes.begin(), bytes.end()));
    for (const double share : {0.0, 1.0}) {
      SCOPED_TRACE(picture.name + ", message of " + std::to_string(share) + " of the capacity");
      ExpectBandsGiveTheWholePath(cover, picture.height, Message(picture.width, picture.height, share, rng));
    }
  }
}

// A PNG carrier is encoded from bands read from the top down, of a BMP cover in any
// order and of a PNG cover as decoded, to the bytes of the whole picture saved as PNG.
TEST_F(HideBandsTest, PngCarriersAreEncodedBandByBandToTheBytesOfTheWholePicture) {
  std::mt19937 rng(4);
  const std::vector<std::uint8_t> bmp = SaveBmpMemory(PatternBitmap(37, 21));
  const std::vector<std::uint8_t> png = test::EncodePng({"rgb16_interlaced", SPNG_COLOR_TYPE_TRUECOLOR, 16, true, 37, 21});
  for (const auto& [name, bytes] : {std::pair{"cover.bmp", bmp}, {"cover.png", png}}) {
    const std::string cover = Path(name);
    WriteFile(cover, std::string(bytes.begin(), bytes.end()));
    const std::string message = Message(37, 21, 0.7, rng);
    TBitmap whole;
    if (std::string(name) == "cover.png") {
      LoadPngFromFile(cover, whole);
    } else {
      LoadBmpFile(whole, cover);
    }
    for (const WriteRule rule : kRules) {
      TBitmap carrier = whole;
      WriteCarrier(carrier, 37, 21, message, rule);
      const std::vector<std::uint8_t> encoded = SavePngToMemory(carrier);
      const std::string expected(encoded.begin(), encoded.end());
      for (const int rows : {1, 4, 0}) {
        SCOPED_TRACE(std::string(name) + ", bands of " + std::to_string(rows));
        PictureFile picture(cover);
        SafeFileWriter writer(Path("out.png"), 0);
        WriteHidden(HideWay::PngBands, picture, message, rule, [&]() -> SafeFileWriter& { return writer; }, rows);
        EXPECT_TRUE(ReadFile(Path("out.png")) == expected);
      }
    }
  }
}

// A cover as Velkast writes carriers is copied and only its carrier rows are written: on
// the build's file system and on tmpfs, which shares no blocks, each way allowed or
// refused; the cover stays as it was.
TEST_F(HideBandsTest, CoverInTheWritersLayoutIsCopiedAndItsCarrierRowsWritten) {
  std::mt19937 rng(9);
  std::vector<std::string> folders{dir_.string()};
  const std::string tmpfs = Path("tmpfs");
  fs::create_directory(tmpfs);
  if (::geteuid() == 0 && ::mount("velkast-test", tmpfs.c_str(), "tmpfs", 0, "size=32m") == 0) {
    mounted_ = tmpfs;
    folders.push_back(tmpfs);
  }
  for (const auto& [W, H] : {std::pair{40, 30}, {37, 9}, {10, 4}}) {
    TBitmap picture = PatternBitmap(W, H);
    const std::vector<std::uint8_t> coverBytes = SaveBmpMemory(picture);
    for (const std::string& folder : folders) {
      const std::string cover = folder + "/cover.bmp";
      WriteFile(cover, std::string(coverBytes.begin(), coverBytes.end()));
      for (const double share : {0.0, 0.3, 1.0}) {
        const std::string message = Message(W, H, share, rng);
        for (const auto& [shares, copies] : std::vector<std::pair<bool, bool>>{{true, true}, {false, true}, {false, false}}) {
          SCOPED_TRACE(folder + ", " + std::to_string(W) + " x " + std::to_string(H) + ", share " +
                       std::to_string(share) + (shares ? "" : ", no sharing") + (copies ? "" : ", no copying"));
          LimitCopyWays(shares, copies);
          for (const WriteRule rule : kRules) {
            const std::string expected = WholePath(cover, message, rule);
            for (const int rows : {1, 2, 0}) {
              HideWay way{};
              EXPECT_TRUE(Banded(cover, message, folder + "/out.bmp", rows, rule, &way) == expected);
              EXPECT_EQ(way, HideWay::BmpClone);
            }
          }
          EXPECT_TRUE(ReadFile(cover) == std::string(coverBytes.begin(), coverBytes.end()));
        }
      }
    }
  }
}

// A row padded with anything but zeros, in any of its padding bytes, is written anew, so
// it comes out as the whole path writes it.
TEST_F(HideBandsTest, CoverWithPaddingOtherThanZerosIsWrittenWhole) {
  for (const int W : {21, 22, 23}) {  // 3, 2 and 1 bytes of padding
    std::vector<std::uint8_t> bytes = SaveBmpMemory(PatternBitmap(W, 8));
    const std::size_t last = 54 + TBitmap::StrideFor(W) - 1;  // the bottom row's last padding byte
    bytes[last] = 0x5A;
    const std::string cover = Path("cover.bmp");
    WriteFile(cover, std::string(bytes.begin(), bytes.end()));
    const std::string message = "abcdef";
    const std::string expected = WholePath(cover, message, WriteRule::Closest);
    EXPECT_EQ(static_cast<unsigned char>(expected[last]), 0u);
    HideWay way{};
    EXPECT_TRUE(Banded(cover, message, Path("out.bmp"), 0, WriteRule::Closest, &way) == expected) << W;
    EXPECT_EQ(way, HideWay::BmpBands) << W;
  }
}

// The way hide writes, from what the cover gives and where the carrier goes. Whether the
// writer seeks is asked only where it decides, since asking opens it: never for a cover
// that is also the output, which must be read whole before anything touches it.
TEST(HideWayTest, EachCoverAndOutputGetsItsWay) {
  using Bands = PictureFile::Bands;
  enum Out { File, Png, Stdout, IntoCover };
  const struct {
    Bands bands;
    Out out;
    bool seekable, laidOut;
    HideWay way;
  } cases[] = {
      {Bands::None, File, true, false, HideWay::WholeBmp},
      {Bands::None, Png, true, false, HideWay::WholePng},
      {Bands::AnyOrder, IntoCover, true, true, HideWay::WholeBmp},
      {Bands::TopFirst, IntoCover, true, false, HideWay::WholeBmp},
      {Bands::AnyOrder, Stdout, false, false, HideWay::BmpBands},
      {Bands::TopFirst, Stdout, false, false, HideWay::WholeBmp},
      {Bands::BottomFirst, Stdout, false, false, HideWay::WholeBmp},
      {Bands::AnyOrder, Png, true, true, HideWay::PngBands},
      {Bands::TopFirst, Png, false, false, HideWay::PngBands},
      {Bands::BottomFirst, Png, true, false, HideWay::WholePng},
      {Bands::AnyOrder, File, true, true, HideWay::BmpClone},
      {Bands::AnyOrder, File, true, false, HideWay::BmpBands},
      {Bands::AnyOrder, File, false, true, HideWay::BmpBands},
      {Bands::TopFirst, File, true, false, HideWay::BmpBands},
      {Bands::TopFirst, File, false, false, HideWay::WholeBmp},
      {Bands::BottomFirst, File, false, false, HideWay::BmpBands},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.bands)) + " bands, output " + std::to_string(c.out));
    bool asked = false;
    const HideWay way = ChooseHideWay({.bands = c.bands,
                                       .png = c.out == Png,
                                       .toStdout = c.out == Stdout,
                                       .intoCover = c.out == IntoCover,
                                       .seekable = [&] { return asked = true, c.seekable; },
                                       .laidOut = [&] { return c.laidOut; }});
    EXPECT_EQ(way, c.way);
    if (c.out == IntoCover || c.out == Stdout || c.bands == Bands::None) {
      EXPECT_FALSE(asked);
    }
  }
}

TEST_F(HideBandsTest, BmpSuite) {
  const fs::path suite = fs::path(VELKAST_SHARED_DIR) / "bmpsuite";
  if (!fs::is_directory(suite)) GTEST_SKIP() << "no BMP suite at " << suite;
  int streamed = 0;
  for (const auto& entry : fs::recursive_directory_iterator(suite)) {
    if (entry.path().extension() != ".bmp") continue;
    const std::string cover = entry.path().string();
    std::optional<PictureFile> picture;
    if (TryOpen(cover, picture) || picture->BandOrder() != PictureFile::Bands::AnyOrder) continue;
    SCOPED_TRACE(cover);
    const std::string message = "The suite's pictures, band by band.";
    const std::string expected = WholePath(cover, message, WriteRule::Closest);
    for (const int rows : {1, 7, 0}) EXPECT_TRUE(Banded(cover, message, Path("out.bmp"), rows, WriteRule::Closest) == expected);
    ++streamed;
  }
  EXPECT_GT(streamed, 0);
}

}  // namespace
}  // namespace velkast::clitest
