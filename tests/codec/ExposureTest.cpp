// The WS estimate against pictures whose share of replaced bits is known: photo-like
// covers (smooth shading and a little noise from a fixed seed, some near 0), with their
// lowest bit, or their two lowest, replaced by random bits at known rates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "codec/Exposure.h"

namespace velkast {
namespace {

struct Picture {
  int w = 0;
  int h = 0;
  std::vector<std::uint8_t> bytes;
  std::uint8_t* Row(int y) { return bytes.data() + 3 * static_cast<std::size_t>(w) * y; }
};

struct CoverKind {
  const char* name;
  double low, high, noise;
};

// Six slow waves across the picture, a different mix in each channel, between `low` and
// `high`, with Gaussian noise of `noise`.
Picture PhotoLike(int w, int h, const CoverKind& kind, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> uniform(0, 1);
  std::normal_distribution<double> noise(0, kind.noise);
  struct Wave {
    double phase, fx, fy, amplitude;
  } waves[6];
  for (Wave& wave : waves) {
    wave = {uniform(rng) * 6.28, (uniform(rng) * 3 + 0.5) / w * 6.28, (uniform(rng) * 3 + 0.5) / h * 6.28, uniform(rng)};
  }
  Picture p{w, h, std::vector<std::uint8_t>(3 * static_cast<std::size_t>(w) * h)};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < 3; ++c) {
        double v = 0;
        for (const Wave& wave : waves) v += wave.amplitude * std::sin(wave.phase + c + wave.fx * x * (1 + 0.3 * c) + wave.fy * y);
        v = kind.low + (kind.high - kind.low) * (0.5 + v / 12) + noise(rng);
        p.Row(y)[3 * x + c] = static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
      }
    }
  }
  return p;
}

// Replaces the `bits` lowest bits of a share `rate` of the values in rows [first, end)
// by random bits.
void Replace(Picture& p, double rate, int bits, unsigned seed, int first = 0, int end = -1) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> uniform(0, 1);
  const int mask = (1 << bits) - 1;
  for (int y = first; y < (end < 0 ? p.h : end); ++y) {
    for (int i = 0; i < 3 * p.w; ++i) {
      std::uint8_t& v = p.Row(y)[i];
      if (uniform(rng) < rate) v = static_cast<std::uint8_t>((v & ~mask) | (static_cast<int>(rng()) & mask));
    }
  }
}

WsExposure Scan(Picture& p, bool bottomUp = false) {
  WsScan scan(p.w, p.h, bottomUp);
  for (int k = 0; k < p.h; ++k) scan.Add(p.Row(bottomUp ? p.h - 1 - k : k));
  return SummarizeWs(scan, p.h);
}

const CoverKind kCovers[] = {
    {"mid-tones", 20, 230, 2}, {"full range", 0, 255, 1}, {"noisy", 60, 200, 4},
    {"dark", 8, 40, 2},        {"near 0", 0, 20, 2},
};

TEST(Exposure, EstimatesKnownRatesOnEitherPlane) {
  unsigned seed = 1;
  for (const CoverKind& kind : kCovers) {
    const Picture cover = PhotoLike(384, 384, kind, seed++);
    Picture clean = cover;
    const WsExposure c = Scan(clean);
    SCOPED_TRACE(kind.name);
    EXPECT_NEAR(c.rate[0], 0, 0.05);
    EXPECT_NEAR(c.rate[1], 0, 0.05);
    EXPECT_FALSE(c.flagged) << c.topRate[0] << " " << c.topRate[1];
    EXPECT_FALSE(c.dataEnd.has_value());
    for (const int bits : {1, 2}) {
      for (const double rate : {0.05, 0.2, 0.5}) {
        SCOPED_TRACE(std::to_string(bits) + " bits at " + std::to_string(rate));
        Picture carrier = cover;
        Replace(carrier, rate, bits, seed++);
        const WsExposure e = Scan(carrier);
        EXPECT_NEAR(e.rate[0], rate, 0.05);
        EXPECT_NEAR(e.rate[1], bits == 2 ? rate : 0.0, 0.05);
      }
    }
  }
}

// Data in the top rows only, as a short message's payload lies: the top rows' estimate
// shows it where the whole picture's is small, and the row scan finds where it ends.
TEST(Exposure, TopRowsAndTheEndOfTheData) {
  const Picture cover = PhotoLike(300, 400, kCovers[0], 7);
  for (const int end : {20, 150}) {
    Picture carrier = cover;
    Replace(carrier, 1.0, 2, 9, 0, end);
    const WsExposure e = Scan(carrier);
    SCOPED_TRACE("data down to row " + std::to_string(end));
    EXPECT_EQ(e.topRows, 20);
    EXPECT_GT(e.topRate[1], 0.9);
    EXPECT_NEAR(e.rate[1], end / 400.0, 0.05);
    EXPECT_TRUE(e.flagged);
    ASSERT_TRUE(e.dataEnd.has_value());
    EXPECT_NEAR(*e.dataEnd, end, 1);
    // Rows given from the bottom up give the same sums.
    Picture again = carrier;
    const WsExposure up = Scan(again, true);
    EXPECT_NEAR(up.rate[1], e.rate[1], 1e-9);
    EXPECT_EQ(up.dataEnd, e.dataEnd);
  }
}

// A picture of more rows than the scan keeps apart is kept in groups of rows; a flat one,
// or one too small to have values with all their neighbours, estimates 0.
TEST(Exposure, GroupsOfRowsAndDegeneratePictures) {
  WsScan tall(10, 3 * WsScan::kMaxWsBins + 1, false);
  EXPECT_EQ(tall.RowsPerBin(), 4);
  EXPECT_EQ(tall.Bins().size(), static_cast<std::size_t>(3 * WsScan::kMaxWsBins / 4 + 1));
  for (const auto& [w, h] : {std::pair{10, 4}, {2, 50}, {50, 2}}) {
    Picture flat{w, h, std::vector<std::uint8_t>(3 * static_cast<std::size_t>(w) * h, 128)};
    const WsExposure e = Scan(flat);
    EXPECT_EQ(e.rate[0], 0.0);
    EXPECT_EQ(e.rate[1], 0.0);
    EXPECT_FALSE(e.flagged);
  }
}

}  // namespace
}  // namespace velkast
