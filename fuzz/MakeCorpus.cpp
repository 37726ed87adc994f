// Writes the fuzz seed corpus: one small file of each format the reader knows, so the
// fuzzer starts from every header size, bit count and compression.
//   bmp_corpus_tool FOLDER

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bitmap/BmpBuilder.h"

namespace {

using velkast::test::Bgr;
using velkast::test::BmpFields;
using velkast::test::BuildBmp;
using velkast::test::PackRows;
using velkast::test::Rgb;

using Rows = std::vector<std::vector<std::uint32_t>>;

constexpr int kW = 7;
constexpr int kH = 5;

// Stored rows of palette indexes 0..colours-1 in a diagonal pattern.
Rows Indexes(std::uint32_t colours) {
  Rows rows(kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) rows[static_cast<std::size_t>(y)].push_back(static_cast<std::uint32_t>(x + y) % colours);
  }
  return rows;
}

// Stored rows of direct pixels: `pixel(r, g, b)` packs a colour of the picture.
template <typename F>
Rows Direct(F pixel) {
  Rows rows(kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      rows[static_cast<std::size_t>(y)].push_back(pixel(static_cast<std::uint32_t>(36 * x), static_cast<std::uint32_t>(60 * y),
                                                        static_cast<std::uint32_t>(255 - 36 * x)));
    }
  }
  return rows;
}

std::vector<std::uint32_t> Palette(std::size_t n) {
  std::vector<std::uint32_t> p;
  for (std::size_t i = 0; i < n; ++i) {
    const auto v = static_cast<std::uint32_t>(i * 255 / (n > 1 ? n - 1 : 1));
    p.push_back(Rgb(v, 255 - v, (v * 7) & 255));
  }
  return p;
}

// A seed kW pixels wide.
BmpFields Seed(std::uint32_t header, int bits, std::uint32_t compression, std::vector<std::uint32_t> palette,
             std::vector<std::uint32_t> masks, std::vector<std::uint8_t> pixels, int height = kH) {
  return velkast::test::Fields(header, kW, height, bits, compression, std::move(palette), std::move(masks),
                             std::move(pixels));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bmp_corpus_tool FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  const auto rgb555 = [](std::uint32_t r, std::uint32_t g, std::uint32_t b) { return (r >> 3) << 10 | (g >> 3) << 5 | b >> 3; };
  const auto rgb565 = [](std::uint32_t r, std::uint32_t g, std::uint32_t b) { return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3; };
  const auto bgr = [](std::uint32_t r, std::uint32_t g, std::uint32_t b) { return Bgr(Rgb(r, g, b)); };
  const auto xrgb = [](std::uint32_t r, std::uint32_t g, std::uint32_t b) { return 0x80000000u | r << 16 | g << 8 | b; };
  const auto rgb10 = [](std::uint32_t r, std::uint32_t g, std::uint32_t b) { return (r << 2) << 20 | (g << 2) << 10 | b << 2; };

  // RLE8: runs, a literal, an end of line, a delta and the end of the bitmap.
  const std::vector<std::uint8_t> rle8 = {7, 1, 0, 0, 0, 3, 2, 3, 4, 0, 4, 5, 0, 0, 0, 2, 2, 1, 2, 3, 0, 1};
  // RLE4: alternating runs, an odd literal, an end of line, a delta, no end of bitmap.
  const std::vector<std::uint8_t> rle4 = {7, 0x12, 0, 0, 0, 5, 0x34, 0x56, 0x70, 0, 0, 0, 0, 2, 1, 1, 4, 0xAB};

  BmpFields topDown = Seed(40, 24, 0, {}, {}, PackRows(24, Direct(bgr)), -kH);
  BmpFields gap = Seed(40, 8, 0, Palette(4), {}, PackRows(8, Indexes(4)));
  gap.gap = 6;
  BmpFields shortPalette = Seed(40, 8, 0, Palette(3), {}, PackRows(8, Indexes(9)));
  shortPalette.clrUsed = 3;

  const std::vector<std::pair<std::string, BmpFields>> files = {
      {"pal1.bmp", Seed(40, 1, 0, Palette(2), {}, PackRows(1, Indexes(2)))},
      {"pal2.bmp", Seed(40, 2, 0, Palette(4), {}, PackRows(2, Indexes(4)))},
      {"pal4.bmp", Seed(40, 4, 0, Palette(16), {}, PackRows(4, Indexes(16)))},
      {"pal8.bmp", Seed(40, 8, 0, Palette(12), {}, PackRows(8, Indexes(12)))},
      {"pal8_short_palette.bmp", shortPalette},
      {"pal8_gap.bmp", gap},
      {"core_pal8.bmp", Seed(12, 8, 0, Palette(256), {}, PackRows(8, Indexes(5)))},
      {"core_pal1.bmp", Seed(12, 1, 0, Palette(2), {}, PackRows(1, Indexes(2)))},
      {"os2v2_16_pal4.bmp", Seed(16, 4, 0, Palette(16), {}, PackRows(4, Indexes(16)))},
      {"os2v2_64_pal8.bmp", Seed(64, 8, 0, Palette(6), {}, PackRows(8, Indexes(6)))},
      {"v4_pal8.bmp", Seed(108, 8, 0, Palette(8), {}, PackRows(8, Indexes(8)))},
      {"v5_pal4.bmp", Seed(124, 4, 0, Palette(5), {}, PackRows(4, Indexes(5)))},
      {"rle8.bmp", Seed(40, 8, 1, Palette(8), {}, rle8)},
      {"rle4.bmp", Seed(40, 4, 2, Palette(16), {}, rle4)},
      {"rgb16_555.bmp", Seed(40, 16, 0, {}, {}, PackRows(16, Direct(rgb555)))},
      {"rgb16_565.bmp", Seed(40, 16, 3, {}, {0xF800, 0x07E0, 0x001F}, PackRows(16, Direct(rgb565)))},
      {"rgb16_v5_565.bmp", Seed(124, 16, 3, {}, {0xF800, 0x07E0, 0x001F, 0}, PackRows(16, Direct(rgb565)))},
      {"rgb24.bmp", Seed(40, 24, 0, {}, {}, PackRows(24, Direct(bgr)))},
      {"rgb24_top_down.bmp", topDown},
      {"rgb32.bmp", Seed(40, 32, 0, {}, {}, PackRows(32, Direct(xrgb)))},
      {"rgb32_bitfields.bmp", Seed(40, 32, 3, {}, {0x00FF0000, 0x0000FF00, 0x000000FF}, PackRows(32, Direct(xrgb)))},
      {"rgb32_alpha_bitfields.bmp",
       Seed(40, 32, 6, {}, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, PackRows(32, Direct(xrgb)))},
      {"rgb32_v2_10bit.bmp", Seed(52, 32, 3, {}, {0x3FF00000, 0x000FFC00, 0x000003FF}, PackRows(32, Direct(rgb10)))},
      {"rgb32_v3_alpha.bmp",
       Seed(56, 32, 3, {}, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, PackRows(32, Direct(xrgb)))},
  };
  for (const auto& [name, fields] : files) {
    const std::vector<std::uint8_t> bytes = BuildBmp(fields);
    std::ofstream out(folder + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::fprintf(stderr, "bmp_corpus_tool: cannot write %s/%s\n", folder.c_str(), name.c_str());
      return 1;
    }
  }
  std::printf("wrote %zu files to %s\n", files.size(), folder.c_str());
  return 0;
}
