// The Closest write rule against a checker written from the rule's words: every value
// the carrier writes has the fields a reader reads, is the value with those fields
// nearest the cover's (ties: nearest the prediction from the cover's neighbours), moves
// by at most 2 (3 from 0 or 255, 1 in the marker row); nothing else changes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <utility>

#include "codec/Carrier.h"
#include "codec/CodecFixtures.h"

namespace velkast {
namespace {

using test::Filled;
using test::RandomBytes;
using test::SameBytes;

// Smooth shading with a little noise, as a photo has.
TBitmap Textured(int w, int h, std::mt19937& rng) {
  TBitmap b = Filled(w, h, 0);
  std::normal_distribution<double> noise(0.0, 2.0);
  for (int y = 0; y < h; ++y) {
    for (int i = 0; i < 3 * w; ++i) {
      const double v = 40 + 150.0 * (i / 3) / w + 40.0 * y / h + 20 * (i % 3) + noise(rng);
      b.ScanLine(y)[i] = static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
    }
  }
  return b;
}

// Every value 0 or 255, in a pattern, so that both range edges meet every field.
TBitmap Edges(int w, int h) {
  TBitmap b = Filled(w, h, 0);
  for (int y = 0; y < h; ++y)
    for (int i = 0; i < 3 * w; ++i) b.ScanLine(y)[i] = ((i / 3 + y + i) % 3 == 0) ? 255 : 0;
  return b;
}

// Checks one written value `got` against the rule: `replaced` is the cover's value with
// the fields a reader reads (the value the windows write), `step` 4 or 2.
void ExpectClosest(const TBitmap& cover, int x, int y, int channel, int got, int replaced, int step) {
  const int w = cover.Width();
  const int h = cover.Height();
  const auto at = [&](int cx, int cy) {
    cy = std::min(cy, h - 1);  // the bottom row stands in for the row below it
    return static_cast<double>(cover.ScanLine(cy)[3 * cx + channel]);
  };
  ASSERT_TRUE(x >= 1 && x <= w - 2 && y >= 1);
  const double c = at(x, y);
  const double predicted = (at(x - 1, y) + at(x + 1, y) + at(x, y - 1) + at(x, y + 1)) / 2 -
                           (at(x - 1, y - 1) + at(x + 1, y - 1) + at(x - 1, y + 1) + at(x + 1, y + 1)) / 4;
  // Even to both: the larger where byte offset plus row is odd.
  const bool larger = (3 * x + channel + y) % 2 == 1;
  int best = replaced;
  for (const int candidate : {replaced - step, replaced + step}) {
    if (candidate < 0 || candidate > 255) continue;
    const double dc = std::abs(candidate - c) - std::abs(best - c);
    const double dp = std::abs(candidate - predicted) - std::abs(best - predicted);
    if (dc < 0 || (dc == 0 && (dp < 0 || (dp == 0 && (candidate > best) == larger)))) best = candidate;
  }
  ASSERT_EQ(got, best) << "(" << x << ", " << y << ") channel " << channel << ": cover " << c << ", replaced "
                       << replaced << ", predicted " << predicted;
  const int moved = std::abs(got - static_cast<int>(c));
  ASSERT_LE(moved, step == 2 ? 1 : (c == 0 || c == 255) ? 3 : 2);
}

TEST(WriteRule, ClosestValuesWithTheReadFields) {
  std::mt19937 rng(26);
  const struct {
    const char* name;
    TBitmap (*make)(int, int, std::mt19937&);
  } covers[] = {
      {"flat", [](int w, int h, std::mt19937&) { return Filled(w, h, 0x00FF7F82); }},
      {"textured", Textured},
      {"0 and 255", [](int w, int h, std::mt19937&) { return Edges(w, h); }},
  };
  for (const auto& [w, h] : {std::pair{10, 4}, {10, 6}, {14, 4}, {23, 9}, {40, 24}}) {
    for (const auto& kind : covers) {
      const TBitmap cover = kind.make(w, h, rng);
      const std::int32_t max = ComputeMaxMessageLength(w, h);
      for (const std::int32_t length : {0, 3, max}) {
        SCOPED_TRACE(std::string(kind.name) + " " + std::to_string(w) + " x " + std::to_string(h) + ", length " +
                     std::to_string(length));
        const std::string message = RandomBytes(static_cast<std::size_t>(length), rng);
        TBitmap kept = cover;
        WriteCarrier(kept, w, h, message);
        TBitmap closest = cover;
        WriteCarrier(closest, w, h, message, WriteRule::Closest);
        ASSERT_TRUE(HasMarker(closest, w));
        ASSERT_EQ(ReadLengthHeader(closest), length);
        ASSERT_EQ(ExtractPayload(closest, w, h, length), message);
        const auto read = test::ReadPositions(w, h, length);
        for (int y = 0; y < h; ++y) {
          // Padding included: nothing past the pixels changes either.
          for (std::size_t i = 0; i < closest.Stride(); ++i) {
            const int x = static_cast<int>(i / 3);
            const int got = closest.ScanLine(y)[i];
            if (x >= w || !read.count({x, y})) {
              ASSERT_EQ(got, cover.ScanLine(y)[i]) << "(" << x << ", " << y << ") is not read";
              continue;
            }
            ExpectClosest(cover, x, y, static_cast<int>(i % 3), got, kept.ScanLine(y)[i], y == 1 ? 2 : 4);
          }
        }
      }
    }
  }
}

// Ties go to the cover's prediction. A cover of 130 (low bits 2) whose header pixel
// (4, 2) takes the fields 0 (length 0) can become 128 or 132: neighbours of 140 make it
// 132, of 120 make it 128, and of 130 (the prediction is the cover's own value) the place
// decides: bytes 12, 13, 14 of row 2 become 128, 132, 128 (blue, green, red).
TEST(WriteRule, TiesFollowTheNeighbours) {
  for (const auto& [around, want] : {std::pair{140u, 0x00848484u}, {120u, 0x00808080u}, {130u, 0x00808480u}}) {
    TBitmap cover = Filled(12, 6, 0x00828282);
    for (int y = 1; y <= 3; ++y)
      for (int x = 3; x <= 5; ++x)
        if (x != 4 || y != 2) cover.SetPixelAt(x, y, 0x00010101u * around);
    WriteCarrier(cover, 12, 6, "", WriteRule::Closest);
    EXPECT_EQ(cover.PixelAt(4, 2), want) << "around " << around;
  }
}

// The rows NeighbourRows names are all the rule looks at: written into a bitmap of just
// those rows, they come out as in the whole picture; a bitmap with fewer is left alone.
TEST(WriteRule, TopRowsAloneGiveTheWholeCarrier) {
  std::mt19937 rng(3);
  for (const auto& [w, h] : {std::pair{10, 4}, {10, 5}, {11, 9}, {40, 24}, {641, 7}}) {
    const TBitmap cover = Textured(w, h, rng);
    for (const std::int32_t length : {0, 3, ComputeMaxMessageLength(w, h) / 2 / 3 * 3, ComputeMaxMessageLength(w, h)}) {
      for (const WriteRule rule : {WriteRule::KeepHighBits, WriteRule::Closest}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h) + ", length " + std::to_string(length));
        const std::string message = RandomBytes(static_cast<std::size_t>(length), rng);
        TBitmap whole = cover;
        WriteCarrier(whole, w, h, message, rule);
        const int rows = NeighbourRows(w, h, message.size());
        ASSERT_EQ(rows, std::min(h, CarrierRows(w, h, length) + 1));
        TBitmap top = Filled(w, rows, 0);
        for (int y = 0; y < rows; ++y) std::memcpy(top.ScanLine(y), cover.ScanLine(y), cover.Stride());
        WriteCarrier(top, w, h, message, rule);
        for (int y = 0; y < rows; ++y) ASSERT_EQ(std::memcmp(top.ScanLine(y), whole.ScanLine(y), top.Stride()), 0);
        for (int y = rows; y < h; ++y) ASSERT_EQ(std::memcmp(cover.ScanLine(y), whole.ScanLine(y), top.Stride()), 0);
        if (rows < 2) continue;
        TBitmap shorter = Filled(w, rows - 1, 0);
        const TBitmap before = shorter;
        WriteCarrier(shorter, w, h, message, rule);
        ASSERT_TRUE(SameBytes(shorter, before));
      }
    }
  }
}

}  // namespace
}  // namespace velkast
