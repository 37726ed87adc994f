#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/file/File.h"
#include "platform/png/Png.h"
#include "png/PngFixtures.h"
#include "support/TempFolder.h"

namespace velkast {
namespace {

using test::PngPicture;
using test::TempFolder;

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every pixel against the expected colour, and zero row padding; one line per fault.
void ExpectPicture(const PngPicture& s, const TBitmap& bmp, const char* how) {
  SCOPED_TRACE(how);
  ASSERT_EQ(bmp.Width(), s.width);
  ASSERT_EQ(bmp.Height(), s.height);
  EXPECT_EQ(bmp.PixelFormat(), TPixelFormat::pf24bit);
  int wrong = 0;
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) {
      if (bmp.GetPixel(x, y) != test::ExpectedColour(s, x, y) && ++wrong <= 3) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << bmp.GetPixel(x, y) << ", expected "
                      << test::ExpectedColour(s, x, y);
      }
    }
    for (std::size_t i = 3 * static_cast<std::size_t>(s.width); i < bmp.Stride(); ++i) {
      EXPECT_EQ(bmp.ScanLine(y)[i], 0) << "padding of row " << y;
    }
  }
  EXPECT_EQ(wrong, 0) << "pixels decoded wrong";
}

class PngFixture : public testing::TestWithParam<PngPicture> {};

TEST_P(PngFixture, DecodesToExactRgbFromMemoryFileAndStream) {
  const PngPicture& s = GetParam();
  const std::vector<std::uint8_t> png = test::EncodePng(s);

  TBitmap fromMemory;
  const TPngFormat format = LoadPngFromMemory(png.data(), png.size(), fromMemory);
  EXPECT_EQ(format.colourType, s.colourType);
  EXPECT_EQ(format.bitDepth, s.bitDepth);
  EXPECT_EQ(format.interlaced, s.interlaced);
  ExpectPicture(s, fromMemory, "from memory");

  const TempFolder dir;
  const std::string path = dir.Path(s.name + ".png");
  WriteBytes(path, png);
  TBitmap fromFile;
  const TPngFormat fileFormat = LoadPngFromFile(path, fromFile);
  EXPECT_EQ(fileFormat.colourType, s.colourType);
  ExpectPicture(s, fromFile, "from a file");

  // Through a pipe whose first bytes were read already, as when the signature chose
  // the reader. The fixtures fit into a pipe's buffer.
  ASSERT_LT(png.size(), 60000u);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], png.data(), png.size()), static_cast<ssize_t>(png.size()));
  ::close(fds[1]);
  char consumed[5];
  ASSERT_EQ(::read(fds[0], consumed, sizeof consumed), 5);
  TBitmap fromPipe;
  LoadPngFromDescriptor(fds[0], "pipe", std::string_view(consumed, sizeof consumed), fromPipe);
  ::close(fds[0]);
  ExpectPicture(s, fromPipe, "from a pipe");
}

INSTANTIATE_TEST_SUITE_P(EveryColourType, PngFixture, testing::ValuesIn(test::PngFixtures()),
                         [](const testing::TestParamInfo<PngPicture>& param) { return param.param.name; });

TEST(PngReader, NamesColourTypesAsThePngStandardDoes) {
  EXPECT_STREQ(PngColourTypeName(0), "greyscale");
  EXPECT_STREQ(PngColourTypeName(2), "truecolour");
  EXPECT_STREQ(PngColourTypeName(3), "indexed-colour");
  EXPECT_STREQ(PngColourTypeName(4), "greyscale with alpha");
  EXPECT_STREQ(PngColourTypeName(6), "truecolour with alpha");
}

struct BadCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  const char* message;  // what the message starts with
};

std::vector<BadCase> BadCases() {
  const std::vector<std::uint8_t> good = test::EncodePng({"rgb", SPNG_COLOR_TYPE_TRUECOLOR, 8, false, 40, 30});
  const auto cut = [&good](std::size_t size) { return std::vector<std::uint8_t>(good.begin(), good.begin() + size); };
  auto badCrc = good;
  badCrc[29] ^= 1;  // the IHDR chunk's CRC
  auto badData = good;
  badData[good.size() - 20] ^= 0x55;  // inside the IDAT chunk
  auto badSignature = good;
  badSignature[1] = 'p';
  auto badDepth = good;
  badDepth[24] = 7;
  test::PutBig32(&badDepth[29], test::Crc32(&badDepth[12], 17));
  const std::vector<std::uint8_t> bmp = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  return {
      {"empty", {}, "The file is not a PNG file."},
      {"bitmap", bmp, "The file is not a PNG file."},
      {"signature_damaged", badSignature, "The file is not a PNG file."},
      {"signature_cut", cut(5), "The file is not a PNG file."},
      {"signature_only", cut(8), "The PNG file is truncated."},
      {"header_cut", cut(20), "The PNG file is truncated."},
      {"data_cut", cut(good.size() - 30), "The PNG file is"},
      {"header_crc", badCrc, "The PNG file is damaged: "},
      {"data_crc", badData, "The PNG file is damaged: "},
      {"bit_depth_7", badDepth, "The PNG file is damaged: "},
      {"width_zero", test::WithSize(good, 0, 30), "The PNG file is damaged: "},
      // Beyond the cap of 1 GiB of pixels, refused from the header alone.
      {"too_large", test::WithSize(good, 20000, 20000), "The picture is too large: 20000 x 20000 pixels."},
      {"too_wide", test::WithSize(good, 400000000, 1), "The picture is too large: it is more than"},
      {"too_high", test::WithSize(good, 1, 400000000), "The picture is too large: it is more than"},
  };
}

TEST(PngReader, RefusesBadFilesWithOneSentenceAndLeavesTheBitmapAsItWas) {
  const TempFolder dir;
  for (const BadCase& c : BadCases()) {
    SCOPED_TRACE(c.name);
    for (const bool fromFile : {false, true}) {
      TBitmap bmp;
      bmp.SetSize(12, 5);
      bmp.SetPixel(3, 2, 0x00123456);
      std::string message;
      try {
        if (fromFile) {
          const std::string path = dir.Path(std::string("bad_") + c.name + ".png");
          WriteBytes(path, c.bytes);
          LoadPngFromFile(path, bmp);
        } else {
          LoadPngFromMemory(c.bytes.data(), c.bytes.size(), bmp);
        }
        ADD_FAILURE() << "loaded";
      } catch (const EBitmapError& e) {
        message = e.what();
      }
      EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
      EXPECT_EQ(message.back(), '.') << message;
      EXPECT_EQ(message.find('\n'), std::string::npos) << message;
      EXPECT_EQ(bmp.Width(), 12);
      EXPECT_EQ(bmp.Height(), 5);
      EXPECT_EQ(bmp.GetPixel(3, 2), 0x00123456u);
    }
  }
}

TEST(PngReader, ReportsReadErrorsWithThePath) {
  const TempFolder folder;
  const std::string dir = folder.Path().string();
  TBitmap bmp;
  try {
    LoadPngFromFile(dir, bmp);
    ADD_FAILURE() << "loaded a folder";
  } catch (const EFileError& e) {
    EXPECT_EQ(e.Path(), dir);
    EXPECT_EQ(e.ErrorNumber(), EISDIR);
  }
  // A read that fails inside the decoder, after the bytes already consumed.
  const std::vector<std::uint8_t> png = test::EncodePng({"rgb", SPNG_COLOR_TYPE_TRUECOLOR, 8});
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  try {
    LoadPngFromDescriptor(fd, dir, std::string_view(reinterpret_cast<const char*>(png.data()), 40), bmp);
    ADD_FAILURE() << "loaded";
  } catch (const EFileError& e) {
    EXPECT_EQ(e.Action(), FileAction::Read);
    EXPECT_EQ(std::string(e.what()), "Cannot read the file \"" + dir + "\": Is a directory.") << e.what();
  }
  ::close(fd);
}

// A bitmap holding the colours of a truecolour fixture's pattern.
TBitmap Pattern(int w, int h, std::uint32_t seed) {
  const PngPicture picture{"pattern", SPNG_COLOR_TYPE_TRUECOLOR, 8, false, w, h, false, seed};
  TBitmap bmp;
  bmp.SetSize(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) bmp.SetPixel(x, y, test::ExpectedColour(picture, x, y));
  }
  return bmp;
}

bool SamePixels(const TBitmap& a, const TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y) {
    for (int x = 0; x < a.Width(); ++x) {
      if (a.GetPixel(x, y) != b.GetPixel(x, y)) return false;
    }
  }
  return true;
}

TEST(PngWriter, WritesEightBitTruecolourThatLoadsBackTheSame) {
  const TempFolder dir;
  for (const int w : {1, 2, 3, 5, 11, 64}) {
    SCOPED_TRACE(w);
    const TBitmap bmp = Pattern(w, 5, static_cast<std::uint32_t>(w));
    const std::vector<std::uint8_t> png = SavePngToMemory(bmp);
    ASSERT_TRUE(HasPngSignature(png.data(), png.size()));
    TBitmap back;
    const TPngFormat format = LoadPngFromMemory(png.data(), png.size(), back);
    EXPECT_EQ(format.colourType, SPNG_COLOR_TYPE_TRUECOLOR);
    EXPECT_EQ(format.bitDepth, 8);
    EXPECT_FALSE(format.interlaced);
    EXPECT_TRUE(SamePixels(back, bmp));

    const std::string path = dir.Path("written.png");
    SavePngToFile(bmp, path);
    EXPECT_EQ(ReadBytes(path), png);
  }
}

TEST(PngWriter, AFailedSaveLeavesTheTargetAsItWas) {
  const TempFolder dir;
  const std::string path = dir.Path("kept.png");
  WriteBytes(path, {'o', 'l', 'd'});
  EXPECT_THROW(SavePngToFile(TBitmap(), path), EBitmapError);
  EXPECT_EQ(ReadBytes(path), (std::vector<std::uint8_t>{'o', 'l', 'd'}));

  EXPECT_THROW(SavePngToFile(Pattern(10, 4, 1), dir.Path("no_such_folder/x.png")), EFileError);
}

TEST(PngWriter, AFullDiskComesOutAsTheFileErrorOfTheWrite) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  try {
    SavePngToFile(Pattern(300, 300, 7), "/dev/full");
    ADD_FAILURE() << "saved to /dev/full";
  } catch (const EFileError& e) {
    EXPECT_EQ(e.Action(), FileAction::Write);
    EXPECT_EQ(e.ErrorNumber(), ENOSPC);
  }
}

}  // namespace
}  // namespace velkast
