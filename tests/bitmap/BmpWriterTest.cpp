#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bitmap/BmpBuilder.h"
#include "platform/bitmap/BmpReader.h"
#include "platform/bitmap/BmpWriter.h"
#include "platform/bitmap/TBitmap.h"
#include "platform/file/File.h"
#include "support/TempFolder.h"

namespace velkast {
namespace {

using test::Rgb;
using test::TempFolder;

TBitmap Make(int w, int h, std::uint32_t seed) {
  TBitmap bmp;
  bmp.SetSize(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      seed = seed * 1103515245u + 12345u;
      bmp.SetPixel(x, y, (seed >> 8) & 0xFFFFFF);
    }
  }
  return bmp;
}

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(BmpWriter, WritesExactBytes) {
  TBitmap bmp;
  bmp.SetSize(2, 2);
  bmp.SetPixel(0, 0, Rgb(1, 2, 3));
  bmp.SetPixel(1, 0, Rgb(4, 5, 6));
  bmp.SetPixel(0, 1, Rgb(7, 8, 9));
  bmp.SetPixel(1, 1, Rgb(10, 11, 12));
  bmp.ScanLine(0)[6] = 0xEE;  // junk in the row padding is not written
  const std::vector<std::uint8_t> expected = {
      'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,               // file header
      40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0,              // size, width, height, planes, bits
      0, 0, 0, 0, 16, 0, 0, 0, 0x13, 0x0B, 0, 0, 0x13, 0x0B, 0, 0,  // compression, image size, resolution
      0, 0, 0, 0, 0, 0, 0, 0,                                        // colours used, important
      9, 8, 7, 12, 11, 10, 0, 0,                                     // bottom row first, B G R
      3, 2, 1, 6, 5, 4, 0, 0,
  };
  EXPECT_EQ(SaveBmpMemory(bmp), expected);
  const TempFolder dir;
  const std::string path = dir.Path("exact.bmp");
  SaveBmpFile(bmp, path);
  EXPECT_EQ(ReadFile(path), expected);
}

TEST(BmpWriter, RoundTripsOddWidthsThroughMemoryAndFile) {
  const TempFolder dir;
  const std::string path = dir.Path("roundtrip.bmp");
  for (int w : {1, 2, 3, 4, 5, 11}) {
    const TBitmap bmp = Make(w, 3, static_cast<std::uint32_t>(w));
    const auto bytes = SaveBmpMemory(bmp);
    EXPECT_EQ(bytes.size(), 54 + 3 * TBitmap::StrideFor(w));
    SaveBmpFile(bmp, path);
    EXPECT_EQ(ReadFile(path), bytes);
    for (int fromFile = 0; fromFile < 2; ++fromFile) {
      TBitmap back;
      if (fromFile) LoadBmpFile(back, path);
      else LoadBmpMemory(back, bytes.data(), bytes.size());
      EXPECT_EQ(back.PixelFormat(), TPixelFormat::pf24bit);
      ASSERT_EQ(back.Width(), w);
      ASSERT_EQ(back.Height(), 3);
      for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < w; ++x) ASSERT_EQ(back.GetPixel(x, y), bmp.GetPixel(x, y)) << w << " " << x << "," << y;
      }
    }
  }
}

TEST(BmpWriter, LargeSaveSpansSeveralWrites) {
  // 2500 rows, with padding and without: more rows than one write takes, junk in the
  // padding of every row.
  const TempFolder dir;
  const std::string path = dir.Path("large.bmp");
  for (const int width : {301, 300}) {
    TBitmap bmp = Make(width, 2500, 5);
    for (int y = 0; y < bmp.Height(); ++y) {
      for (std::size_t i = 3 * static_cast<std::size_t>(width); i < bmp.Stride(); ++i) bmp.ScanLine(y)[i] = 0xEE;
    }
    SaveBmpFile(bmp, path);
    EXPECT_EQ(ReadFile(path), SaveBmpMemory(bmp)) << width;
  }
}

TEST(BmpWriter, EmptyBitmapIsRefused) {
  TBitmap bmp;
  EXPECT_THROW(SaveBmpMemory(bmp), EBitmapError);
  const TempFolder dir;
  const std::string path = dir.Path("empty.bmp");
  EXPECT_THROW(SaveBmpFile(bmp, path), EBitmapError);
  EXPECT_NE(::access(path.c_str(), F_OK), 0);
}

TEST(BmpWriter, FileErrorsComeOutWithTheirFacts) {
  const TempFolder dir;
  const std::string path = dir.Path("no-such-folder/x.bmp");
  try {
    SaveBmpFile(Make(2, 2, 1), path);
    FAIL();
  } catch (const EFileError& e) {
    EXPECT_EQ(e.Action(), FileAction::Create);
    EXPECT_EQ(e.Path(), path);
    EXPECT_EQ(e.ErrorNumber(), ENOENT);
    EXPECT_STREQ(e.what(), ("Cannot create the file \"" + path + "\": No such file or directory.").c_str());
  }
}

TEST(BmpWriter, SaveFailureKeepsExistingFile) {
  const TempFolder dir;
  const std::string path = dir.Path("kept.bmp");
  std::ofstream(path, std::ios::binary) << "original";
  const TBitmap bmp = Make(10, 10, 3);
  EXPECT_THROW(SaveBmpFile(bmp, "/dev/full"), EFileError);
  ::chmod(path.c_str(), 0444);
  EXPECT_THROW(SaveBmpFile(bmp, path), EFileError);
  const std::vector<std::uint8_t> kept = ReadFile(path);
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "original");
}

}  // namespace
}  // namespace velkast
