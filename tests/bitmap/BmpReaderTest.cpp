#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bitmap/BmpBuilder.h"
#include "platform/bitmap/BmpReader.h"
#include "platform/bitmap/TBitmap.h"
#include "platform/file/File.h"
#include "support/TempFolder.h"

namespace velkast {
namespace {

using test::Bgr;
using test::BmpFields;
using test::BuildBmp;
using test::PackRows;
using test::Rgb;
using test::Fields;

using Pixels = std::vector<std::vector<std::uint32_t>>;  // colour values, rows top-down

constexpr std::uint32_t A = Rgb(10, 20, 30);
constexpr std::uint32_t B = Rgb(200, 100, 50);
constexpr std::uint32_t C = Rgb(1, 2, 3);
constexpr std::uint32_t D = Rgb(255, 255, 0);
constexpr std::uint32_t K = 0;  // black: undecoded pixels, palette indexes past the palette

Pixels ReadAll(const TBitmap& bmp) {
  Pixels out(static_cast<std::size_t>(bmp.Height()));
  for (int y = 0; y < bmp.Height(); ++y) {
    for (int x = 0; x < bmp.Width(); ++x) out[static_cast<std::size_t>(y)].push_back(bmp.GetPixel(x, y));
  }
  return out;
}

TBitmap Load(const std::vector<std::uint8_t>& bytes) {
  TBitmap bmp;
  LoadBmpMemory(bmp, bytes.data(), bytes.size());
  return bmp;
}

constexpr LoadOptions kStreams{.streams = true};

// Loads the bytes from a pipe that a thread feeds, as the command line reads `<(...)`.
TBitmap LoadThroughPipe(const std::vector<std::uint8_t>& bytes, const LoadOptions& options = kStreams) {
  ::signal(SIGPIPE, SIG_IGN);  // the reader may stop before the writer has finished
  int ends[2];
  EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  std::thread writer([&bytes, fd = FileDescriptor(ends[1])] {
    try {
      WriteFully(fd.Get(), bytes.data(), bytes.size(), "pipe");
    } catch (const EFileError&) {
      // The reader stopped early.
    }
  });
  TBitmap bmp;
  std::exception_ptr error;
  try {
    LoadBmpFile(bmp, "/proc/self/fd/" + std::to_string(ends[0]), options);
  } catch (...) {
    error = std::current_exception();
  }
  ::close(ends[0]);
  writer.join();
  if (error) std::rethrow_exception(error);
  return bmp;
}

// What the read (and pread) calls of this process have returned so far, where the
// system counts it.
std::optional<std::uint64_t> BytesRead() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return std::nullopt;
}

// The message a load throws, or "" when it loads.
template <typename Load>
std::string LoadError(Load load) {
  try {
    load();
  } catch (const EBitmapError& e) {
    return e.what();
  } catch (const EFileError& e) {
    return e.what();
  }
  return "";
}

struct FormatCase {
  const char* name;
  BmpFields fields;
  TPixelFormat format;
  Pixels pixels;
};

BmpFields WithClrUsed(BmpFields s, std::uint32_t n) {
  s.clrUsed = n;
  return s;
}
BmpFields WithGap(BmpFields s, std::uint32_t gap) {
  s.gap = gap;
  return s;
}

// Every case stores rows bottom-up unless its height is negative; `pixels` is top-down.
std::vector<FormatCase> FormatCases() {
  const std::vector<std::uint32_t> pal4 = {A, B, C, D};
  return {
      {"pal1", Fields(40, 3, 2, 1, 0, {A, B}, {}, PackRows(1, {{1, 0, 1}, {0, 1, 1}})), TPixelFormat::pf1bit,
       {{A, B, B}, {B, A, B}}},
      {"pal1_wide_padding", Fields(40, 33, 1, 1, 0, {A, B}, {}, PackRows(1, {std::vector<std::uint32_t>(33, 1)})),
       TPixelFormat::pf1bit, {std::vector<std::uint32_t>(33, B)}},
      {"pal2_custom", Fields(40, 5, 1, 2, 0, pal4, {}, PackRows(2, {{3, 2, 1, 0, 3}})), TPixelFormat::pfCustom,
       {{D, C, B, A, D}}},
      {"pal4_odd_width", Fields(40, 3, 2, 4, 0, pal4, {}, PackRows(4, {{0, 1, 2}, {3, 2, 1}})), TPixelFormat::pf4bit,
       {{D, C, B}, {A, B, C}}},
      {"pal8", Fields(40, 2, 2, 8, 0, pal4, {}, PackRows(8, {{0, 1}, {2, 3}})), TPixelFormat::pf8bit,
       {{C, D}, {A, B}}},
      {"pal8_short_palette_index_past_it",
       WithClrUsed(Fields(40, 3, 1, 8, 0, {A, B}, {}, PackRows(8, {{1, 5, 255}})), 2), TPixelFormat::pf8bit,
       {{B, K, K}}},
      {"pal8_300_colour_palette",
       WithClrUsed(Fields(40, 2, 1, 8, 0, [] {
                          std::vector<std::uint32_t> p(300, A);
                          p[255] = D;
                          return p;
                        }(),
                        {}, PackRows(8, {{255, 0}})),
                   300),
       TPixelFormat::pf8bit, {{D, A}}},
      {"pal1_colour_count_past_two", WithClrUsed(Fields(40, 2, 1, 1, 0, {A, B, C, D}, {}, PackRows(1, {{1, 0}})), 4),
       TPixelFormat::pf1bit, {{B, A}}},
      {"pal8_gap_before_pixels", WithGap(Fields(40, 2, 1, 8, 0, {A, B}, {}, PackRows(8, {{1, 0}})), 10),
       TPixelFormat::pf8bit, {{B, A}}},
      {"pal8_top_down", Fields(40, 2, -2, 8, 0, pal4, {}, PackRows(8, {{0, 1}, {2, 3}})), TPixelFormat::pf8bit,
       {{A, B}, {C, D}}},
      {"core_pal8_three_byte_entries", Fields(12, 2, 2, 8, 0, pal4, {}, PackRows(8, {{0, 1}, {2, 3}})),
       TPixelFormat::pf8bit, {{C, D}, {A, B}}},
      {"core_pal4_short_palette", Fields(12, 3, 1, 4, 0, {A, B}, {}, PackRows(4, {{1, 0, 7}})),
       TPixelFormat::pf4bit, {{B, A, K}}},
      {"os2_64_pal4", Fields(64, 2, 1, 4, 0, pal4, {}, PackRows(4, {{2, 3}})), TPixelFormat::pf4bit, {{C, D}}},
      {"os2_16_pal8", Fields(16, 2, 1, 8, 0, pal4, {}, PackRows(8, {{3, 0}})), TPixelFormat::pf8bit, {{D, A}}},
      {"v5_pal8", Fields(124, 2, 1, 8, 0, pal4, {}, PackRows(8, {{1, 2}})), TPixelFormat::pf8bit, {{B, C}}},
      {"rgb16_555", Fields(40, 4, 1, 16, 0, {}, {}, PackRows(16, {{0x7FFF, 0x001F, 0x0421, 0x8000}})),
       TPixelFormat::pf15bit, {{Rgb(255, 255, 255), Rgb(0, 0, 255), Rgb(8, 8, 8), K}}},
      {"rgb16_565", Fields(40, 3, 1, 16, 3, {}, {0xF800, 0x07E0, 0x001F}, PackRows(16, {{0xF800, 0x0020, 0x0841}})),
       TPixelFormat::pf16bit, {{Rgb(255, 0, 0), Rgb(0, 4, 0), Rgb(8, 8, 8)}}},
      {"rgb16_565_with_palette", Fields(40, 1, 1, 16, 3, {A, B}, {0xF800, 0x07E0, 0x001F}, PackRows(16, {{0x07E0}})),
       TPixelFormat::pf16bit, {{Rgb(0, 255, 0)}}},
      {"rgb16_555_masks_custom", Fields(40, 2, 1, 16, 3, {}, {0x7C00, 0x03E0, 0x001F}, PackRows(16, {{0x7C00, 0x0421}})),
       TPixelFormat::pfCustom, {{Rgb(255, 0, 0), Rgb(8, 8, 8)}}},
      {"rgb16_zero_red_mask", Fields(40, 1, 1, 16, 3, {}, {0, 0x07E0, 0x001F}, PackRows(16, {{0xFFFF}})),
       TPixelFormat::pf16bit, {{Rgb(0, 255, 255)}}},
      {"rgb16_231_masks", Fields(40, 2, 1, 16, 3, {}, {0x30, 0x0E, 0x01}, PackRows(16, {{0x3F, 0x12}})),
       TPixelFormat::pfCustom, {{Rgb(255, 255, 255), Rgb(85, 36, 0)}}},
      {"rgb16_v4_masks_in_header", Fields(108, 1, 1, 16, 3, {}, {0xF800, 0x07E0, 0x001F, 0}, PackRows(16, {{0x001F}})),
       TPixelFormat::pf16bit, {{Rgb(0, 0, 255)}}},
      {"rgb24_odd_width", Fields(40, 3, 2, 24, 0, {}, {}, PackRows(24, {{Bgr(A), Bgr(B), Bgr(C)}, {Bgr(D), Bgr(A), Bgr(B)}})),
       TPixelFormat::pf24bit, {{D, A, B}, {A, B, C}}},
      {"rgb24_top_down", Fields(40, 1, -2, 24, 0, {}, {}, PackRows(24, {{Bgr(A)}, {Bgr(B)}})), TPixelFormat::pf24bit,
       {{A}, {B}}},
      {"rgb24_with_palette", Fields(40, 1, 1, 24, 0, {B, C}, {}, PackRows(24, {{Bgr(A)}})), TPixelFormat::pf24bit,
       {{A}}},
      {"rgb32_junk_fourth_byte", Fields(40, 2, 1, 32, 0, {}, {}, PackRows(32, {{0xFF000000 | Bgr(A), 0x7F000000 | Bgr(B)}})),
       TPixelFormat::pf32bit, {{A, B}}},
      {"rgb32_bitfields_reordered",
       Fields(40, 1, 1, 32, 3, {}, {0x000000FF, 0x0000FF00, 0x00FF0000}, PackRows(32, {{0x00332211}})),
       TPixelFormat::pfCustom, {{Rgb(0x11, 0x22, 0x33)}}},
      {"rgb32_alpha_bitfields_40",
       Fields(40, 1, 1, 32, 6, {}, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, PackRows(32, {{0x80112233}})),
       TPixelFormat::pfCustom, {{Rgb(0x11, 0x22, 0x33)}}},
      {"rgb32_v2_header_masks",
       Fields(52, 1, 1, 32, 3, {}, {0xFF000000, 0x00FF0000, 0x0000FF00}, PackRows(32, {{0x112233FF}})),
       TPixelFormat::pfCustom, {{Rgb(0x11, 0x22, 0x33)}}},
      {"rgb32_v3_alpha", Fields(56, 1, 1, 32, 3, {}, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, PackRows(32, {{0x00445566}})),
       TPixelFormat::pfCustom, {{Rgb(0x44, 0x55, 0x66)}}},
      {"rgb32_v5_10bit_masks",
       Fields(124, 1, 1, 32, 3, {}, {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000}, PackRows(32, {{0x3FF00000 | (0x200u << 10) | 0x0FF}})),
       TPixelFormat::pfCustom, {{Rgb(255, 128, 64)}}},
      {"rgb32_v4_alpha_bitfields",
       Fields(108, 1, 1, 32, 6, {}, {0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF}, PackRows(32, {{0x112233FF}})),
       TPixelFormat::pfCustom, {{Rgb(0x33, 0x22, 0x11)}}},
      {"rgb16_mask_cut_to_pixel", Fields(40, 1, 1, 16, 3, {}, {0x000FF800, 0x07E0, 0x001F}, PackRows(16, {{0xF800}})),
       TPixelFormat::pf16bit, {{Rgb(255, 0, 0)}}},
      {"rgb16_mask_outside_pixel", Fields(40, 1, 1, 16, 3, {}, {0x00FF0000, 0x07E0, 0x001F}, PackRows(16, {{0xFFFF}})),
       TPixelFormat::pf16bit, {{Rgb(0, 255, 255)}}},
      {"rgb16_channel_scaling", Fields(40, 3, 1, 16, 3, {}, {0xF800, 0x07E0, 0x001F}, PackRows(16, {{0x1863, 0x8410, 0xFFFF}})),
       TPixelFormat::pf16bit, {{Rgb(25, 12, 25), Rgb(132, 130, 132), Rgb(255, 255, 255)}}},
      {"rgb32_noncontiguous_mask",
       Fields(40, 1, 1, 32, 3, {}, {0x0000FF00, 0x000000FF, 0x00050000}, PackRows(32, {{0x00050000}})),
       TPixelFormat::pfCustom, {{Rgb(0, 0, 182)}}},
  };
}

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class FormatTest : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatTest, LoadsClassSizeAndPixels) {
  const FormatCase& c = GetParam();
  const TBitmap bmp = Load(BuildBmp(c.fields));
  EXPECT_EQ(bmp.PixelFormat(), c.format);
  ASSERT_EQ(bmp.Height(), static_cast<int>(c.pixels.size()));
  ASSERT_EQ(bmp.Width(), static_cast<int>(c.pixels[0].size()));
  EXPECT_EQ(ReadAll(bmp), c.pixels);
  for (int y = 0; y < bmp.Height(); ++y) {  // row padding is zero
    for (std::size_t i = 3 * static_cast<std::size_t>(bmp.Width()); i < bmp.Stride(); ++i) EXPECT_EQ(bmp.ScanLine(y)[i], 0);
  }
}

// Any run of rows, read on its own, holds what the whole load holds there; the rows above
// it are black, the padding zero.
TEST_P(FormatTest, RowsReadOnTheirOwnMatchTheWholePicture) {
  const std::vector<std::uint8_t> bytes = BuildBmp(GetParam().fields);
  const Pixels whole = ReadAll(Load(bytes));
  const int height = static_cast<int>(whole.size());
  BmpReader reader(bytes.data(), bytes.size(), {});
  ASSERT_TRUE(reader.RandomAccess());
  for (int first = 0; first <= height; ++first) {
    for (int count = 0; first + count <= height; ++count) {
      const TBitmap rows = reader.DecodeRows(first, count);
      ASSERT_EQ(rows.Height(), first + count);
      ASSERT_EQ(rows.PixelFormat(), GetParam().format);
      Pixels want(whole.begin(), whole.begin() + first + count);
      for (int y = 0; y < first; ++y) want[static_cast<std::size_t>(y)].assign(whole[0].size(), K);
      EXPECT_EQ(ReadAll(rows), want) << first << " + " << count;
      for (int y = 0; y < rows.Height(); ++y) {
        for (std::size_t i = 3 * static_cast<std::size_t>(rows.Width()); i < rows.Stride(); ++i) EXPECT_EQ(rows.ScanLine(y)[i], 0);
      }
    }
  }
}

// The picture sampled at several sizes, smaller, equal and larger, from the same bytes:
// each pixel the whole picture's pixel under its centre; the padding zero.
void ExpectSampledAsTheWholePicture(const std::vector<std::uint8_t>& bytes) {
  const Pixels whole = ReadAll(Load(bytes));
  const int height = static_cast<int>(whole.size());
  const int width = static_cast<int>(whole[0].size());
  const auto at = [](int i, int samples, int size) {
    return static_cast<std::size_t>((2 * std::int64_t{i} + 1) * size / (2 * std::int64_t{samples}));
  };
  BmpReader reader(bytes.data(), bytes.size(), {});
  for (const auto& [w, h] : {std::pair{1, 1}, {width, height}, {2 * width + 1, 3 * height}, {std::max(1, width / 2), std::max(1, height - 1)}}) {
    const TBitmap sampled = reader.DecodeSampled(w, h);
    ASSERT_EQ(sampled.Width(), w);
    ASSERT_EQ(sampled.Height(), h);
    Pixels want(static_cast<std::size_t>(h), std::vector<std::uint32_t>(static_cast<std::size_t>(w)));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        want[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = whole[at(y, h, height)][at(x, w, width)];
    EXPECT_EQ(ReadAll(sampled), want) << w << " x " << h;
    for (int y = 0; y < h; ++y) {
      for (std::size_t i = 3 * static_cast<std::size_t>(w); i < sampled.Stride(); ++i) EXPECT_EQ(sampled.ScanLine(y)[i], 0);
    }
  }
}

TEST_P(FormatTest, SampledAsTheWholePicture) { ExpectSampledAsTheWholePicture(BuildBmp(GetParam().fields)); }

INSTANTIATE_TEST_SUITE_P(Bmp, FormatTest, testing::ValuesIn(FormatCases()),
                         [](const testing::TestParamInfo<FormatCase>& p) { return std::string(p.param.name); });

// Run-length streams: bytes after the palette {A, B, C, D}.
struct RleCase {
  const char* name;
  int bits;
  int width;
  int height;
  std::vector<std::uint8_t> stream;
  Pixels pixels;
};

std::vector<RleCase> RleCases() {
  return {
      {"rle8_runs_literal_eol", 8, 5, 2, {2, 1, 0, 3, 2, 3, 0, 0, 0, 0, 5, 0, 0, 1},
       {{A, A, A, A, A}, {B, B, C, D, A}}},
      {"rle8_delta_leaves_black", 8, 4, 3, {1, 1, 0, 2, 2, 1, 1, 2, 0, 1}, {{K, K, K, K}, {K, K, K, C}, {B, K, K, K}}},
      {"rle8_run_clipped_at_row_end", 8, 3, 2, {9, 1, 0, 0, 1, 2, 0, 1}, {{C, K, K}, {B, B, B}}},
      {"rle8_no_end_of_bitmap", 8, 2, 1, {2, 3}, {{D, D}}},
      {"rle8_literal_past_row_stops", 8, 2, 2, {0, 3, 1, 2, 3, 0, 2, 2}, {{K, K}, {B, C}}},
      {"rle8_literal_past_data_stops", 8, 4, 1, {0, 4, 1, 2}, {{B, C, K, K}}},
      {"rle8_delta_past_edge_stops", 8, 3, 2, {1, 1, 0, 2, 5, 0, 1, 2}, {{K, K, K}, {B, K, K}}},
      {"rle8_eol_past_last_row_stops", 8, 1, 1, {1, 1, 0, 0, 1, 2}, {{B}}},
      {"rle8_index_past_palette_black", 8, 2, 1, {1, 200, 1, 3}, {{K, D}}},
      {"rle8_delta_to_row_end_then_eol", 8, 3, 2, {0, 2, 3, 0, 0, 0, 2, 1, 0, 1}, {{B, B, K}, {K, K, K}}},
      {"rle8_zero_delta_does_nothing", 8, 3, 1, {0, 2, 0, 0, 1, 1, 1, 2, 0, 1}, {{B, C, K}}},
      // Read: at most 2 bytes a pixel, an end of line a row and the end of the bitmap.
      {"rle8_stops_after_longest_useful_stream", 8, 2, 1, {0, 2, 0, 0, 0, 2, 0, 0, 1, 1}, {{K, K}}},
      {"rle4_runs_alternate_nibbles", 4, 5, 1, {5, 0x12, 0, 1}, {{B, C, B, C, B}}},
      {"rle4_odd_literal_and_delta", 4, 4, 2, {0, 3, 0x32, 0x10, 0, 0, 0, 2, 1, 0, 1, 0x30}, {{K, D, K, K}, {D, C, B, K}}},
      // Five pixels take three bytes, padded to four, before the next code.
      {"rle4_literal_of_five_then_run", 4, 7, 1, {0, 5, 0x12, 0x30, 0x10, 0, 2, 0x33, 0, 1}, {{B, C, D, A, B, D, D}}},
      {"rle4_run_clipped_at_row_end", 4, 3, 1, {9, 0x21, 0, 1}, {{C, B, C}}},
      {"rle4_literal_past_data_stops", 4, 4, 1, {0, 4, 0x12}, {{B, C, K, K}}},
      {"rle4_delta_past_edge_stops", 4, 2, 2, {1, 0x10, 0, 2, 0, 2, 1, 0x20}, {{K, K}, {B, K}}},
  };
}

void PrintTo(const RleCase& c, std::ostream* os) { *os << c.name; }

class RleTest : public testing::TestWithParam<RleCase> {};

TEST_P(RleTest, DecodesWithinBounds) {
  const RleCase& c = GetParam();
  const auto bytes = BuildBmp(Fields(40, c.width, c.height, c.bits, c.bits == 8 ? 1 : 2, {A, B, C, D}, {}, c.stream));
  const TBitmap bmp = Load(bytes);
  EXPECT_EQ(bmp.PixelFormat(), TPixelFormat::pfDevice);
  EXPECT_EQ(ReadAll(bmp), c.pixels);
}

TEST_P(RleTest, SampledAsTheWholePicture) {
  const RleCase& c = GetParam();
  ExpectSampledAsTheWholePicture(BuildBmp(Fields(40, c.width, c.height, c.bits, c.bits == 8 ? 1 : 2, {A, B, C, D}, {}, c.stream)));
}

INSTANTIATE_TEST_SUITE_P(Bmp, RleTest, testing::ValuesIn(RleCases()),
                         [](const testing::TestParamInfo<RleCase>& p) { return std::string(p.param.name); });

// Codes of every kind in a random mix (runs, literal runs even and odd, deltas right and
// up, ends of line in mid-row), row after row, then the end of the bitmap: for a picture
// whose codes are several times the 256 KiB the band decoder reads at a time.
std::vector<std::uint8_t> MixedRleCodes(int W, int H, bool four, std::uint32_t seed) {
  std::uint32_t state = seed;
  const auto next = [&state](unsigned range) {
    state = state * 1103515245u + 12345u;
    return (state >> 8) % range;
  };
  std::vector<std::uint8_t> codes;
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W;) {
      const unsigned kind = next(100);
      if (kind < 2 && x > 0) break;  // the rest of the row stays black
      if (kind < 4) {
        const int dx = static_cast<int>(next(static_cast<unsigned>(std::min(W - x, 30)) + 1));
        const int dy = y + 3 < H ? static_cast<int>(next(3)) : 0;
        codes.insert(codes.end(), {0, 2, static_cast<std::uint8_t>(dx), static_cast<std::uint8_t>(dy)});
        x += dx;
        y += dy;
        if (x == W) break;
        continue;
      }
      const int n = 1 + static_cast<int>(next(static_cast<unsigned>(std::min(W - x, 255))));
      if (kind < 20 || n < 3) {
        codes.insert(codes.end(), {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(next(256))});
      } else {
        codes.insert(codes.end(), {0, static_cast<std::uint8_t>(n)});
        const int bytes = four ? (n + 1) / 2 : n;
        for (int k = 0; k < bytes; ++k) codes.push_back(static_cast<std::uint8_t>(next(256)));
        if (bytes % 2) codes.push_back(0);
      }
      x += n;
    }
    if (y + 1 < H) codes.insert(codes.end(), {0, 0});
  }
  codes.insert(codes.end(), {0, 1});
  return codes;
}


std::vector<std::uint8_t> Rgb24(int w, int h) {
  return BuildBmp(Fields(40, w, h, 24, 0, {}, {},
                       std::vector<std::uint8_t>(TBitmap::StrideFor(w) * static_cast<std::size_t>(std::abs(h)), 7)));
}

std::vector<std::uint8_t> Patched(std::vector<std::uint8_t> bytes, std::size_t at, std::uint32_t value, int size) {
  test::Put(bytes, at, value, size);
  return bytes;
}

std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

struct BadCase {
  std::string name;
  std::vector<std::uint8_t> bytes;
  const char* message;  // part of the error text
};

std::vector<BadCase> BadCases() {
  const auto good = Rgb24(3, 2);  // 54 + 2 * 12 bytes
  BmpFields ba = Fields(40, 1, 1, 24, 0, {}, {}, {0, 0, 0, 0});
  ba.magic[1] = 'A';
  BmpFields planes = Fields(40, 1, 1, 24, 0, {}, {}, {0, 0, 0, 0});
  planes.planes = 2;
  BmpFields inside = Fields(40, 1, 1, 24, 0, {}, {}, {0, 0, 0, 0});
  inside.offBits = 20;
  BmpFields past = Fields(40, 1, 1, 24, 0, {}, {}, {0, 0, 0, 0});
  past.offBits = 1000;
  BmpFields maskCut = Fields(40, 1, 1, 16, 3, {}, {0xF800, 0x07E0, 0x001F}, {0, 0, 0, 0});
  maskCut.offBits = 54;
  // Longer than the first read, so that a stream's length is known only at its end.
  const auto long24 = Rgb24(200, 120);
  const auto long8 = BuildBmp(Fields(40, 300, 250, 8, 0, {A}, {}, std::vector<std::uint8_t>(300 * 250, 0)));
  std::vector<BadCase> cases = {
      {"too_short", {'B', 'M'}, "not a bitmap"},
      {"not_bm", Patched(good, 0, 'X', 1), "not a bitmap"},
      {"os2_bitmap_array", BuildBmp(ba), "not a bitmap"},
      {"info_header_truncated", Cut(good, 30), "header is truncated"},
      {"header_size_0", Patched(good, 14, 0, 4), "header size"},
      {"header_size_66", Patched(good, 14, 66, 4), "header size"},
      {"header_size_17", Patched(good, 14, 17, 4), "header size"},
      {"header_size_past_file", Patched(good, 14, 124, 4), "header is truncated"},
      {"planes_2", BuildBmp(planes), "planes"},
      {"width_0", Patched(good, 18, 0, 4), "width"},
      {"width_negative", Patched(good, 18, static_cast<std::uint32_t>(-3), 4), "width"},
      {"height_0", Patched(good, 22, 0, 4), "height"},
      {"height_min", Patched(good, 22, 0x80000000u, 4), "height"},
      {"over_the_cap", Patched(Patched(good, 18, 40000, 4), 22, 40000, 4), "too large"},
      // 21845 x 16384 is exactly the cap: refused only because its data is missing.
      {"at_the_cap", Patched(Patched(good, 18, 21845, 4), 22, 16384, 4), "truncated"},
      {"one_row_past_the_cap", Patched(Patched(good, 18, 21845, 4), 22, 16385, 4), "too large"},
      {"huge_with_tiny_data", Patched(Patched(good, 18, 10000, 4), 22, 10000, 4), "truncated"},
      {"data_one_byte_short", Cut(good, good.size() - 4), "truncated"},
      {"long_data_one_byte_short", Cut(long24, long24.size() - 1), "truncated"},
      {"long_8_bit_data_one_byte_short", Cut(long8, long8.size() - 1), "truncated"},
      // Three 1-bit pixels still take a byte: the last row is missing.
      {"last_row_of_3_bits_missing", BuildBmp(Fields(40, 3, 2, 1, 0, {A, B}, {}, std::vector<std::uint8_t>(4, 0))),
       "truncated"},
      {"offset_inside_headers", BuildBmp(inside), "inside its headers"},
      {"offset_past_end", BuildBmp(past), "past the end"},
      {"masks_cut_by_offset", BuildBmp(maskCut), "masks are truncated"},
      {"masks_cut_by_file_end", Cut(BuildBmp(Fields(40, 1, 1, 16, 3, {}, {0xF800, 0x07E0, 0x001F}, {})), 60),
       "masks are truncated"},
      {"masks_overlap", BuildBmp(Fields(40, 1, 1, 16, 3, {}, {0xF800, 0x0FE0, 0x001F}, {0, 0, 0, 0})), "overlap"},
      {"masks_overlap_32", BuildBmp(Fields(124, 1, 1, 32, 3, {}, {0xFF, 0xFF00, 0x1FF00}, {0, 0, 0, 0})), "overlap"},
      {"rle8_on_24_bits", Patched(good, 30, 1, 4), "compression"},
      {"rle4_on_8_bits", BuildBmp(Fields(40, 1, 1, 8, 2, {A}, {}, {0, 1})), "compression"},
      {"bitfields_on_8_bits", BuildBmp(Fields(40, 1, 1, 8, 3, {A}, {}, {0, 0, 0, 0})), "compression"},
      {"bitfields_on_24_bits", Patched(good, 30, 3, 4), "compression"},
      {"jpeg", Patched(good, 30, 4, 4), "compression (an embedded JPEG"},
      {"png", Patched(good, 30, 5, 4), "compression (an embedded PNG"},
      {"jpeg_with_bit_count_0", Patched(Patched(good, 30, 4, 4), 28, 0, 2), "JPEG"},
      {"os2_huffman", BuildBmp(Fields(64, 8, 1, 1, 3, {A, B}, {}, {0, 0, 0, 0})), "compression"},
      {"os2_rle24", BuildBmp(Fields(64, 1, 1, 24, 4, {}, {}, {0, 0, 0, 0})), "compression"},
      {"rle_top_down", BuildBmp(Fields(40, 2, -2, 8, 1, {A}, {}, {0, 1})), "top-down"},
      {"rle4_top_down", BuildBmp(Fields(40, 2, -2, 4, 2, {A}, {}, {0, 1})), "top-down"},
      {"rle_empty_data", BuildBmp(Fields(40, 2, 2, 8, 1, {A}, {}, {})), "missing"},
      {"rle_tall_from_few_bytes", BuildBmp(Fields(40, 1, 1000, 8, 1, {A}, {}, {0, 1})), "too short"},
      {"rle_wide_from_few_bytes", BuildBmp(Fields(40, 100000, 10, 4, 2, {A}, {}, {0, 1})), "too short"},
  };
  for (std::uint32_t bits : {0u, 3u, 7u, 64u, 30000u}) {
    cases.push_back({"bit_count_" + std::to_string(bits), Patched(good, 28, bits, 2), "bit count"});
  }
  return cases;
}

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class BadFileTest : public testing::TestWithParam<BadCase> {};

TEST_P(BadFileTest, RefusedAndLeftAsItWas) {
  const BadCase& c = GetParam();
  TBitmap bmp = Load(Rgb24(5, 5));
  const Pixels before = ReadAll(bmp);
  ASSERT_EQ(bmp.Width(), 5);
  try {
    LoadBmpMemory(bmp, c.bytes.data(), c.bytes.size());
    FAIL() << "loaded as " << bmp.Width() << " x " << bmp.Height();
  } catch (const EBitmapError& e) {
    EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
  }
  EXPECT_EQ(ReadAll(bmp), before);
  EXPECT_EQ(bmp.PixelFormat(), TPixelFormat::pf24bit);
}

INSTANTIATE_TEST_SUITE_P(Bmp, BadFileTest, testing::ValuesIn(BadCases()),
                         [](const testing::TestParamInfo<BadCase>& p) { return std::string(p.param.name); });

TEST(BmpReader, EmptyInputGivesEmptyBitmap) {
  TBitmap bmp = Load(Rgb24(2, 2));
  LoadBmpMemory(bmp, nullptr, 0);
  EXPECT_EQ(bmp.Width(), 0);
  EXPECT_EQ(bmp.Height(), 0);
  EXPECT_TRUE(bmp.Empty());
}

TEST(BmpReader, LastRowWithoutPaddingIsAccepted) {
  auto bytes = BuildBmp(Fields(40, 1, 2, 24, 0, {}, {}, PackRows(24, {{Bgr(A)}, {Bgr(B)}})));
  bytes.resize(bytes.size() - 1);  // the last row's padding byte
  EXPECT_EQ(ReadAll(Load(bytes)), (Pixels{{B}, {A}}));
}

// File size, image size, resolution, important colours and the V5 colour profile's place
// are hints: absurd values change nothing.
TEST(BmpReader, HintFieldsAreIgnored) {
  const auto bytes = BuildBmp(Fields(124, 3, 2, 8, 0, {A, B, C, D}, {}, PackRows(8, {{0, 1, 2}, {3, 2, 1}})));
  const Pixels picture = ReadAll(Load(bytes));
  ASSERT_EQ(picture, (Pixels{{D, C, B}, {A, B, C}}));
  struct Hint {
    std::size_t at;
    std::uint32_t value;
  };
  const std::vector<Hint> hints = {
      {2, 0x7FFFFFFF},     // bfSize
      {2, 1},              //
      {34, 0x7EEEEEEE},    // biSizeImage
      {38, 30000000},      // horizontal resolution
      {42, 0xFFFFFFFF},    // vertical resolution
      {50, 0x12341234},    // important colours
      {14 + 108, 0xFFFFFFFF},  // rendering intent
      {14 + 112, 0xFFFFFF00},  // profile offset
      {14 + 116, 0xFFFFFFFF},  // profile size
  };
  for (const Hint& h : hints) {
    EXPECT_EQ(ReadAll(Load(Patched(bytes, h.at, h.value, 4))), picture) << "at " << h.at;
  }
  std::vector<std::uint8_t> linked = Patched(bytes, 14 + 56, 0x4C494E4B, 4);  // colour space 'LINK'
  EXPECT_EQ(ReadAll(Load(Patched(Patched(linked, 14 + 112, 4, 4), 14 + 116, 8, 4))), picture);
}

// Every width from 1 to 9 at every bit count, bottom-up and top-down: rows padded exactly.
TEST(BmpReader, EveryWidthIsPaddedExactly) {
  const std::vector<std::uint32_t> pal = {A, B, C, D};
  for (int bits : {1, 2, 4, 8, 16, 24, 32}) {
    for (int w = 1; w <= 9; ++w) {
      for (int h : {3, -3}) {
        SCOPED_TRACE(std::to_string(bits) + " bits, " + std::to_string(w) + " x " + std::to_string(h));
        Pixels want(3);
        std::vector<std::vector<std::uint32_t>> stored(3);
        for (int y = 0; y < 3; ++y) {
          for (int x = 0; x < w; ++x) {
            const std::uint32_t index = static_cast<std::uint32_t>(x * 3 + y) % (bits == 1 ? 2 : 4);
            const std::uint32_t colour = pal[index];
            const std::uint32_t value = bits <= 8    ? index
                                        : bits == 16 ? (colour & 0xF8) << 7 | (colour & 0xF800) >> 6 | (colour & 0xF80000) >> 19
                                                     : Bgr(colour);
            stored[static_cast<std::size_t>(y)].push_back(value);
            // 5 bits a channel, scaled back to 0..255 with rounding.
            const auto five = [&](int at) { return ((((colour >> at) & 0xFF) >> 3) * 255 + 15) / 31; };
            const std::size_t row = static_cast<std::size_t>(h < 0 ? y : 2 - y);
            want[row].push_back(bits == 16 ? Rgb(five(0), five(8), five(16)) : colour);
          }
        }
        const TBitmap bmp = Load(BuildBmp(Fields(40, w, h, bits, 0, bits <= 8 ? pal : std::vector<std::uint32_t>{}, {},
                                               PackRows(bits, stored))));
        EXPECT_EQ(ReadAll(bmp), want);
      }
    }
  }
}

TEST(BmpReader, OffsetFieldIsTrustedOverHeaderLayout) {
  // Pixel data at an offset of its own, with junk where it would usually start.
  BmpFields s = Fields(40, 1, 1, 24, 0, {}, {}, {9, 9, 9, 9, 0x33, 0x22, 0x11, 0});
  s.offBits = 58;
  EXPECT_EQ(Load(BuildBmp(s)).GetPixel(0, 0), Rgb(0x11, 0x22, 0x33));
}

// The pixels of a picture must not depend on how its file stores them.
TEST(BmpReader, EncodingsOfOnePictureAgree) {
  const std::vector<std::uint32_t> pal = {A, B, C, D};
  const Pixels picture = {{A, B, C, D, A}, {D, D, C, B, A}, {B, B, B, B, B}};
  const auto stored = [&](int bits) {
    std::vector<std::vector<std::uint32_t>> rows;
    for (auto it = picture.rbegin(); it != picture.rend(); ++it) {
      std::vector<std::uint32_t> row;
      for (std::uint32_t c : *it) {
        const auto index = static_cast<std::uint32_t>(std::find(pal.begin(), pal.end(), c) - pal.begin());
        row.push_back(bits == 24 ? Bgr(c) : bits == 32 ? Bgr(c) : index);
      }
      rows.push_back(row);
    }
    return PackRows(bits, rows);
  };
  const std::vector<std::uint8_t> rle8 = {0, 5, 1, 1, 1, 1, 1, 0, 0, 0, 2, 3, 1, 2, 1, 1, 1, 0, 0, 0,
                                          1, 0, 1, 1, 1, 2, 1, 3, 1, 0, 0, 1};
  const std::vector<std::vector<std::uint8_t>> files = {
      BuildBmp(Fields(40, 5, 3, 8, 0, pal, {}, stored(8))),  BuildBmp(Fields(12, 5, 3, 4, 0, pal, {}, stored(4))),
      BuildBmp(Fields(124, 5, 3, 2, 0, pal, {}, stored(2))), BuildBmp(Fields(40, 5, 3, 24, 0, {}, {}, stored(24))),
      BuildBmp(Fields(40, 5, 3, 32, 0, {}, {}, stored(32))), BuildBmp(Fields(40, 5, 3, 8, 1, pal, {}, rle8)),
  };
  for (const auto& f : files) EXPECT_EQ(ReadAll(Load(f)), picture);
}

class FileTest : public testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_.Path(name); }
  void Write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
  }

  const test::TempFolder dir_;
};

// A file gives the picture its bytes give in memory, also where the reader stops early.
TEST_F(FileTest, FileAndMemoryLoadsAgree) {
  const std::string path = Path("agree.bmp");
  std::vector<std::vector<std::uint8_t>> files;
  for (const FormatCase& c : FormatCases()) files.push_back(BuildBmp(c.fields));
  for (const RleCase& c : RleCases()) {
    files.push_back(BuildBmp(Fields(40, c.width, c.height, c.bits, c.bits == 8 ? 1 : 2, {A, B, C, D}, {}, c.stream)));
  }
  for (const auto& bytes : files) {
    Write(path, bytes);
    TBitmap fromFile;
    LoadBmpFile(fromFile, path);
    const TBitmap fromMemory = Load(bytes);
    EXPECT_EQ(fromFile.PixelFormat(), fromMemory.PixelFormat());
    EXPECT_EQ(ReadAll(fromFile), ReadAll(fromMemory));
  }
}

TEST_F(FileTest, LoadsFromFile) {
  const std::string path = Path("ok.bmp");
  Write(path, BuildBmp(Fields(40, 2, 1, 8, 0, {A, B}, {}, PackRows(8, {{1, 0}}))));
  TBitmap bmp;
  LoadBmpFile(bmp, path);
  EXPECT_EQ(ReadAll(bmp), (Pixels{{B, A}}));
}

// A file far larger than the first read, `width` pixels wide with row padding, in the
// bit count and row order asked for; `expected` gets each pixel's colour, rows top-down.
std::vector<std::uint8_t> LargeFile(int bits, bool topDown, int width, int height, std::vector<std::uint32_t>& expected) {
  const auto hash = [](int x, int y) {
    return static_cast<std::uint32_t>(x) * 2654435761u ^ static_cast<std::uint32_t>(y) * 40503u;
  };
  const auto scale5 = [](std::uint32_t v) { return (v * 255 + 15) / 31; };
  std::vector<std::uint32_t> palette;
  if (bits <= 8) {
    for (std::uint32_t i = 0; i < (1u << bits); ++i) palette.push_back(Rgb(i * 37 & 255, i * 91 & 255, i * 53 & 255));
  }
  std::vector<std::vector<std::uint32_t>> stored;  // rows in stored order
  expected.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  for (int i = 0; i < height; ++i) {
    const int y = topDown ? i : height - 1 - i;  // row as displayed
    std::vector<std::uint32_t> row;
    for (int x = 0; x < width; ++x) {
      const std::uint32_t h = hash(x, y);
      std::uint32_t value = 0;
      std::uint32_t colour = 0;
      if (bits <= 8) {
        value = h % (1u << bits);
        colour = palette[value];
      } else if (bits == 16) {
        value = h & 0x7FFF;
        colour = Rgb(scale5(value >> 10 & 31), scale5(value >> 5 & 31), scale5(value & 31));
      } else {
        colour = h & 0xFFFFFF;
        value = Bgr(colour) | (bits == 32 ? 0xAB000000u : 0);
      }
      row.push_back(value);
      expected[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)] = colour;
    }
    stored.push_back(std::move(row));
  }
  return BuildBmp(Fields(40, width, topDown ? -height : height, bits, 0, palette, {}, PackRows(bits, stored)));
}

// Files far larger than the first read, in every uncompressed bit count and both row
// orders, with row padding: each pixel has the colour its format gives it, whether the
// rows are read straight into the picture or decoded from memory.
TEST_F(FileTest, LargeUncompressedFilesLoadEveryPixel) {
  const int width = 1003;
  const std::string path = Path("large_formats.bmp");
  for (const int bits : {1, 4, 8, 16, 24, 32}) {
    for (const bool topDown : {false, true}) {
      SCOPED_TRACE(std::to_string(bits) + (topDown ? " top-down" : " bottom-up"));
      const int stride = ((width * bits + 31) / 32) * 4;
      const int height = 400000 / stride + 1;  // beyond a 256 KiB chunk and the first read
      std::vector<std::uint32_t> expected;
      const std::vector<std::uint8_t> bytes = LargeFile(bits, topDown, width, height, expected);
      Write(path, bytes);
      TBitmap fromFile;
      LoadBmpFile(fromFile, path);
      const TBitmap fromMemory = Load(bytes);
      for (const TBitmap* bmp : {static_cast<const TBitmap*>(&fromFile), &fromMemory}) {
        ASSERT_EQ(bmp->Width(), width);
        ASSERT_EQ(bmp->Height(), height);
        std::size_t wrong = 0;
        for (int y = 0; y < height; ++y) {
          for (int x = 0; x < width; ++x) {
            if (bmp->GetPixel(x, y) != expected[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)]) ++wrong;
          }
        }
        EXPECT_EQ(wrong, 0u);
      }
    }
  }
}

// From a file, rows asked for are read from their offsets and nothing else: the top rows
// of a bottom-up file come from its end. More than 1024 rows take several reads.
TEST_F(FileTest, RowsAreReadFromTheirOffsetsAndNothingElse) {
  if (!BytesRead()) GTEST_SKIP() << "/proc/self/io does not count this process's reads";
  const int width = 1003;
  const std::string path = Path("rows.bmp");
  for (const int bits : {8, 24}) {
    for (const bool topDown : {false, true}) {
      SCOPED_TRACE(std::to_string(bits) + (topDown ? " top-down" : " bottom-up"));
      const int height = 3000;
      std::vector<std::uint32_t> expected;
      Write(path, LargeFile(bits, topDown, width, height, expected));
      const std::uint64_t stride = (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4;
      BmpReader reader(path, {.headerPrefix = 0});
      for (const auto& [first, count] : {std::pair{1, 2}, {0, 1}, {1500, 1300}, {height - 1, 1}}) {
        const std::uint64_t start = *BytesRead();
        const TBitmap rows = reader.DecodeRows(first, count);
        const std::uint64_t read = *BytesRead() - start;
        // The count includes its own reading of /proc/self/io, some hundred bytes.
        EXPECT_LE(read, stride * static_cast<std::uint64_t>(count) + 512) << first << " + " << count;
        std::size_t wrong = 0;
        for (int y = first; y < first + count; ++y) {
          for (int x = 0; x < width; ++x) {
            if (rows.GetPixel(x, y) != expected[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)]) ++wrong;
          }
        }
        EXPECT_EQ(wrong, 0u) << first << " + " << count;
      }
    }
  }
}

// A sampled picture reads from a file only the rows it samples.
TEST_F(FileTest, SampledPicturesReadOnlyTheirRows) {
  if (!BytesRead()) GTEST_SKIP() << "/proc/self/io does not count this process's reads";
  const int width = 1003;
  const int height = 3000;
  const std::string path = Path("sampled.bmp");
  for (const int bits : {8, 24}) {
    std::vector<std::uint32_t> expected;
    Write(path, LargeFile(bits, false, width, height, expected));
    const std::uint64_t stride = (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4;
    BmpReader reader(path, {.headerPrefix = 0});
    const std::uint64_t start = *BytesRead();
    const TBitmap sampled = reader.DecodeSampled(100, 60);
    EXPECT_LE(*BytesRead() - start, 60 * stride + 512) << bits;
    EXPECT_EQ(sampled.PixelAt(99, 59), expected[static_cast<std::size_t>(2975) * width + 997]) << bits;
  }
}

// A file too short for the rows its headers promise is refused as a whole load refuses
// it, judged from its size, even where the rows asked for are all there; rows come only
// from memory or a regular file, and only uncompressed.
TEST_F(FileTest, RowsOnTheirOwnAreRefusedAsTheWholeLoadIs) {
  const std::string path = Path("rows-cut.bmp");
  std::vector<std::uint8_t> bytes = Rgb24(20, 10);
  bytes.resize(bytes.size() - 61);  // cut in the rows nearest the top; rows 8 and 9 are all there
  Write(path, bytes);
  const std::string whole = LoadError([&] {
    TBitmap bmp;
    LoadBmpFile(bmp, path);
  });
  EXPECT_EQ(whole, "The bitmap's pixel data is truncated.");
  BmpReader reader(path, {});
  EXPECT_EQ(LoadError([&] { reader.CheckLength(); }), whole);
  EXPECT_EQ(LoadError([&] { reader.DecodeRows(8, 2); }), whole);
  EXPECT_EQ(LoadError([&] { BmpReader(bytes.data(), bytes.size(), {}).DecodeRows(8, 2); }), whole);

  const std::vector<std::uint8_t> rle = BuildBmp(Fields(40, 2, 1, 8, 1, {A, B}, {}, {2, 1, 0, 1}));
  EXPECT_THROW(BmpReader(rle.data(), rle.size(), {}).DecodeRows(0, 1), std::logic_error);
  const std::vector<std::uint8_t> ok = Rgb24(20, 10);
  EXPECT_THROW(BmpReader(ok.data(), ok.size(), {}).DecodeRows(5, 6), std::logic_error);
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  ASSERT_EQ(::write(ends[1], ok.data(), ok.size()), static_cast<ssize_t>(ok.size()));
  ::close(ends[1]);
  BmpReader stream("/proc/self/fd/" + std::to_string(ends[0]), kStreams);
  EXPECT_FALSE(stream.RandomAccess());
  EXPECT_THROW(stream.DecodeRows(0, 1), std::logic_error);
  ::close(ends[0]);
}

// A large file may lack the padding of its last row, but not a byte of its pixels.
TEST_F(FileTest, LargeFileCutInsideItsLastPadding) {
  const int width = 1003;  // 3009 bytes a row, 3 of padding
  const int height = 200;
  const std::vector<std::uint8_t> whole = Rgb24(width, height);
  const std::string path = Path("large_cut.bmp");
  for (const std::size_t cut : {std::size_t{3}, std::size_t{4}}) {
    SCOPED_TRACE(cut);
    const std::vector<std::uint8_t> bytes(whole.begin(), whole.end() - static_cast<std::ptrdiff_t>(cut));
    Write(path, bytes);
    TBitmap bmp;
    if (cut == 3) {
      EXPECT_NO_THROW(LoadBmpFile(bmp, path));
      EXPECT_NO_THROW(Load(bytes));
      EXPECT_EQ(bmp.Height(), height);
      continue;
    }
    for (int way = 0; way < 2; ++way) {
      try {
        if (way == 0) LoadBmpFile(bmp, path);
        else Load(bytes);
        ADD_FAILURE() << "loaded a file without the last byte of its pixels";
      } catch (const EBitmapError& e) {
        EXPECT_NE(std::string(e.what()).find("truncated"), std::string::npos) << e.what();
      }
    }
  }
}

TEST_F(FileTest, LoadsLargerThanHeaderPrefix) {
  // 300 x 300 24-bit: the pixel data lies mostly beyond the first read.
  const std::string path = Path("large.bmp");
  std::vector<std::uint8_t> bytes = Rgb24(300, 300);
  bytes[bytes.size() - 3] = 0x44;  // top row, last pixel's blue
  Write(path, bytes);
  TBitmap bmp;
  LoadBmpFile(bmp, path);
  ASSERT_EQ(bmp.Height(), 300);
  EXPECT_EQ(bmp.GetPixel(299, 0), Rgb(7, 7, 0x44));
  EXPECT_EQ(bmp.GetPixel(0, 299), Rgb(7, 7, 7));
}

TEST_F(FileTest, ZeroByteFileIsEmptyBitmap) {
  const std::string path = Path("zero.bmp");
  Write(path, {});
  TBitmap bmp = Load(Rgb24(2, 2));
  LoadBmpFile(bmp, path);
  EXPECT_EQ(bmp.Width(), 0);
  EXPECT_EQ(bmp.Height(), 0);
}

TEST_F(FileTest, FilesThatCannotBeReadGiveFileErrorsWithTheirFacts) {
  // /dev/zero never ends: it must be refused without reading on.
  const struct {
    std::string path;
    int error;
    const char* reason;
  } cases[] = {
      {Path("missing.bmp"), ENOENT, "No such file or directory"},
      {dir_.Path().string(), EISDIR, "Is a directory"},
      {"/dev/zero", 0, "Not a regular file"},
  };
  for (const auto& c : cases) {
    TBitmap bmp = Load(Rgb24(2, 2));
    try {
      LoadBmpFile(bmp, c.path);
      ADD_FAILURE() << c.path;
    } catch (const EFileError& e) {
      EXPECT_EQ(e.Action(), FileAction::Read) << c.path;
      EXPECT_EQ(e.Path(), c.path);
      EXPECT_EQ(e.ErrorNumber(), c.error) << c.path;
      EXPECT_EQ(e.Reason(), c.reason) << c.path;
    }
    EXPECT_EQ(bmp.Width(), 2) << "the bitmap is left as it was";
  }
}

// A file, a pipe and memory give the same picture, however small the first read: from
// the first read, from past it, and across a gap that a pipe has to read through.
TEST_F(FileTest, FilesPipesAndMemoryGiveOnePicture) {
  std::vector<std::vector<std::uint8_t>> files;
  for (const FormatCase& c : FormatCases()) files.push_back(BuildBmp(c.fields));
  for (const RleCase& c : RleCases()) {
    files.push_back(BuildBmp(Fields(40, c.width, c.height, c.bits, c.bits == 8 ? 1 : 2, {A, B, C, D}, {}, c.stream)));
  }
  files.push_back(BuildBmp(WithGap(Fields(40, 2, 1, 8, 0, {A, B}, {}, PackRows(8, {{1, 0}})), 200000)));
  files.push_back(Rgb24(300, 300));
  files.push_back(Rgb24(301, -300));
  const std::string path = Path("ways.bmp");
  for (const auto& bytes : files) {
    const TBitmap fromMemory = Load(bytes);
    Write(path, bytes);
    for (const std::size_t prefix : {std::size_t{64 * 1024}, std::size_t{2000}, std::size_t{0}}) {
      SCOPED_TRACE("first read " + std::to_string(prefix) + ", " + std::to_string(bytes.size()) + " bytes");
      TBitmap fromFile;
      LoadBmpFile(fromFile, path, {.headerPrefix = prefix});
      const TBitmap fromPipe = LoadThroughPipe(bytes, {.headerPrefix = prefix, .streams = true});
      for (const TBitmap* bmp : {&std::as_const(fromFile), &fromPipe}) {
        EXPECT_EQ(bmp->PixelFormat(), fromMemory.PixelFormat());
        EXPECT_EQ(ReadAll(*bmp), ReadAll(fromMemory));
      }
    }
  }
  for (const BadCase& c : BadCases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LoadError([&] { LoadThroughPipe(c.bytes); }), LoadError([&] { Load(c.bytes); }));
  }
}

// Band by band the decoder reads the codes through a window it refills as they are used
// up, moving what is left of it to its front; every band height gives the whole decode's
// pixels, from memory and from a file.
TEST_F(FileTest, RunLengthBandsAcrossTheWindowsRefillsGiveTheWholePicture) {
  std::vector<std::uint32_t> palette;
  for (std::uint32_t i = 0; i < 256; ++i) palette.push_back(Rgb(i, 255 - i, (i * 37) & 255));
  constexpr int W = 700;
  constexpr int H = 2500;
  for (const bool four : {false, true}) {
    for (const std::uint32_t seed : {1u, 2u, 3u}) {
      const std::vector<std::uint8_t> codes = MixedRleCodes(W, H, four, seed);
      ASSERT_GT(codes.size(), 2u * 256 * 1024) << "the codes must outgrow the window more than once";
      const std::vector<std::uint32_t> colours(palette.begin(), palette.begin() + (four ? 16 : 256));
      const std::vector<std::uint8_t> bytes = BuildBmp(Fields(40, W, H, four ? 4 : 8, four ? 2 : 1, colours, {}, codes));
      const Pixels whole = ReadAll(Load(bytes));
      const std::string path = Path("rle.bmp");
      Write(path, bytes);
      for (const int rows : {1, 37, H}) {
        for (const bool fromFile : {false, true}) {
          SCOPED_TRACE(std::string(four ? "RLE4" : "RLE8") + " seed " + std::to_string(seed) + ", bands of " +
                       std::to_string(rows) + (fromFile ? " from a file" : " from memory"));
          std::optional<BmpReader> reader;
          if (fromFile) {
            reader.emplace(path, LoadOptions{});
          } else {
            reader.emplace(bytes.data(), bytes.size(), LoadOptions{});
          }
          TBitmap band;
          band.Allocate(W, rows, TPixelFormat::pf24bit);
          Pixels banded(H);
          int next = H;  // the bands come bottom first, each above the last
          reader->DecodeRunLengthBands(band, [&](int first, int count) {
            EXPECT_EQ(first + count, next);
            next = first;
            for (int y = 0; y < count; ++y) {
              for (int x = 0; x < W; ++x) banded[static_cast<std::size_t>(first + y)].push_back(band.GetPixel(x, y));
            }
          });
          EXPECT_EQ(next, 0);
          EXPECT_TRUE(banded == whole);
        }
      }
    }
  }
}

// 16 x 16 RLE8 whose codes lie 0xF0000000 bytes into a sparse file of 4 GiB: the reader
// reads the headers and, from the data offset, no more codes than the picture can use.
TEST_F(FileTest, RunLengthDataFarIntoASparseFileIsReadFromItsOffset) {
  const std::optional<std::uint64_t> before = BytesRead();
  if (!before) GTEST_SKIP() << "/proc/self/io does not count this process's reads";
  const std::vector<std::uint32_t> palette = {A, B, C, D};
  std::vector<std::uint8_t> codes;
  for (std::uint8_t row = 0; row < 16; ++row) codes.insert(codes.end(), {16, static_cast<std::uint8_t>(row % 4), 0, 0});
  codes.insert(codes.end(), {0, 1});
  constexpr std::uint64_t kOffset = 0xF0000000;
  BmpFields fields = Fields(40, 16, 16, 8, 1, palette, {}, {});
  fields.offBits = static_cast<std::uint32_t>(kOffset);
  const std::vector<std::uint8_t> head = BuildBmp(fields);
  const std::string path = Path("sparse.bmp");
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  const bool made = ::write(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size()) &&
                    ::pwrite(fd, codes.data(), codes.size(), static_cast<off_t>(kOffset)) ==
                        static_cast<ssize_t>(codes.size()) &&
                    ::ftruncate(fd, off_t{1} << 32) == 0;
  struct stat st {};
  ::fstat(fd, &st);
  ::close(fd);
  if (!made || st.st_blocks * 512 > (1 << 20)) {
    GTEST_SKIP() << "this file system holds no sparse 4 GiB file";
  }
  const std::uint64_t start = *BytesRead();
  TBitmap bmp;
  LoadBmpFile(bmp, path);
  const std::uint64_t read = *BytesRead() - start;
  Pixels want;
  for (int y = 0; y < 16; ++y) want.emplace_back(16, palette[static_cast<std::size_t>(15 - y) % 4]);
  EXPECT_EQ(ReadAll(bmp), want);
  EXPECT_LT(read, 256u * 1024) << "bytes read for a picture of 768 bytes";
}

// The cap on the decoded size is the caller's, checked on the headers alone.
TEST_F(FileTest, TheDecodedSizeCapIsALoadOption) {
  const LoadOptions cap{.maxDecodedBytes = TBitmap::StrideFor(10) * 10};  // 10 x 10 exactly
  const std::vector<std::uint8_t> rle11 =
      BuildBmp(Fields(40, 10, 11, 8, 1, {A}, {}, std::vector<std::uint8_t>(2 * 10 * 11, 1)));
  struct Case {
    std::vector<std::uint8_t> bytes;
    const char* error;  // "" when it loads
  };
  const Case cases[] = {
      {Rgb24(10, 10), ""},
      {Rgb24(10, -10), ""},
      {Rgb24(10, 11), "The picture is too large: 10 x 11 pixels."},
      {Rgb24(11, 10), "The picture is too large: 11 x 10 pixels."},
      {rle11, "The picture is too large: 10 x 11 pixels."},
      // Refused on its headers, although its data is missing.
      {Cut(Rgb24(10, 11), 54), "The picture is too large: 10 x 11 pixels."},
  };
  const std::string path = Path("cap.bmp");
  for (const Case& c : cases) {
    Write(path, c.bytes);
    TBitmap bmp;
    EXPECT_EQ(LoadError([&] { LoadBmpMemory(bmp, c.bytes.data(), c.bytes.size(), cap); }), c.error);
    EXPECT_EQ(LoadError([&] { LoadBmpFile(bmp, path, cap); }), c.error);
    EXPECT_EQ(LoadError([&] { LoadThroughPipe(c.bytes, {.maxDecodedBytes = cap.maxDecodedBytes, .streams = true}); }),
              c.error);
    if (c.bytes.size() > 54) {
      EXPECT_EQ(LoadError([&] { Load(c.bytes); }), "") << "the default cap is far above";
    }
  }
}

// Without the streams option only a regular file is read: a FIFO without a writer, a
// device or a pipe is refused at once, without being waited on or read.
TEST_F(FileTest, AnythingButARegularFileIsRefusedAtOnce) {
  const std::string fifo = Path("fifo.bmp");
  const std::string link = Path("fifo-link.bmp");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::symlink(fifo.c_str(), link.c_str()), 0);
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);  // its writing end stays open: a read would wait
  const std::string pipe = "/proc/self/fd/" + std::to_string(ends[0]);
  for (const std::string& path : {fifo, link, pipe, std::string("/dev/zero"), std::string("/dev/null")}) {
    TBitmap bmp = Load(Rgb24(2, 2));
    EXPECT_EQ(LoadError([&] { LoadBmpFile(bmp, path); }), "Cannot read the file \"" + path + "\": Not a regular file.");
    EXPECT_EQ(bmp.Width(), 2);
  }
  // With it, an endless stream is read only as far as its headers.
  EXPECT_EQ(LoadError([] {
              TBitmap bmp;
              LoadBmpFile(bmp, "/dev/zero", kStreams);
            }), "The file is not a bitmap file.");
  ::close(ends[0]);
  ::close(ends[1]);
}

}  // namespace
}  // namespace velkast
