#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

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

TEST(BmpSuite, EveryFileLoadsMatchesOrFailsCleanly) {
  if (!fs::is_directory(kSuite)) GTEST_SKIP() << "no BMP suite at " << kSuite;
  int checked = 0;
  for (const char* group : {"g", "q", "b", "x"}) {
    for (const auto& entry : fs::directory_iterator(kSuite / group)) {
      if (entry.path().extension() != ".bmp") continue;
      const std::string name = std::string(group) + "/" + entry.path().filename().string();
      SCOPED_TRACE(name);
      TBitmap bmp;
      try {
        bmp.LoadFromFile(entry.path().string());
      } catch (const EBitmapError& e) {
        EXPECT_NE(std::string(group), "g") << "refused: " << e.what();
        EXPECT_TRUE(bmp.Empty());
        EXPECT_GT(std::string(e.what()).size(), 10u);
        continue;
      }
      ASSERT_GT(bmp.Width(), 0);
      ASSERT_GT(bmp.Height(), 0);
      if (std::string(group) == "b" || std::string(group) == "x") continue;  // a partial picture is right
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
  EXPECT_GT(checked, 30);
}

}  // namespace
}  // namespace velkast
