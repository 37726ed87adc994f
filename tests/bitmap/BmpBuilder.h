#pragma once

// Builds BMP files byte by byte for tests and the fuzz seed corpus.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velkast::test {

// Colour value 0x00BBGGRR, as TBitmap::GetPixel returns it.
constexpr std::uint32_t Rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return r | (g << 8) | (b << 16); }

struct BmpFields {
  char magic[2] = {'B', 'M'};
  std::uint32_t headerSize = 40;  // 12 (core), 16..64 (OS/2 2.x), 40, 52, 56, 108, 124
  std::int32_t width = 1;
  std::int32_t height = 1;  // negative: rows stored top-down
  std::uint16_t planes = 1;
  std::uint16_t bits = 24;
  std::uint32_t compression = 0;
  std::uint32_t clrUsed = 0;
  std::uint32_t pelsPerMeter = 0;      // horizontal and vertical density
  std::vector<std::uint32_t> palette;  // colour values, stored B, G, R (, 0)
  std::vector<std::uint32_t> masks;    // after a 40-byte header, else inside the header
  std::uint32_t gap = 0;               // unused bytes between palette and pixels
  std::optional<std::uint32_t> offBits;
  std::vector<std::uint8_t> pixels;  // stored pixel data
};

// The fields most files differ in; the others keep their defaults.
inline BmpFields Fields(std::uint32_t header, int w, int h, int bits, std::uint32_t compression,
                    std::vector<std::uint32_t> palette, std::vector<std::uint32_t> masks,
                    std::vector<std::uint8_t> pixels) {
  BmpFields s;
  s.headerSize = header;
  s.width = w;
  s.height = h;
  s.bits = static_cast<std::uint16_t>(bits);
  s.compression = compression;
  s.palette = std::move(palette);
  s.masks = std::move(masks);
  s.pixels = std::move(pixels);
  return s;
}

inline void Put(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline std::vector<std::uint8_t> BuildBmp(const BmpFields& s) {
  const bool core = s.headerSize == 12;
  const bool masksAfter = s.headerSize < 52 && !s.masks.empty();
  const std::size_t entry = core ? 3 : 4;
  const std::size_t paletteAt = 14 + s.headerSize + (masksAfter ? 4 * s.masks.size() : 0);
  const std::size_t pixelsAt = paletteAt + entry * s.palette.size() + s.gap;
  std::vector<std::uint8_t> out(pixelsAt + s.pixels.size(), 0);
  out[0] = static_cast<std::uint8_t>(s.magic[0]);
  out[1] = static_cast<std::uint8_t>(s.magic[1]);
  Put(out, 2, static_cast<std::uint32_t>(out.size()), 4);
  Put(out, 10, s.offBits.value_or(static_cast<std::uint32_t>(pixelsAt)), 4);
  Put(out, 14, s.headerSize, 4);
  if (core) {
    Put(out, 18, static_cast<std::uint32_t>(s.width), 2);
    Put(out, 20, static_cast<std::uint32_t>(s.height), 2);
    Put(out, 22, s.planes, 2);
    Put(out, 24, s.bits, 2);
  } else {
    Put(out, 18, static_cast<std::uint32_t>(s.width), 4);
    Put(out, 22, static_cast<std::uint32_t>(s.height), 4);
    Put(out, 26, s.planes, 2);
    Put(out, 28, s.bits, 2);
    if (s.headerSize >= 20) Put(out, 30, s.compression, 4);
    if (s.headerSize >= 24) Put(out, 34, static_cast<std::uint32_t>(s.pixels.size()), 4);
    if (s.headerSize >= 28) Put(out, 38, s.pelsPerMeter, 4);
    if (s.headerSize >= 32) Put(out, 42, s.pelsPerMeter, 4);
    if (s.headerSize >= 36) Put(out, 46, s.clrUsed, 4);
    std::size_t at = masksAfter ? 14 + s.headerSize : 54;
    for (std::uint32_t m : s.masks) {
      if (at + 4 <= paletteAt) Put(out, at, m, 4);
      at += 4;
    }
  }
  for (std::size_t i = 0; i < s.palette.size(); ++i) {
    const std::uint32_t c = s.palette[i];
    std::uint8_t* p = &out[paletteAt + i * entry];
    p[0] = static_cast<std::uint8_t>(c >> 16);
    p[1] = static_cast<std::uint8_t>(c >> 8);
    p[2] = static_cast<std::uint8_t>(c);
  }
  std::copy(s.pixels.begin(), s.pixels.end(), out.begin() + static_cast<std::ptrdiff_t>(pixelsAt));
  return out;
}

// Packs rows of values (palette indexes or 16/32-bit pixels, B,G,R for 24) into stored
// rows of `bits` bits a pixel, each padded to 4 bytes. Rows are given in stored order.
inline std::vector<std::uint8_t> PackRows(int bits, const std::vector<std::vector<std::uint32_t>>& rows) {
  std::vector<std::uint8_t> out;
  for (const auto& row : rows) {
    std::vector<std::uint8_t> r;
    if (bits < 8) {
      r.assign((row.size() * static_cast<std::size_t>(bits) + 7) / 8, 0);
      for (std::size_t x = 0; x < row.size(); ++x) {
        const std::size_t bit = x * static_cast<std::size_t>(bits);
        r[bit / 8] |= static_cast<std::uint8_t>(row[x] << (8 - bits - static_cast<int>(bit % 8)));
      }
    } else {
      for (std::uint32_t v : row) {
        for (int i = 0; i < bits / 8; ++i) r.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
      }
    }
    while (r.size() % 4) r.push_back(0);
    out.insert(out.end(), r.begin(), r.end());
  }
  return out;
}

// A 24-bit pixel as PackRows takes it: B, G, R in the low three bytes.
constexpr std::uint32_t Bgr(std::uint32_t colour) {
  return ((colour >> 16) & 0xFF) | (colour & 0xFF00) | ((colour & 0xFF) << 16);
}

}  // namespace velkast::test
