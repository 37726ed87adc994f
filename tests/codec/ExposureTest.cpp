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

#include "codec/Carrier.h"
#include "codec/CodecFixtures.h"
#include "codec/Exposure.h"

namespace velkast {
namespace {

struct CoverKind {
  const char* name;
  double low, high, noise;
};

TBitmap PhotoLike(int w, int h, const CoverKind& kind, unsigned seed) {
  return test::PhotoLike(w, h, kind.low, kind.high, kind.noise, seed);
}

// Replaces the `bits` lowest bits of a share `rate` of the values in rows [first, end)
// by random bits.
void Replace(TBitmap& p, double rate, int bits, unsigned seed, int first = 0, int end = -1) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> uniform(0, 1);
  const int mask = (1 << bits) - 1;
  for (int y = first; y < (end < 0 ? p.Height() : end); ++y) {
    for (int i = 0; i < 3 * p.Width(); ++i) {
      std::uint8_t& v = p.ScanLine(y)[i];
      if (uniform(rng) < rate) v = static_cast<std::uint8_t>((v & ~mask) | (static_cast<int>(rng()) & mask));
    }
  }
}

WsExposure Scan(const TBitmap& p, bool bottomUp = false) {
  const int h = p.Height();
  WsScan scan(p.Width(), h, bottomUp);
  for (int k = 0; k < h; ++k) scan.Add(p.ScanLine(bottomUp ? h - 1 - k : k));
  return SummarizeWs(scan, h);
}

const CoverKind kCovers[] = {
    {"mid-tones", 20, 230, 2}, {"full range", 0, 255, 1}, {"noisy", 60, 200, 4},
    {"dark", 8, 40, 2},        {"near 0", 0, 20, 2},
};

TEST(Exposure, EstimatesKnownRatesOnEitherPlane) {
  unsigned seed = 1;
  for (const CoverKind& kind : kCovers) {
    const TBitmap cover = PhotoLike(384, 384, kind, seed++);
    const WsExposure c = Scan(cover);
    SCOPED_TRACE(kind.name);
    EXPECT_NEAR(c.rate[0], 0, 0.05);
    EXPECT_NEAR(c.rate[1], 0, 0.05);
    EXPECT_FALSE(c.flagged) << c.topRate[0] << " " << c.topRate[1];
    EXPECT_FALSE(c.dataEnd.has_value());
    for (const int bits : {1, 2}) {
      for (const double rate : {0.05, 0.2, 0.5}) {
        SCOPED_TRACE(std::to_string(bits) + " bits at " + std::to_string(rate));
        TBitmap carrier = cover;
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
  const TBitmap cover = PhotoLike(300, 400, kCovers[0], 7);
  for (const int end : {20, 150}) {
    TBitmap carrier = cover;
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
    const WsExposure up = Scan(carrier, true);
    EXPECT_NEAR(up.rate[1], e.rate[1], 1e-9);
    EXPECT_EQ(up.dataEnd, e.dataEnd);
  }
}

// Shadows cut off at 0 over large areas: the values next to 0 are left out, or the cut
// would read as data on plane 0 (about 0.6 here). What is left still estimates somewhat
// high, as the help says.
TEST(Exposure, ShadowsCutOffAtZeroAreLeftOut) {
  const WsExposure e = Scan(PhotoLike(384, 384, {"cut shadows", -20, 30, 3}, 21));
  EXPECT_LT(e.rate[0], 0.15);
  EXPECT_LT(e.rate[1], 0.2);
}

// Top rows whose estimates swing from row to row (bit 0 random in most rows, set towards
// the prediction in every fifth) average above the flag, but so unsurely that they flag
// nothing; the same rows all random flag the picture.
TEST(Exposure, TopRowsFlagOnlyWhereTheyEstimateSurely) {
  const TBitmap cover = PhotoLike(300, 400, kCovers[0], 12);
  for (const bool swinging : {true, false}) {
    TBitmap picture = cover;
    std::mt19937 rng(5);
    for (int y = 1; y < 20; ++y) {
      std::uint8_t* row = picture.ScanLine(y);
      if (!swinging || y % 5 != 0) {
        for (int i = 0; i < 3 * 300; ++i) row[i] = static_cast<std::uint8_t>((row[i] & ~1) | (rng() & 1));
        continue;
      }
      for (int i = 3; i < 3 * 299; ++i) {
        const int v = cover.ScanLine(y)[i];
        const int p4 = PredictTimesFour(cover.ScanLine(y - 1), cover.ScanLine(y), cover.ScanLine(y + 1), static_cast<std::size_t>(i));
        if (std::abs(4 * (v ^ 1) - p4) < std::abs(4 * v - p4)) row[i] = static_cast<std::uint8_t>(v ^ 1);
      }
    }
    const WsExposure e = Scan(picture);
    SCOPED_TRACE(swinging ? "swinging" : "random");
    EXPECT_GE(e.topRate[0], swinging ? kWsFlagRate : 0.9);
    EXPECT_LT(e.rate[0], kWsFlagRate);
    EXPECT_EQ(e.flagged, !swinging);
  }
}

// A picture of more rows than the scan keeps apart is kept in groups of rows; a flat one,
// or one too small to have values with all their neighbours, estimates 0.
TEST(Exposure, GroupsOfRowsAndDegeneratePictures) {
  WsScan tall(10, 3 * WsScan::kMaxWsBins + 1, false);
  EXPECT_EQ(tall.RowsPerBin(), 4);
  EXPECT_EQ(tall.Bins().size(), static_cast<std::size_t>(3 * WsScan::kMaxWsBins / 4 + 1));
  for (const auto& [w, h] : {std::pair{10, 4}, {2, 50}, {50, 2}}) {
    const WsExposure e = Scan(test::Filled(w, h, 0x00808080));
    EXPECT_EQ(e.rate[0], 0.0);
    EXPECT_EQ(e.rate[1], 0.0);
    EXPECT_FALSE(e.flagged);
  }
}

// A picture of too few values estimates 0, and its verdict follows the estimates it shows,
// however wild the ratio of its few values is.
TEST(Exposure, TooFewValuesFlagNothing) {
  std::mt19937 rng(7);
  for (const auto& [w, h] : {std::pair{10, 4}, {16, 16}}) {
    TBitmap p = test::Filled(w, h, 0);
    for (int y = 0; y < h; ++y) {
      for (int i = 0; i < 3 * w; ++i) p.ScanLine(y)[i] = static_cast<std::uint8_t>(rng());
    }
    const WsExposure e = Scan(p);
    EXPECT_EQ(e.rate[0], 0.0);
    EXPECT_EQ(e.rate[1], 0.0);
    EXPECT_FALSE(e.flagged) << w << " x " << h;
  }
}

// Noise defeats the prediction, and the ratio strays far beyond 0 and 1; what is shown is
// still a share of the values.
TEST(Exposure, EstimatesAreSharesEvenWherePredictionFails) {
  std::mt19937 rng(11);
  for (int seed = 0; seed < 4; ++seed) {
    TBitmap p = test::Filled(60, 40, 0);
    for (int y = 0; y < 40; ++y) {
      for (int i = 0; i < 180; ++i) p.ScanLine(y)[i] = static_cast<std::uint8_t>(rng());
    }
    const WsExposure e = Scan(p);
    for (const double r : {e.rate[0], e.rate[1], e.topRate[0], e.topRate[1]}) {
      EXPECT_GE(r, 0.0);
      EXPECT_LE(r, 1.0);
    }
  }
}

}  // namespace
}  // namespace velkast
