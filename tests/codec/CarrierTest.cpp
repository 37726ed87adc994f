#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

#include "codec/Carrier.h"
#include "codec/CodecFixtures.h"

namespace velkast {
namespace {

using test::Filled;
using test::RandomBytes;
using test::RandomCover;
using test::SameBytes;

TEST(CarrierLayout, WorkedExampleTenBySix) {
  TBitmap b = Filled(10, 6, 0x00FF7F00u);
  ASSERT_EQ(ComputeMaxMessageLength(10, 6), 6);
  const std::string text = PadToTriplets("abc");
  ASSERT_EQ(text, "abc");
  WriteMarker(b, 10);
  WriteLengthHeader(b, static_cast<std::int32_t>(text.size()));
  EmbedPayload(b, 10, 6, text);

  std::vector<std::vector<std::uint32_t>> want(6, std::vector<std::uint32_t>(10, 0x00FF7F00u));
  for (int x : {1, 3, 5, 7}) want[1][x] = 0x00FF7F01u;
  for (int x : {2, 4, 6, 8}) want[1][x] = 0x00FE7E00u;
  want[2][1] = 0x00FC7C03u;
  for (int x : {2, 3, 4}) want[2][x] = 0x00FC7C00u;
  want[2][5] = 0x00FF7E01u;
  want[2][6] = 0x00FC7C00u;
  want[2][7] = 0x00FE7E02u;
  want[3][1] = 0x00FD7D01u;
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 10; ++x) EXPECT_EQ(b.GetPixel(x, y), want[y][x]) << "pixel (" << x << ", " << y << ")";

  EXPECT_TRUE(HasMarker(b, 10));
  const std::int32_t L = ReadLengthHeader(b);
  EXPECT_EQ(L, 3);
  EXPECT_TRUE(IsPlausibleLength(L, 10, 6));
  EXPECT_EQ(ExtractPayload(b, 10, 6, L), "abc");
}

TEST(CarrierLayout, CarrierSizes) {
  const struct {
    int w, h;
    bool carrier;
  } cases[] = {
      {10, 4, true},    {11, 5, true},    {INT_MAX, INT_MAX, true},
      {9, 4, false},    {10, 3, false},   {9, 3, false},
      {1, 4000, false}, {4000, 3, false}, {0, 0, false},  {-10, 4, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    EXPECT_EQ(IsCarrierSize(c.w, c.h), c.carrier);
    if (c.w < 1 || c.h < 1 || std::int64_t{c.w} * c.h > 20000) continue;
    // The marker goes only into a bitmap of a carrier size; a smaller one is left alone.
    const TBitmap plain = Filled(c.w, c.h, 0x00A0A0A0u);
    TBitmap b = plain;
    WriteMarker(b, c.w);
    EXPECT_EQ(!SameBytes(b, plain), c.carrier);
    EXPECT_EQ(HasMarker(b, c.w), c.carrier);
  }
}

struct CapacityRow {
  int w, h;
  std::int64_t walk;
  std::int32_t max;
  std::int32_t largestAccepted;
};

TEST(CarrierLayout, CapacityTable) {
  const CapacityRow rows[] = {
      {10, 4, 10, 3, 6},          {14, 4, 18, 6, 12},         {10, 5, 3, 0, 15},
      {11, 5, 4, 3, 18},          {10, 6, 10, 6, 24},         {20, 20, 268, 201, 306},
      {640, 480, 303208, 227406, 304326},    {1024, 768, 780040, 585030, 781830},
      {1280, 1024, 1302536, 976902, 999999}, {1600, 1200, 1910008, 999999, 999999},
  };
  for (const CapacityRow& r : rows) {
    SCOPED_TRACE(std::to_string(r.w) + " x " + std::to_string(r.h));
    EXPECT_EQ(WalkCapacity(r.w, r.h), r.walk);
    EXPECT_EQ(ComputeMaxMessageLength(r.w, r.h), r.max);
    EXPECT_TRUE(IsPlausibleLength(r.largestAccepted, r.w, r.h));
    for (int more = 1; more <= 3; ++more) EXPECT_FALSE(IsPlausibleLength(r.largestAccepted + more, r.w, r.h));
  }
}

// The per-height formulas against the rule they come from: the smaller of the
// plausibility-derived term and the triplets that fit in the walk, capped.
TEST(CarrierLayout, MaxMessageLengthIsTheSmallerTermEverywhere) {
  for (int h = 4; h <= 60; ++h) {
    for (int w = 10; w <= 60; ++w) {
      const std::int64_t first = 3 * ((std::int64_t{h} - 3) * (w - 2) / 4) - 3;
      const std::int64_t second = 3 * (WalkCapacity(w, h) / 4);
      const std::int64_t want = std::min<std::int64_t>({first, second, MessageLengthCap});
      ASSERT_EQ(ComputeMaxMessageLength(w, h), want) << w << " x " << h;
      ASSERT_EQ(want % 3, 0);
      ASSERT_EQ(want == 0, w == 10 && h == 5) << w << " x " << h;
    }
  }
}

TEST(CarrierLayout, HugeSizesDoNotOverflow) {
  // 1 GiB of pixels allows W up to about 357 million at H == 4, and products far past 2^31.
  EXPECT_EQ(ComputeMaxMessageLength(357'913'940, 4), MessageLengthCap);
  EXPECT_EQ(ComputeMaxMessageLength(60'000, 6'000), MessageLengthCap);
  EXPECT_EQ(ComputeMaxMessageLength(INT_MAX, INT_MAX), MessageLengthCap);
  EXPECT_EQ(WalkCapacity(INT_MAX, INT_MAX), (std::int64_t{INT_MAX} - 4) * (std::int64_t{INT_MAX} - 3) - 4);
  EXPECT_TRUE(IsPlausibleLength(999'999, 100'000, 100'000));
  EXPECT_TRUE(IsPlausibleLength(999'999, INT_MAX, INT_MAX));
  EXPECT_FALSE(IsPlausibleLength(1'000'002, INT_MAX, INT_MAX));
}

struct LengthCase {
  std::int32_t L;
  int w, h;
  bool accepted;
};

TEST(CarrierLayout, PlausibleLengths) {
  const LengthCase cases[] = {
      {0, 10, 4, true},           {0, 1600, 1200, true},
      {16'777'215, 1600, 1200, false},                 // every header field 3
      {1'000'002, 20'000, 20'000, false},              // over the cap in any size
      {999'999, 20'000, 20'000, true},
      {4, 100, 100, false},       {5, 100, 100, false},  {300'001, 2000, 2000, false},
      {6, 10, 4, true},           {9, 10, 4, false},     // (10 - 2) x (4 - 3) is 8
      {24, 10, 6, true},          {27, 10, 6, false},    // the bound 24 itself
      {306, 20, 20, true},        {309, 20, 20, false},
      {-3, 10, 4, false},
  };
  for (const LengthCase& c : cases)
    EXPECT_EQ(IsPlausibleLength(c.L, c.w, c.h), c.accepted) << c.L << " in " << c.w << " x " << c.h;
}

TEST(CarrierHeader, RoundTripsAndKeepsUpperBits) {
  std::mt19937 rng(7);
  const TBitmap cover = RandomCover(12, 5, rng);
  for (std::int32_t L : {0, 3, 63, 64, 4095, 4096, 262'143, 262'144, 999'999}) {
    TBitmap b = cover;
    WriteLengthHeader(b, L);
    EXPECT_EQ(ReadLengthHeader(b), L);
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < 12; ++x) {
        const std::uint32_t diff = b.GetPixel(x, y) ^ cover.GetPixel(x, y);
        const bool header = y == 2 && x >= 1 && x <= 4;
        EXPECT_EQ(diff & (header ? 0xFCFCFCu : 0xFFFFFFu), 0u) << L << " at (" << x << ", " << y << ")";
      }
    }
  }
}

TEST(CarrierHeader, FieldOrderAndTopBits) {
  TBitmap b = Filled(10, 4, 0x00A0A0A0u);
  // Fields 1, 2, 3 in (1, 2) red, green, blue; all else 0: 1 + 2*4 + 3*16.
  WriteLengthHeader(b, 57);
  EXPECT_EQ(b.GetPixel(1, 2), 0x00A3A2A1u);
  EXPECT_EQ(b.GetPixel(2, 2), 0x00A0A0A0u);
  WriteLengthHeader(b, 3 << 18);  // bits 18-19: the red field of (4, 2)
  EXPECT_EQ(b.GetPixel(4, 2), 0x00A0A0A3u);
  WriteLengthHeader(b, (1 << 24) | 6);  // bits above 23 are not stored
  EXPECT_EQ(ReadLengthHeader(b), 6);

  TBitmap full = Filled(10, 4, 0x00FFFFFFu);
  EXPECT_EQ(ReadLengthHeader(full), 16'777'215);
  EXPECT_FALSE(IsPlausibleLength(ReadLengthHeader(full), 10, 4));
}

TEST(CarrierMarker, WriteSetsBitZeroOnly) {
  TBitmap b = Filled(12, 4, 0x00020202u);
  b.SetPixelAt(2, 1, 0x00030303u);
  b.SetPixelAt(11, 1, 0x00020202u);
  WriteMarker(b, 12);
  for (int x = 1; x <= 10; x += 2) EXPECT_EQ(b.GetPixel(x, 1), 0x00030303u) << x;
  for (int x = 2; x <= 10; x += 2) EXPECT_EQ(b.GetPixel(x, 1), 0x00020202u) << x;
  EXPECT_EQ(b.GetPixel(0, 1), 0x00020202u);
  EXPECT_EQ(b.GetPixel(11, 1), 0x00020202u);
  for (int x = 0; x < 12; ++x) {
    EXPECT_EQ(b.GetPixel(x, 0), 0x00020202u);
    EXPECT_EQ(b.GetPixel(x, 2), 0x00020202u);
  }
  EXPECT_TRUE(HasMarker(b, 12));
}

TEST(CarrierMarker, WriteOnMarkedBitmapChangesNothing) {
  std::mt19937 rng(11);
  TBitmap b = RandomCover(33, 6, rng);
  WriteMarker(b, 33);
  const TBitmap once = b;
  WriteMarker(b, 33);
  EXPECT_TRUE(SameBytes(b, once));
}

TEST(CarrierMarker, RecognitionFollowsEveryColumnAndOnlyThose) {
  std::mt19937 rng(3);
  TBitmap marked = RandomCover(20, 6, rng);
  WriteMarker(marked, 20);
  EXPECT_TRUE(HasMarker(marked, 20));

  // Columns 0 and W - 1, and every other row, do not count.
  TBitmap edges = marked;
  edges.SetPixelAt(0, 1, edges.PixelAt(0, 1) ^ 0x010101u);
  edges.SetPixelAt(19, 1, edges.PixelAt(19, 1) ^ 0x010101u);
  edges.SetPixelAt(5, 0, edges.PixelAt(5, 0) ^ 0x010101u);
  edges.SetPixelAt(5, 2, edges.PixelAt(5, 2) ^ 0x010101u);
  EXPECT_TRUE(HasMarker(edges, 20));

  // One channel's bit 0 off in any column of the row breaks it, also the first and last.
  for (int x = 1; x <= 18; ++x) {
    for (std::uint32_t bit : {0x01u, 0x0100u, 0x010000u}) {
      TBitmap broken = marked;
      broken.SetPixelAt(x, 1, broken.PixelAt(x, 1) ^ bit);
      EXPECT_FALSE(HasMarker(broken, 20)) << "column " << x << " bit " << bit;
    }
  }
  // Bit 1 is not part of the pattern.
  TBitmap bitOne = marked;
  bitOne.SetPixelAt(7, 1, bitOne.PixelAt(7, 1) ^ 0x020202u);
  EXPECT_TRUE(HasMarker(bitOne, 20));

  // The row runs to column W - 2 of the W the caller gives.
  TBitmap narrow = RandomCover(20, 6, rng);
  WriteMarker(narrow, 12);
  EXPECT_TRUE(HasMarker(narrow, 12));
  narrow.SetPixelAt(10, 1, narrow.PixelAt(10, 1) ^ 0x01u);
  EXPECT_FALSE(HasMarker(narrow, 12));
  narrow.SetPixelAt(10, 1, narrow.PixelAt(10, 1) ^ 0x01u);
  narrow.SetPixelAt(11, 1, narrow.PixelAt(11, 1) ^ 0x01u);
  EXPECT_TRUE(HasMarker(narrow, 12));
}

TEST(CarrierText, PadToTriplets) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"a", "a  "},
      {"ab", "ab "},
      {"abc", "abc"},
      {"abcd", "abcd  "},
      {"\r\n", "\r\n "},
      {"x\r\n", "x\r\n"},
      {std::string("\0", 1), std::string("\0  ", 3)},
      {std::string("a\0b\0", 4), std::string("a\0b\0  ", 6)},
      {"\xE9\xFF", "\xE9\xFF "},
  };
  for (const auto& c : cases) EXPECT_EQ(PadToTriplets(c.in), c.out);
}

TEST(CarrierPayload, FieldsOfEachByte) {
  TBitmap b = Filled(12, 5, 0x00808080u);
  EmbedPayload(b, 12, 5, std::string("\xE9\x00\xFF", 3));
  // 0xE9 = 0b11'10'10'01: fields 1, 2, 2, 3 in red; 0x00 all 0 in green; 0xFF all 3 in blue.
  EXPECT_EQ(b.GetPixel(5, 2), 0x00838081u);
  EXPECT_EQ(b.GetPixel(6, 2), 0x00838082u);
  EXPECT_EQ(b.GetPixel(7, 2), 0x00838082u);
  EXPECT_EQ(b.GetPixel(8, 2), 0x00838083u);
  EXPECT_EQ(b.GetPixel(9, 2), 0x00808080u);
  EXPECT_EQ(ExtractPayload(b, 12, 5, 3), std::string("\xE9\x00\xFF", 3));
}

TEST(CarrierPayload, TenByFourUsesTheBottomRow) {
  TBitmap b = Filled(10, 4, 0x00000000u);
  EmbedPayload(b, 10, 4, "\xFF\xFF\xFF");
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 10; ++x) {
      const bool used = (y == 2 && x >= 5 && x <= 7) || (y == 3 && x == 1);
      EXPECT_EQ(b.GetPixel(x, y), used ? 0x00030303u : 0u) << "(" << x << ", " << y << ")";
    }
  }
  EXPECT_EQ(ExtractPayload(b, 10, 4, 3), "\xFF\xFF\xFF");
}

TEST(CarrierPayload, EmptyMessageWritesOnlyMarkerAndHeader) {
  std::mt19937 rng(5);
  const TBitmap cover = RandomCover(16, 8, rng);
  TBitmap b = cover;
  WriteMarker(b, 16);
  WriteLengthHeader(b, 0);
  TBitmap withEmpty = b;
  EmbedPayload(withEmpty, 16, 8, "");
  EXPECT_TRUE(SameBytes(withEmpty, b));
  EXPECT_EQ(ReadLengthHeader(b), 0);
  EXPECT_TRUE(IsPlausibleLength(0, 16, 8));
  EXPECT_EQ(ExtractPayload(b, 16, 8, 0), "");
}

TEST(CarrierPayload, RehidingShorterMessageKeepsOldPayloadBeyondIt) {
  std::mt19937 rng(9);
  const int w = 23, h = 9;
  TBitmap first = RandomCover(w, h, rng);
  const std::string oldText = RandomBytes(60, rng);
  WriteMarker(first, w);
  WriteLengthHeader(first, 60);
  EmbedPayload(first, w, h, oldText);

  TBitmap second = first;
  WriteMarker(second, w);
  WriteLengthHeader(second, 6);
  EmbedPayload(second, w, h, "new 12");

  EXPECT_EQ(ReadLengthHeader(second), 6);
  EXPECT_EQ(ExtractPayload(second, w, h, 6), "new 12");
  // Reading the old length shows the new bytes followed by the old ones.
  EXPECT_EQ(ExtractPayload(second, w, h, 60), "new 12" + oldText.substr(6));
  // Only the header and the first 8 walk pixels (5..12, 2) differ.
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const bool touched = y == 2 && x >= 1 && x <= 12;
      if (!touched) {
        EXPECT_EQ(second.GetPixel(x, y), first.GetPixel(x, y)) << "(" << x << ", " << y << ")";
      }
    }
  }
}

TEST(CarrierPayload, WriteCarrierIsMarkerThenHeaderThenPayload) {
  std::mt19937 rng(13);
  const struct {
    int w, h;
  } sizes[] = {{10, 4}, {10, 5}, {10, 6}, {23, 9}, {64, 7}};
  for (const auto& size : sizes) {
    for (const bool full : {false, true}) {
      SCOPED_TRACE(std::to_string(size.w) + " x " + std::to_string(size.h) + (full ? ", longest message" : ", empty"));
      const std::int32_t length = full ? ComputeMaxMessageLength(size.w, size.h) : 0;
      const std::string message = RandomBytes(static_cast<std::size_t>(length), rng);
      const TBitmap cover = RandomCover(size.w, size.h, rng);
      TBitmap want = cover;
      WriteMarker(want, size.w);
      WriteLengthHeader(want, length);
      EmbedPayload(want, size.w, size.h, message);
      TBitmap got = cover;
      WriteCarrier(got, size.w, size.h, message);
      EXPECT_TRUE(SameBytes(got, want));
      EXPECT_TRUE(HasMarker(got, size.w));
      EXPECT_EQ(ReadLengthHeader(got), length);
      EXPECT_EQ(ExtractPayload(got, size.w, size.h, length), message);
    }
  }
}

}  // namespace
}  // namespace velkast
