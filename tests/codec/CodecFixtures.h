#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "platform/bitmap/TBitmap.h"

namespace velkast::test {

inline TBitmap Filled(int w, int h, std::uint32_t colour) {
  TBitmap b;
  b.Allocate(w, h, TPixelFormat::pf24bit);
  for (int y = 0; y < h; ++y) {
    std::memset(b.ScanLine(y), 0, b.Stride());
    for (int x = 0; x < w; ++x) b.SetPixelAt(x, y, colour);
  }
  return b;
}

// Every byte random, the row padding included, so a stray write anywhere shows.
inline TBitmap RandomCover(int w, int h, std::mt19937& rng) {
  TBitmap b;
  b.Allocate(w, h, TPixelFormat::pf24bit);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int y = 0; y < h; ++y)
    for (std::size_t i = 0; i < b.Stride(); ++i) b.ScanLine(y)[i] = static_cast<std::uint8_t>(byte(rng));
  return b;
}

inline std::string RandomBytes(std::size_t n, std::mt19937& rng) {
  std::string s(n, '\0');
  std::uniform_int_distribution<int> byte(0, 255);
  for (char& c : s) c = static_cast<char>(byte(rng));
  return s;
}

inline bool SameBytes(const TBitmap& a, const TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    if (std::memcmp(a.ScanLine(y), b.ScanLine(y), a.Stride()) != 0) return false;
  return true;
}

}  // namespace velkast::test
