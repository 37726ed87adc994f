/*
 * Checks the JPEG loader and the EXIF orientation reader against pictures the tests encode
 * themselves, so the expected colours are known in advance. A test starts from a four-colour
 * picture, encodes it, often splices in an EXIF segment or damages some bytes, and loads the
 * result from memory or from a file. Successful loads are judged by size and by one sampled pixel
 * per quarter, which is enough to reveal a flip or a turn. Refused loads are judged by the exact
 * error text or by the state the bitmap is left in. The last test skips the decoder and hands EXIF
 * blocks straight to the orientation reader.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "jpeg/JpegFixtures.h"
#include "platform/file/File.h"
#include "platform/jpeg/Jpeg.h"
#include "support/TempFolder.h"

namespace velkast {
namespace {

using test::EncodeJpeg;
using test::ExifSegment;
using test::JpegPicture;
using test::WithSegment;

// Four blocks of colour, one in each quarter, far apart from each other (0xRRGGBB).
constexpr std::uint32_t kTopLeft = 0xE01010, kTopRight = 0x10E010, kBottomLeft = 0x1010E0, kBottomRight = 0xE0E010;

JpegPicture Quarters(int width = 48, int height = 32) {
  JpegPicture p;
  p.width = width;
  p.height = height;
  // The sizes are captured by value because the function stored in the picture is called by the
  // encoder after this one has returned. With an odd width the right half gets the extra column:
  // at 45 pixels the left half is columns 0 to 21 and the right one 22 to 44.
  p.colour = [width, height](int x, int y) {
    const bool right = x >= width / 2, bottom = y >= height / 2;
    return bottom ? (right ? kBottomRight : kBottomLeft) : (right ? kTopRight : kTopLeft);
  };
  return p;
}

// The pointer refers into the string and copies nothing, so the string must outlive the call that
// uses it.
const std::uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

TBitmap Load(const std::string& file, const LoadOptions& options = {}) {
  TBitmap bitmap;
  LoadJpegFromMemory(Bytes(file), file.size(), bitmap, options);
  return bitmap;
}

// Only EBitmapError is turned into text; another exception escapes and fails the test. The word
// returned on success matches none of the expected messages, so a file that loads by mistake fails
// the comparison too.
std::string LoadError(const std::string& file) {
  TBitmap bitmap;
  try {
    LoadJpegFromMemory(Bytes(file), file.size(), bitmap);
  } catch (const EBitmapError& e) {
    return e.what();
  }
  return "loaded";
}

// Whether the pixel's colour (0x00BBGGRR) is within a few steps of `rgb` (0xRRGGBB) in
// every channel, the error of quality-100 coding of flat blocks.
::testing::AssertionResult Near(std::uint32_t colour, std::uint32_t rgb) {
  // The two arguments keep their channels in opposite orders, so both are unpacked to red, green,
  // blue first. A pixel of 0x1010E0 matches an expected 0xE01010: both give 224, 16, 16. A
  // difference of 6 still passes and 7 does not.
  const int got[3] = {static_cast<int>(colour & 0xFF), static_cast<int>(colour >> 8 & 0xFF),
                      static_cast<int>(colour >> 16 & 0xFF)};
  const int want[3] = {static_cast<int>(rgb >> 16 & 0xFF), static_cast<int>(rgb >> 8 & 0xFF),
                       static_cast<int>(rgb & 0xFF)};
  for (int i = 0; i < 3; ++i)
    if (std::abs(got[i] - want[i]) > 6)
      return ::testing::AssertionFailure() << std::hex << "colour 0x" << colour << " for 0x" << rgb;
  return ::testing::AssertionSuccess();
}

// The colour at the centre of each quarter: top left, top right, bottom left, bottom right.
void ExpectQuarters(const TBitmap& b, const std::uint32_t (&quarters)[4]) {
  // The sample points lie in 8 x 8 coding blocks of a single colour, even where a quarter's edge
  // cuts through a block. At 45 x 30 the edges are at column 22 and row 15, while the samples are
  // at columns 11 and 33 and rows 7 and 22, away from the mixed blocks.
  const int W = b.Width(), H = b.Height();
  EXPECT_TRUE(Near(b.GetPixel(W / 4, H / 4), quarters[0]));
  EXPECT_TRUE(Near(b.GetPixel(3 * W / 4, H / 4), quarters[1]));
  EXPECT_TRUE(Near(b.GetPixel(W / 4, 3 * H / 4), quarters[2]));
  EXPECT_TRUE(Near(b.GetPixel(3 * W / 4, 3 * H / 4), quarters[3]));
}

TEST(JpegReader, DecodesBaselineProgressiveAndGreyIntoZeroPaddedRows) {
  struct Case {
    const char* name;
    J_COLOR_SPACE space;
    bool progressive;
  };
  for (const Case& c : {Case{"baseline", JCS_RGB, false}, Case{"progressive", JCS_RGB, true},
                        Case{"grey", JCS_GRAYSCALE, false}, Case{"grey progressive", JCS_GRAYSCALE, true}}) {
    SCOPED_TRACE(c.name);
    JpegPicture p = Quarters(45, 30);  // a row of 135 bytes, padded with one
    p.space = c.space;
    p.progressive = c.progressive;
    const std::string file = EncodeJpeg(p);
    TBitmap b;
    const TJpegFormat format = LoadJpegFromMemory(Bytes(file), file.size(), b);
    EXPECT_EQ(format.progressive, c.progressive);
    // The format describes the file, with one component for grey, while the bitmap has 24-bit
    // pixels in both cases.
    EXPECT_EQ(format.components, c.space == JCS_GRAYSCALE ? 1 : 3);
    ASSERT_EQ(b.Width(), 45);
    ASSERT_EQ(b.Height(), 30);
    EXPECT_EQ(b.PixelFormat(), TPixelFormat::pf24bit);
    if (c.space == JCS_GRAYSCALE) {
      // Grey is the green sample, copied into all three channels.
      const auto grey = [](std::uint32_t rgb) { return (rgb >> 8 & 0xFF) * 0x010101u; };
      // The grey fixture encodes only the green byte, so the quarters are expected as 0x101010,
      // 0xE0E0E0, 0x101010 and 0xE0E0E0.
      ExpectQuarters(b, {grey(kTopLeft), grey(kTopRight), grey(kBottomLeft), grey(kBottomRight)});
    } else {
      ExpectQuarters(b, {kTopLeft, kTopRight, kBottomLeft, kBottomRight});
    }
    for (int y = 0; y < b.Height(); ++y) EXPECT_EQ(b.ScanLine(y)[135], 0) << "padding of row " << y;
  }
}

// Each orientation as the EXIF standard words it: where the stored picture's row 0 and
// column 0 lie when it is shown. The stored quarters are TL, TR, BL, BR.
TEST(JpegReader, EveryExifOrientationIsShownUpright) {
  constexpr std::uint32_t A = kTopLeft, B = kTopRight, C = kBottomLeft, D = kBottomRight;
  struct Case {
    int orientation;
    const char* rowZero;  // where stored row 0 is shown, and stored column 0
    bool turned;          // width and height swap
    // In the order ExpectQuarters takes: top left, top right, bottom left, bottom right.
    std::uint32_t shown[4];
  };
  // Orientation 6, for example, shows stored row 0 (A, B) down the right side and stored column 0
  // (A, C) along the top. That puts A at top right, B below it and C at top left, hence C, A, D,
  // B.
  const Case cases[] = {
      {1, "top, left", false, {A, B, C, D}},    {2, "top, right", false, {B, A, D, C}},
      {3, "bottom, right", false, {D, C, B, A}}, {4, "bottom, left", false, {C, D, A, B}},
      {5, "left, top", true, {A, C, B, D}},      {6, "right, top", true, {C, A, D, B}},
      {7, "right, bottom", true, {D, B, C, A}},  {8, "left, bottom", true, {B, D, A, C}},
  };
  const std::string plain = EncodeJpeg(Quarters());
  for (const Case& c : cases) {
    for (const bool bigEndian : {false, true}) {
      SCOPED_TRACE(std::to_string(c.orientation) + " (" + c.rowZero + ")" + (bigEndian ? " big-endian" : ""));
      const TBitmap b = Load(WithSegment(plain, ExifSegment(c.orientation, bigEndian)));
      EXPECT_EQ(b.Width(), c.turned ? 32 : 48);
      EXPECT_EQ(b.Height(), c.turned ? 48 : 32);
      ExpectQuarters(b, c.shown);
    }
  }
}

// A copy of `file` with byte `at` of its frame header (after the marker) set to `value`.
std::string WithFrameByte(const std::string& file, std::size_t at, char value) {
  // The offset counts from the marker's 0xFF byte: 1 is the marker code, 4 the sample precision, 5
  // and 7 the high bytes of height and width. The file must hold a frame header that FrameHeaderAt
  // recognises. Changing the code to 0xC3 hides the header from it, so such a change has to come
  // last.
  std::string changed = file;
  changed[test::FrameHeaderAt(file) + at] = value;
  return changed;
}

TEST(JpegReader, RefusesWhatItCannotShowWithTheReason) {
  const std::string plain = EncodeJpeg(Quarters());
  JpegPicture cmyk = Quarters();
  cmyk.space = JCS_CMYK;
  const std::size_t frame = test::FrameHeaderAt(plain);
  struct Case {
    const char* name;
    std::string file;
    std::string error;
  };
  // The size in the "too large" message follows from replacing the high bytes only: 0x9C00 is
  // 39936, and the low bytes still hold 48 and 32, giving 39984 x 39968. The cut at frame + 6 ends
  // between the two height bytes, and the cut at 5 between the two length bytes of the first
  // segment.
  const Case cases[] = {
      {"CMYK", EncodeJpeg(cmyk), "The JPEG file holds CMYK colour, which is not supported."},
      {"12-bit", WithFrameByte(plain, 4, 12), "The JPEG file has 12-bit samples; only 8-bit ones are supported."},
      {"lossless", WithFrameByte(plain, 1, '\xC3'), "The JPEG file is lossless, which is not supported."},
      // About 40000 x 40000 pixels, far more than the cap, in a file of a few hundred bytes.
      {"too large", WithFrameByte(WithFrameByte(plain, 5, '\x9C'), 7, '\x9C'),
       "The picture is too large: 39984 x 39968 pixels."},
      {"cut in its pixels", plain.substr(0, plain.size() / 2), "The JPEG file is truncated."},
      {"cut in its frame header", plain.substr(0, frame + 6), "The JPEG file is truncated."},
      {"cut in its markers", plain.substr(0, 5), "The JPEG file is truncated."},
      {"not a JPEG file", "BM not at all", "The file is not a JPEG file."},
      {"no frame header", plain.substr(0, 2) + "\xFF\xD9", "The JPEG file has no frame header."},
  };
  for (const Case& c : cases) EXPECT_EQ(LoadError(c.file), c.error) << c.name;
}

TEST(JpegReader, ARefusedLoadLeavesTheBitmapAsItWasOrEmptyWhenAskedToReuseIt) {
  const std::string cut = EncodeJpeg(Quarters()).substr(0, 300);
  TBitmap kept;
  kept.SetSize(12, 5);
  kept.SetPixel(3, 2, 0x123456);
  EXPECT_THROW(LoadJpegFromMemory(Bytes(cut), cut.size(), kept), EBitmapError);
  EXPECT_EQ(kept.Width(), 12);
  EXPECT_EQ(kept.GetPixel(3, 2), 0x123456u);
  // This load must come after the checks above, since with intoOwnMemory the failure costs the
  // bitmap its old picture.
  EXPECT_THROW(LoadJpegFromMemory(Bytes(cut), cut.size(), kept, {.intoOwnMemory = true}), EBitmapError);
  EXPECT_TRUE(kept.Empty());
}

TEST(JpegReader, AFileLoadsAsItsBytesDo) {
  const std::string file = WithSegment(EncodeJpeg(Quarters()), ExifSegment(6));
  const test::TempFolder dir;
  const std::string path = dir.Path("photo.jpg");
  // The temporary stream is closed at the end of this statement, so the whole file is written
  // before it is loaded.
  std::ofstream(path, std::ios::binary) << file;
  TBitmap fromFile;
  // Orientation 6 makes the comparison cover the turning as well as the decoding.
  EXPECT_EQ(LoadJpegFromFile(path, fromFile).orientation, 6);
  const TBitmap fromMemory = Load(file);
  ASSERT_EQ(fromFile.Width(), fromMemory.Width());
  for (int y = 0; y < fromFile.Height(); ++y)
    for (int x = 0; x < fromFile.Width(); ++x) ASSERT_EQ(fromFile.GetPixel(x, y), fromMemory.GetPixel(x, y));
  EXPECT_THROW(LoadJpegFromFile(dir.Path("missing.jpg"), fromFile), EFileError);
}

// The EXIF reader on blocks that lie: every offset past the block gives the default.
TEST(ExifOrientation, ReadsOnlyWhatTheBlockHolds) {
  const auto contents = [](const std::string& segment) { return segment.substr(4); };  // after marker and length
  const std::string good = contents(ExifSegment(6));
  // Offsets add up the parts of the block: 6 bytes of EXIF header, 8 of TIFF header, 2 of entry
  // count, then the entry with its type at 2, count at 4 and value at 8. One changed byte is
  // enough because the block is little-endian, low byte first. Setting byte 10 to 0x70 moves the
  // directory to offset 112, past the 26 bytes of TIFF data. An entry count of 64 still gives 6,
  // because the first entry is whole.
  const auto with = [&](std::size_t at, char value) {
    std::string s = good;
    s[at] = value;
    return s;
  };
  struct Case {
    const char* name;
    std::string block;
    int orientation;
  };
  const Case cases[] = {
      {"little-endian", good, 6},
      {"big-endian", contents(ExifSegment(3, true)), 3},
      {"a value outside 1 to 8", contents(ExifSegment(9)), 1},
      {"not SHORT", with(6 + 8 + 2 + 2, 4), 1},
      {"a count of 2", with(6 + 8 + 2 + 4, 2), 1},
      {"a directory past the end", with(6 + 4, '\x70'), 1},
      {"more entries than the block holds", with(6 + 8, '\x40'), 6},
      {"cut inside the entry", good.substr(0, 6 + 8 + 2 + 9), 1},
      {"no TIFF byte order", with(6, 'X'), 1},
      {"not 42", with(6 + 2, 43), 1},
      {"not EXIF", "JFIF" + good.substr(4), 1},
      {"empty", "", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExifOrientation(Bytes(c.block), c.block.size()), c.orientation) << c.name;
  }
}

}  // namespace
}  // namespace velkast
