// The payload walk and the whole carrier against a plain model of the layout: the walk
// listed row by row, and payload fields written pixel by pixel through the checked
// accessors. The codec's row-at-a-time path must visit exactly these pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "codec/Carrier.h"
#include "codec/CodecFixtures.h"

namespace velkast {
namespace {

using test::RandomBytes;
using test::RandomCover;
using test::SameBytes;

// Walk pixels 1 .. count: row 2 from column 5, each following row from column 1, all to
// column W - 3; H >= 5 stops at row H - 3 and starts again at (1, 2); H == 4 ends at row 3.
std::vector<WalkPosition> ModelWalk(int W, int H, std::size_t count) {
  std::vector<WalkPosition> walk;
  walk.reserve(count);
  const int lastRow = H == 4 ? 3 : H - 3;
  int firstColumn = 5;
  for (;;) {
    for (int y = 2; y <= lastRow; ++y) {
      for (int x = (y == 2 ? firstColumn : 1); x <= W - 3; ++x) {
        if (walk.size() == count) return walk;
        walk.push_back({x, y});
      }
    }
    if (H == 4) return walk;  // the walk has left the bitmap
    firstColumn = 1;
  }
}

void ModelEmbed(TBitmap& b, const std::vector<WalkPosition>& walk, const std::string& bytes) {
  for (std::size_t k = 0; k < bytes.size() / 3; ++k) {
    for (int j = 0; j < 4; ++j) {
      const WalkPosition at = walk[4 * k + j];
      std::uint32_t colour = b.GetPixel(at.x, at.y);
      for (int i = 0; i < 3; ++i) {  // red, green, blue
        const std::uint32_t field = (static_cast<std::uint8_t>(bytes[3 * k + i]) >> (2 * j)) & 3u;
        colour = (colour & ~(3u << (8 * i))) | (field << (8 * i));
      }
      b.SetPixel(at.x, at.y, colour);
    }
  }
}

std::string ModelExtract(const TBitmap& b, const std::vector<WalkPosition>& walk, std::size_t L) {
  std::string out(L, '\0');
  for (std::size_t k = 0; k < L / 3; ++k) {
    for (int j = 0; j < 4; ++j) {
      const WalkPosition at = walk[4 * k + j];
      const std::uint32_t colour = b.GetPixel(at.x, at.y);
      for (int i = 0; i < 3; ++i)
        out[3 * k + i] = static_cast<char>(static_cast<std::uint8_t>(out[3 * k + i]) |
                                           (((colour >> (8 * i)) & 3u) << (2 * j)));
    }
  }
  return out;
}

std::vector<std::pair<int, int>> Sizes() {
  std::vector<std::pair<int, int>> sizes;
  for (int h = 4; h <= 24; ++h)
    for (int w = 10; w <= 40; ++w) sizes.emplace_back(w, h);
  for (auto s : {std::pair{1600, 1200}, {1280, 1024}, {641, 5}, {3001, 4}, {10, 4000}, {1001, 7}})
    sizes.push_back(s);
  return sizes;
}

TEST(CarrierWalk, NamedSteps) {
  const struct {
    WalkPosition from;
    int w, h;
    WalkPosition to;
  } steps[] = {
      {{4, 2}, 10, 6, {5, 2}}, {{7, 2}, 10, 6, {1, 3}}, {{7, 3}, 10, 6, {1, 2}},
      {{7, 2}, 10, 4, {1, 3}}, {{7, 3}, 10, 4, {1, 4}}, {{7, 2}, 10, 5, {1, 2}},
      {{17, 9}, 20, 12, {1, 2}}, {{16, 9}, 20, 12, {17, 9}},
  };
  for (const auto& s : steps) {
    const WalkPosition got = NextPayloadPixel(s.from, s.w, s.h);
    EXPECT_EQ(got, s.to) << "(" << s.from.x << ", " << s.from.y << ") in " << s.w << " x " << s.h
                         << " went to (" << got.x << ", " << got.y << ")";
  }
}

TEST(CarrierWalk, StepsFollowTheLayout) {
  for (auto [w, h] : Sizes()) {
    if (std::int64_t{w} * h > 100'000) continue;
    // Three times round for H >= 5; up to where the walk leaves the bitmap for H == 4.
    const auto count = static_cast<std::size_t>(h == 4 ? WalkCapacity(w, h) : 3 * (WalkCapacity(w, h) + 4) + 5);
    const std::vector<WalkPosition> model = ModelWalk(w, h, count);
    ASSERT_EQ(model.size(), count) << w << " x " << h;
    WalkPosition at{4, 2};
    for (std::size_t n = 0; n < count; ++n) {
      at = NextPayloadPixel(at, w, h);
      ASSERT_EQ(at, model[n]) << w << " x " << h << " pixel " << n + 1;
    }
  }
}

// Hide and read back at every length class; the carrier must equal the model's, and
// differ from the cover only in the low bits the layout names.
TEST(CarrierWalk, RoundTripEverySize) {
  std::mt19937 rng(20240601);
  for (auto [w, h] : Sizes()) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    const std::int32_t max = ComputeMaxMessageLength(w, h);
    const TBitmap cover = RandomCover(w, h, rng);
    const std::vector<WalkPosition> walk = ModelWalk(w, h, 4 * static_cast<std::size_t>(max) / 3);
    ASSERT_EQ(walk.size(), 4 * static_cast<std::size_t>(max) / 3);
    for (std::int32_t length : {0, 3, max / 6 * 3, max - 3, max}) {
      if (length < 0 || length > max) continue;
      SCOPED_TRACE("length " + std::to_string(length));
      std::string message = RandomBytes(static_cast<std::size_t>(length), rng);
      if (length == max && max > 0) message = PadToTriplets(message.substr(0, message.size() - 1));
      ASSERT_EQ(message.size(), static_cast<std::size_t>(length));

      TBitmap carrier = cover;
      WriteMarker(carrier, w);
      WriteLengthHeader(carrier, length);
      EmbedPayload(carrier, w, h, message);

      ASSERT_TRUE(HasMarker(carrier, w));
      const std::int32_t L = ReadLengthHeader(carrier);
      ASSERT_EQ(L, length);
      ASSERT_TRUE(IsPlausibleLength(L, w, h));
      ASSERT_EQ(ExtractPayload(carrier, w, h, L), message);

      const std::size_t used = 4 * static_cast<std::size_t>(length) / 3;
      std::vector<std::uint32_t> keep(static_cast<std::size_t>(w) * h, 0xFFFFFFu);
      for (int x = 1; x <= w - 2; ++x) keep[static_cast<std::size_t>(w) + x] = 0xFEFEFEu;
      for (int x = 1; x <= 4; ++x) keep[2 * static_cast<std::size_t>(w) + x] = 0xFCFCFCu;
      for (std::size_t n = 0; n < used; ++n) {
        std::uint32_t& k = keep[static_cast<std::size_t>(walk[n].y) * w + walk[n].x];
        ASSERT_EQ(k, 0xFFFFFFu) << "walk pixel " << n + 1 << " used twice or in the header";
        k = 0xFCFCFCu;
      }
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const std::uint32_t diff = carrier.PixelAt(x, y) ^ cover.PixelAt(x, y);
          ASSERT_EQ(diff & keep[static_cast<std::size_t>(y) * w + x], 0u) << "(" << x << ", " << y << ")";
        }
        ASSERT_EQ(std::memcmp(carrier.ScanLine(y) + 3 * w, cover.ScanLine(y) + 3 * w, carrier.Stride() - 3 * static_cast<std::size_t>(w)), 0)
            << "row padding " << y;
      }

      TBitmap model = cover;
      WriteMarker(model, w);
      WriteLengthHeader(model, length);
      ModelEmbed(model, walk, message);
      ASSERT_TRUE(SameBytes(carrier, model));
    }
  }
}

// Reading follows the walk round again for lengths past its capacity, up to the largest
// accepted one, and stays inside the bitmap (also H == 4).
TEST(CarrierWalk, ExtractAnyAcceptedLength) {
  std::mt19937 rng(42);
  for (auto [w, h] : Sizes()) {
    if (std::int64_t{w} * h > 100'000 && w != 641) continue;
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    const TBitmap bitmap = RandomCover(w, h, rng);
    const std::int64_t bound = std::min<std::int64_t>(std::int64_t{w - 2} * (h - 3), MessageLengthCap);
    const auto largest = static_cast<std::int32_t>(bound / 3 * 3);
    const auto capacityLength = static_cast<std::int32_t>(WalkCapacity(w, h) / 4 * 3);
    for (std::int32_t L : {largest, std::min(largest, capacityLength + 3), largest / 2 / 3 * 3}) {
      ASSERT_TRUE(IsPlausibleLength(L, w, h)) << L;
      const std::size_t pixels = 4 * static_cast<std::size_t>(L) / 3;
      const std::vector<WalkPosition> walk = ModelWalk(w, h, pixels);
      ASSERT_EQ(walk.size(), pixels) << "the walk would leave the bitmap for length " << L;
      ASSERT_EQ(ExtractPayload(bitmap, w, h, L), ModelExtract(bitmap, walk, static_cast<std::size_t>(L))) << L;
    }
  }
}

// The top rows of a picture, as a reader that reads no further hands them over.
TBitmap TopRows(const TBitmap& b, int rows) {
  TBitmap top;
  top.Allocate(b.Width(), rows, b.PixelFormat());
  for (int y = 0; y < rows; ++y) std::memcpy(top.ScanLine(y), b.ScanLine(y), b.Stride());
  return top;
}

// The carrier lies in the top CarrierRows(W, H, L) rows: exactly down to the walk's lowest
// row for every accepted length. The reading operations give on those rows what they give
// on the whole picture, and with one row fewer ExtractPayload leaves the bitmap alone.
TEST(CarrierWalk, CarrierRowsHoldEverythingTheReaderReads) {
  std::mt19937 rng(7);
  for (auto [w, h] : Sizes()) {
    if (std::int64_t{w} * h > 100'000 && w != 641) continue;
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    TBitmap bitmap = RandomCover(w, h, rng);
    WriteMarker(bitmap, w);
    const std::int64_t bound = std::min<std::int64_t>(std::int64_t{w - 2} * (h - 3), MessageLengthCap);
    const std::vector<WalkPosition> walk = ModelWalk(w, h, 4 * static_cast<std::size_t>(bound / 3));
    int lowest = 2;
    std::size_t walked = 0;
    for (std::int32_t L = 0; L <= bound; L += 3) {
      for (; walked < 4 * static_cast<std::size_t>(L) / 3; ++walked) lowest = std::max(lowest, walk[walked].y);
      const int rows = CarrierRows(w, h, L);
      ASSERT_EQ(rows, lowest + 1) << "length " << L;
      // Every length for small pictures; a few for the large ones.
      if (std::int64_t{w} * h > 2000 && L % 999 != 0 && L != bound / 3 * 3) continue;
      WriteLengthHeader(bitmap, L);
      const TBitmap top = TopRows(bitmap, rows);
      ASSERT_TRUE(HasMarker(TopRows(bitmap, 3), w));
      ASSERT_EQ(ReadLengthHeader(TopRows(bitmap, 3)), L);
      ASSERT_EQ(ExtractPayload(top, w, h, L), ExtractPayload(bitmap, w, h, L)) << "length " << L;
      ASSERT_EQ(ExtractPayload(TopRows(bitmap, rows - 1), w, h, L), std::string(static_cast<std::size_t>(L), '\0'));
    }
  }
}

}  // namespace
}  // namespace velkast
