#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <string>

#include "codec/Carrier.h"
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

// A photo-like picture: six slow waves across it, a different mix in each channel,
// between `low` and `high`, with Gaussian noise of `noise`, from `seed`.
inline TBitmap PhotoLike(int w, int h, double low, double high, double noise, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> uniform(0, 1);
  std::normal_distribution<double> grain(0, noise);
  struct Wave {
    double phase, fx, fy, amplitude;
  } waves[6];
  for (Wave& wave : waves) {
    wave = {uniform(rng) * 6.28, (uniform(rng) * 3 + 0.5) / w * 6.28, (uniform(rng) * 3 + 0.5) / h * 6.28, uniform(rng)};
  }
  TBitmap b = Filled(w, h, 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < 3; ++c) {
        double v = 0;
        for (const Wave& wave : waves) v += wave.amplitude * std::sin(wave.phase + c + wave.fx * x * (1 + 0.3 * c) + wave.fy * y);
        v = low + (high - low) * (0.5 + v / 12) + grain(rng);
        b.ScanLine(y)[3 * x + c] = static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
      }
    }
  }
  return b;
}

inline std::string RandomBytes(std::size_t n, std::mt19937& rng) {
  std::string s(n, '\0');
  std::uniform_int_distribution<int> byte(0, 255);
  for (char& c : s) c = static_cast<char>(byte(rng));
  return s;
}

// The pixels a reader reads, as (column, row): the marker row, the length header and
// the payload walk of `length` bytes.
inline std::set<std::pair<int, int>> ReadPositions(int w, int h, std::int32_t length) {
  std::set<std::pair<int, int>> read;
  for (int x = 1; x <= w - 2; ++x) read.insert({x, 1});
  for (int x = 1; x <= 4; ++x) read.insert({x, 2});
  WalkPosition at{4, 2};
  for (std::int32_t n = 0; n < 4 * (length / 3); ++n) {
    at = NextPayloadPixel(at, w, h);
    read.insert({at.x, at.y});
  }
  return read;
}

inline bool SameBytes(const TBitmap& a, const TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    if (std::memcmp(a.ScanLine(y), b.ScanLine(y), a.Stride()) != 0) return false;
  return true;
}

}  // namespace velkast::test
