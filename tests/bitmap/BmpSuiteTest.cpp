#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/bitmap/BmpReader.h"
#include "platform/bitmap/TBitmap.h"

namespace velkast {
namespace {

namespace fs = std::filesystem;

const fs::path kSuite = fs::path(VELKAST_SHARED_DIR) / "bmpsuite";

// Files that show the picture of another file's rendering.
const std::map<std::string, std::string> kSamePictureAs = {
    {"pal8-0", "pal8"},          {"pal8os2", "pal8"},         {"pal8rle", "pal8"},
    {"pal8topdown", "pal8"},     {"pal8v4", "pal8"},          {"pal8v5", "pal8"},
    {"pal8offs", "pal8"},        {"pal8os2-hs", "pal8"},      {"pal8os2-sz", "pal8"},
    {"pal8os2sp", "pal8"},       {"pal8os2v2-16", "pal8"},    {"pal8os2v2-40sz", "pal8"},
    {"pal8os2v2-sz", "pal8"},    {"pal8os2v2", "pal8"},       {"pal8oversizepal", "pal8"},
    {"rgb24pal", "rgb24"},       {"rgb32", "rgb24"},          {"rgb32bf", "rgb24"},
    {"rgb32bfdef", "rgb24"},     {"rgb24largepal", "rgb24"},  {"rgb24lprof", "rgb24"},
    {"rgb32-xbgr", "rgb24"},     {"rgb32fakealpha", "rgb24"}, {"rgb32h52", "rgb24"},
    {"pal4rle", "pal4"},         {"rgb16-565pal", "rgb16-565"}, {"rgb16bfdef", "rgb16"},
    {"pal1wb", "pal1"},          {"rgba32-1", "rgba32"},      {"rgba32-2", "rgba32"},
    {"rgba32abf", "rgba32"},     {"rgba32h56", "rgba32"},
    // Broken size, density and palette-size fields, which are only hints.
    {"badbitssize", "pal1"},     {"baddens1", "pal1"},        {"baddens2", "pal1"},
    {"badfilesize", "pal1"},     {"badpalettesize", "pal8"},
};

// The reference rendering of a file, if there is one of the bitmap's size. Undecoded
// run-length pixels are black here, so the "-b" rendering is preferred; "-e" is the
// unscaled rendering of a non-square-pixel file.
QImage Reference(const std::string& stem, int width, int height) {
  std::vector<std::string> names = {stem + "-b", stem + "-e", stem};
  if (const auto it = kSamePictureAs.find(stem); it != kSamePictureAs.end()) names.push_back(it->second);
  for (const std::string& name : names) {
    const fs::path png = kSuite / "png" / (name + ".png");
    if (!fs::exists(png)) continue;
    QImage image(QString::fromStdString(png.string()));
    if (image.width() == width && image.height() == height) return image.convertToFormat(QImage::Format_ARGB32);
  }
  return {};
}

// Compares the opaque pixels of the rendering; returns how many differ.
int Mismatches(const TBitmap& bmp, const QImage& png, std::string& first) {
  int bad = 0;
  for (int y = 0; y < bmp.Height(); ++y) {
    for (int x = 0; x < bmp.Width(); ++x) {
      const QRgb p = png.pixel(x, y);
      if (qAlpha(p) != 255) continue;
      const std::uint32_t want = static_cast<std::uint32_t>(qRed(p)) | (static_cast<std::uint32_t>(qGreen(p)) << 8) |
                                 (static_cast<std::uint32_t>(qBlue(p)) << 16);
      const std::uint32_t got = bmp.GetPixel(x, y);
      if (got != want && bad++ == 0) {
        char text[96];
        std::snprintf(text, sizeof text, "(%d, %d): got %06X, want %06X", x, y, got, want);
        first = text;
      }
    }
  }
  return bad;
}

// Files refused, with a part of the error message. Beyond the files the rules refuse
// (planes, magic, sizes, bit counts), the q/ files here use compressions or depths that
// this reader does not decode: Huffman 1D, embedded JPEG and PNG, RLE24, 64 bits.
const std::map<std::string, std::string> kRefused = {
    {"b/badbitcount.bmp", "bit count"},   {"b/badheadersize.bmp", "header size"},
    {"b/badplanes.bmp", "planes"},        {"b/badwidth.bmp", "width"},
    {"b/reallybig.bmp", "too large"},     {"b/rletopdown.bmp", "top-down"},
    {"b/shortfile.bmp", "truncated"},     {"x/ba-bm.bmp", "not a bitmap"},
    {"q/pal1huffmsb.bmp", "compression"}, {"q/rgb24jpeg.bmp", "JPEG"},
    {"q/rgb24png.bmp", "PNG"},            {"q/rgb24rle24.bmp", "compression"},
    {"q/rgba64.bmp", "bit count"},
};

// Every other q/ file loads and matches its rendering where there is one. Where the
// renderings are a matter of taste, the decisions are:
// - pixels that run-length data leaves undefined (deltas, early end codes) are black, so
//   pal4rlecut, pal4rletrns, pal8rlecut and pal8rletrns compare with the "-b" renderings;
// - alpha channels and unused bits are ignored (rgba*, rgb16faketrns, rgb32fakealpha):
//   only the opaque pixels of a rendering are compared, on their colour channels;
// - channels of any width are scaled to 0..255 with rounding, which is the renderings'
//   scaling (rgb16-231, rgb16-3103, rgb32-7187, rgba32-1010102 ...).
// b/ files that load are compared too where a rendering exists (b/rgb16-880, the files
// with broken hint fields); the rest
// give a picture decoded within bounds (bad run-length codes stop the decoding there).
TEST(BmpSuite, EveryFileLoadsMatchesOrFailsCleanly) {
  if (!fs::is_directory(kSuite)) GTEST_SKIP() << "no BMP suite at " << kSuite;
  int checked = 0;
  int refused = 0;
  for (const char* group : {"g", "q", "b", "x"}) {
    for (const auto& entry : fs::directory_iterator(kSuite / group)) {
      if (entry.path().extension() != ".bmp") continue;
      const std::string name = std::string(group) + "/" + entry.path().filename().string();
      SCOPED_TRACE(name);
      const auto refusal = kRefused.find(name);
      TBitmap bmp;
      try {
        LoadBmpFile(bmp, entry.path().string());
      } catch (const EBitmapError& e) {
        ASSERT_NE(refusal, kRefused.end()) << "refused: " << e.what();
        EXPECT_NE(std::string(e.what()).find(refusal->second), std::string::npos) << e.what();
        EXPECT_TRUE(bmp.Empty());
        ++refused;
        continue;
      }
      ASSERT_EQ(refusal, kRefused.end()) << "loaded, should be refused";
      ASSERT_GT(bmp.Width(), 0);
      ASSERT_GT(bmp.Height(), 0);
      const QImage png = Reference(entry.path().stem().string(), bmp.Width(), bmp.Height());
      if (png.isNull()) {
        EXPECT_NE(std::string(group), "g") << "no reference rendering";
        continue;
      }
      std::string first;
      EXPECT_EQ(Mismatches(bmp, png, first), 0) << first;
      ++checked;
    }
  }
  EXPECT_GT(checked, 60);
  EXPECT_EQ(refused, static_cast<int>(kRefused.size()));
}

}  // namespace
}  // namespace velkast
