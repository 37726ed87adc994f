#include "codec/Carrier.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "codec/Blocks.h"

namespace velkast {

namespace {

struct Rgb {
  std::uint32_t red, green, blue;
};

Rgb Split(std::uint32_t colour) {
  return {colour & 0xFFu, (colour >> 8) & 0xFFu, (colour >> 16) & 0xFFu};
}

std::uint32_t Rebuild(Rgb c) { return c.red + 256u * c.green + 65536u * c.blue; }

std::uint32_t WithField(std::uint32_t channel, std::uint32_t field) { return (channel & ~3u) | (field & 3u); }

// The length header's pixels: row 2, columns 1 to 4. The payload walk starts on the last.
constexpr int kHeaderRow = 2;
constexpr int kHeaderFirstColumn = 1;
constexpr int kHeaderLastColumn = 4;

bool HoldsHeader(const TBitmap& bitmap) { return bitmap.Width() > kHeaderLastColumn && bitmap.Height() > kHeaderRow; }

// The rows the writing operations may change: rows 0 to end - 1 of the bitmap, all of
// it or the picture's top rows. Pixels below are skipped.
struct Rows {
  TBitmap& bitmap;
  int end = 0;

  bool Has(int y) const noexcept { return y >= 0 && y < end; }
  std::uint8_t* ScanLine(int y) noexcept { return bitmap.ScanLine(y); }
  std::uint32_t PixelAt(int x, int y) const noexcept { return bitmap.PixelAt(x, y); }
  void SetPixelAt(int x, int y, std::uint32_t colour) noexcept { bitmap.SetPixelAt(x, y, colour); }
};

Rows Whole(TBitmap& bitmap) { return {bitmap, bitmap.Height()}; }

// W x H is a carrier size and the bitmap really holds that many pixels.
bool Covers(const TBitmap& bitmap, int W, int H) {
  return IsCarrierSize(W, H) && W <= bitmap.Width() && H <= bitmap.Height();
}

template <typename Bitmap>
void EmbedPixel(Bitmap& bitmap, WalkPosition at, int j, std::uint8_t b0, std::uint8_t b1, std::uint8_t b2) {
  Rgb p = Split(bitmap.PixelAt(at.x, at.y));
  p.red = WithField(p.red, static_cast<std::uint32_t>(b0 >> (2 * j)));
  p.green = WithField(p.green, static_cast<std::uint32_t>(b1 >> (2 * j)));
  p.blue = WithField(p.blue, static_cast<std::uint32_t>(b2 >> (2 * j)));
  bitmap.SetPixelAt(at.x, at.y, Rebuild(p));
}

}  // namespace

bool HasMarker(const TBitmap& bitmap, int W) {
  if (W < MinCarrierWidth || W > bitmap.Width() || bitmap.Height() <= 1) return false;
  for (int x = 1; x <= W - 2; ++x) {
    const Rgb c = Split(bitmap.PixelAt(x, 1));
    const std::uint32_t want = static_cast<std::uint32_t>(x) & 1u;
    if ((c.red & 1u) != want || (c.green & 1u) != want || (c.blue & 1u) != want) return false;
  }
  return true;
}

namespace {

// The writing steps take Rows, or ClosestRows for the Closest rule.
template <typename Rows>
void MarkRow(Rows&& rows, int W) {
  if (!rows.Has(1)) return;
  for (int x = 1; x <= W - 2; ++x) {
    Rgb c = Split(rows.PixelAt(x, 1));
    const std::uint32_t bit = static_cast<std::uint32_t>(x) & 1u;
    c.red = (c.red & ~1u) | bit;
    c.green = (c.green & ~1u) | bit;
    c.blue = (c.blue & ~1u) | bit;
    rows.SetPixelAt(x, 1, Rebuild(c));
  }
}

template <typename Rows>
void StoreLength(Rows&& rows, std::int32_t L) {
  if (!rows.Has(kHeaderRow)) return;
  std::uint32_t rest = static_cast<std::uint32_t>(L);
  for (int c = kHeaderFirstColumn; c <= kHeaderLastColumn; ++c) {
    Rgb p = Split(rows.PixelAt(c, kHeaderRow));
    p.red = WithField(p.red, rest);
    p.green = WithField(p.green, rest >> 2);
    p.blue = WithField(p.blue, rest >> 4);
    rest >>= 6;
    rows.SetPixelAt(c, kHeaderRow, Rebuild(p));
  }
}

}  // namespace

void WriteMarker(TBitmap& bitmap, int W) {
  if (Covers(bitmap, W, bitmap.Height())) MarkRow(Whole(bitmap), W);
}

void WriteLengthHeader(TBitmap& bitmap, std::int32_t L) {
  if (HoldsHeader(bitmap)) StoreLength(Whole(bitmap), L);
}

std::int32_t ReadLengthHeader(const TBitmap& bitmap) {
  if (!HoldsHeader(bitmap)) return 0;
  std::int32_t L = 0;
  for (int c = kHeaderFirstColumn; c <= kHeaderLastColumn; ++c) {
    const Rgb p = Split(bitmap.PixelAt(c, kHeaderRow));
    const std::uint32_t v = (p.red & 3u) + 4u * (p.green & 3u) + 16u * (p.blue & 3u);
    L += static_cast<std::int32_t>(v << (6 * (c - kHeaderFirstColumn)));
  }
  return L;
}

bool IsPlausibleLength(std::int32_t L, int W, int H) {
  if (L < 0) return false;  // never read from a header; refused so no caller sizes a buffer by it
  if (L % 3 != 0) return false;
  if (std::int64_t{L} > (std::int64_t{W} - 2) * (std::int64_t{H} - 3)) return false;
  if (L > MessageLengthCap) return false;
  return true;
}

WalkPosition NextPayloadPixel(WalkPosition at, int W, int H) {
  ++at.x;
  if (at.x == W - 2) {
    at.x = 1;
    ++at.y;
    if (at.y == H - 2) at.y = 2;
  }
  return at;
}

std::int64_t WalkCapacity(int W, int H) {
  if (H == 4) return 2 * std::int64_t{W} - 10;
  return (std::int64_t{H} - 4) * (std::int64_t{W} - 3) - 4;
}

namespace {

// Walks the payload pixels of `groups` triplets, as both payload operations do. A run of
// triplets that fits in the rest of the current row goes to run(at, k, n) as contiguous
// 12-byte blocks (Blocks.h) starting after `at`; a triplet that crosses a row end or the
// walk's return goes pixel by pixel to pixel(at, k, j), followed by done(k). A walk that
// stays within `groups` <= MaxMessageLength / 3 only moves down, so it may end once it
// reaches row `stop`.
template <typename Run, typename Pixel, typename Done>
void WalkTriplets(int W, int H, std::size_t groups, Run run, Pixel pixel, Done done, int stop = INT_MAX) {
  WalkPosition at{kHeaderLastColumn, kHeaderRow};
  std::size_t k = 0;
  while (k < groups && at.y < stop) {
    const int room = (W - 3) - at.x;  // walk pixels left in this row after the cursor
    if (room >= 4 && at.y < H) {
      const std::size_t n = std::min(groups - k, static_cast<std::size_t>(room / 4));
      run(at, k, n);
      k += n;
      at.x += 4 * static_cast<int>(n);
      continue;
    }
    for (int j = 0; j < 4; ++j) {
      at = NextPayloadPixel(at, W, H);
      if (at.y >= H) return;
      pixel(at, k, j);
    }
    done(k);
    ++k;
  }
}

// The first byte of the row's pixel after `at`, where a run of blocks starts.
template <typename Bitmap>
auto BlockStart(Bitmap& bitmap, WalkPosition at) {
  return bitmap.ScanLine(at.y) + 3 * static_cast<std::size_t>(at.x + 1);
}

}  // namespace

namespace {

template <typename Rows>
void Embed(Rows&& rows, int W, int H, std::string_view bytes) {
  const auto* in = reinterpret_cast<const std::uint8_t*>(bytes.data());
  WalkTriplets(
      W, H, bytes.size() / 3,
      [&](WalkPosition at, std::size_t k, std::size_t n) {
        if (rows.Has(at.y)) blocks::Embed(BlockStart(rows, at), in + 3 * k, n);
      },
      [&](WalkPosition at, std::size_t k, int j) {
        const std::uint8_t* src = in + 3 * k;
        if (rows.Has(at.y)) EmbedPixel(rows, at, j, src[0], src[1], src[2]);
      },
      [](std::size_t) {}, rows.end);
}

}  // namespace

void EmbedPayload(TBitmap& bitmap, int W, int H, std::string_view bytes) {
  if (Covers(bitmap, W, H)) Embed(Whole(bitmap), W, H, bytes);
}

int CarrierRows(int W, int H, std::int32_t L) {
  // Row 2 holds the walk's pixels after the header, columns 5 to W - 3; each row below
  // holds columns 1 to W - 3. Where H >= 5 the walk stays within rows 2 to H - 3.
  const std::int64_t pixels = 4 * (std::int64_t{std::max(L, 0)} / 3);
  const std::int64_t inHeaderRow = std::int64_t{W} - 7;
  std::int64_t last = kHeaderRow;
  if (pixels > inHeaderRow) last += (pixels - inHeaderRow + W - 4) / (std::int64_t{W} - 3);
  last = std::min<std::int64_t>(last, H >= 5 ? H - 3 : H - 1);
  return static_cast<int>(std::max<std::int64_t>(last, kHeaderRow) + 1);
}

std::string ExtractPayload(const TBitmap& bitmap, int W, int H, std::int32_t L) {
  std::string result(static_cast<std::size_t>(std::max(L, 0)), '\0');  // NUL bytes where nothing is read
  ExtractPayload(bitmap, W, H, L, reinterpret_cast<std::uint8_t*>(result.data()));
  return result;
}

void ExtractPayload(const TBitmap& bitmap, int W, int H, std::int32_t L, std::uint8_t* out) {
  const std::size_t size = static_cast<std::size_t>(std::max(L, 0));
  std::fill(out, out + size, std::uint8_t{0});
  if (!IsCarrierSize(W, H) || W > bitmap.Width() || CarrierRows(W, H, L) > bitmap.Height()) return;
  std::uint32_t a0 = 0, a1 = 0, a2 = 0;  // the triplet being read pixel by pixel
  WalkTriplets(
      W, H, size / 3,
      [&](WalkPosition at, std::size_t k, std::size_t n) { blocks::Extract(BlockStart(bitmap, at), out + 3 * k, n); },
      [&](WalkPosition at, std::size_t, int j) {
        const Rgb c = Split(bitmap.PixelAt(at.x, at.y));
        a0 += (c.red & 3u) << (2 * j);
        a1 += (c.green & 3u) << (2 * j);
        a2 += (c.blue & 3u) << (2 * j);
      },
      [&](std::size_t k) {
        out[3 * k] = static_cast<std::uint8_t>(a0);
        out[3 * k + 1] = static_cast<std::uint8_t>(a1);
        out[3 * k + 2] = static_cast<std::uint8_t>(a2);
        a0 = a1 = a2 = 0;
      });
}

std::string PadToTriplets(std::string text) {
  // The whole text counts, NUL bytes included, so a NUL cannot stop the padding.
  text.append((3 - text.size() % 3) % 3, ' ');
  return text;
}

namespace {

// Moves each value of the row `out` that the carrier wrote to the value the Closest rule
// picks among those with its low bits: `step` is 4 for a two-bit field, 2 for the marker's
// bit 0. `cover` is the row as it was before, `above` and `below` the cover's rows next to
// it, `y` its row number. A value the carrier did not change equals its cover value and stays. Only columns
// 1 to W - 2 are looked at, the only ones a carrier writes. Plain arithmetic on every
// value, so that the compiler can do many at a time.
__attribute__((target_clones("avx2", "default"))) void MoveToClosest(std::uint8_t* out, const std::uint8_t* cover, const std::uint8_t* above, const std::uint8_t* below,
                   int W, int step, int y) {
  // 16-bit lanes: 4 c and the prediction stay within -1020 .. 2040.
  using Lane = std::int16_t;
  const auto half = static_cast<Lane>(step / 2);
  const auto move = static_cast<Lane>(step);
  const int end = 3 * (W - 1);
  // No branches: & and | of 0 or 1, not && and ||.
  const auto is = [](bool b) { return static_cast<Lane>(b); };
#pragma omp simd
  for (int i = 3; i < end; ++i) {
    const Lane c = cover[i];
    const Lane r = out[i];
    const auto d = static_cast<Lane>(c - r);  // within -(step - 1) .. step - 1
    const auto p4 = static_cast<Lane>(PredictTimesFour(above, cover, below, static_cast<std::size_t>(i)));
    const auto c4 = static_cast<Lane>(4 * c);
    // Where the prediction is the cover's value itself (as all over a flat area), the
    // larger of the two at every other place, the smaller at the rest.
    const auto larger = static_cast<Lane>((i + y) & 1);
    const auto even = is(p4 == c4);
    const auto up = static_cast<Lane>(
        (is(d > half) | (is(d == half) & (is(p4 > c4) | (even & larger)))) & is(r + move <= 255));
    const auto down = static_cast<Lane>(
        (is(d < -half) | (is(d == -half) & (is(p4 < c4) | (even & (1 - larger))))) & is(r >= move));
    out[i] = static_cast<std::uint8_t>(r + move * (up - down));
  }
}

// Rows written by the Closest rule. The rule looks at the cover as it was, so each row is
// kept as the writing first reaches it, and once the writing has moved on to the next row
// (it only moves down), the row is moved to its closest values while the cover's rows
// above and below it are still kept: three rows at a time, whatever the carrier's size.
// Rows 1 to `changed` - 1 are the ones the carrier writes.
class ClosestRows {
 public:
  ClosestRows(Rows rows, int W, int changed)
      : end(rows.end), rows_(rows), W_(W), changed_(changed), width_(3 * static_cast<std::size_t>(W)) {
    kept_.Allocate(W, 3, TPixelFormat::pf24bit);
  }

  const int end;
  bool Has(int y) const noexcept { return rows_.Has(y); }
  std::uint8_t* ScanLine(int y) {
    Reach(y);
    return rows_.ScanLine(y);
  }
  std::uint32_t PixelAt(int x, int y) {
    Reach(y);
    return rows_.PixelAt(x, y);
  }
  void SetPixelAt(int x, int y, std::uint32_t colour) {
    Reach(y);
    rows_.SetPixelAt(x, y, colour);
  }
  // After the last write: the rows not yet moved are, the row below them kept first.
  void Finish() {
    Reach(std::min(changed_, end - 1));
    if (moved_ < changed_) Move(moved_, Kept(moved_));  // the bottom row, with no row below
  }

 private:
  std::uint8_t* Kept(int y) { return kept_.ScanLine(y % 3); }
  void Move(int y, const std::uint8_t* below) {
    MoveToClosest(rows_.ScanLine(y), Kept(y), Kept(y - 1), below, W_, y == 1 ? 2 : 4, y);
    moved_ = y + 1;
  }
  // Row y is about to be written, or all above it are done: keeps the rows up to it and
  // moves each row above it that has its row below kept.
  void Reach(int y) {
    for (; kept_rows_ <= y; ++kept_rows_) {
      std::memcpy(Kept(kept_rows_), rows_.ScanLine(kept_rows_), width_);
      const int above = kept_rows_ - 1;
      if (above >= 1 && above < changed_) Move(above, Kept(kept_rows_));
    }
  }

  Rows rows_;
  int W_;
  int changed_;
  std::size_t width_;
  TBitmap kept_;        // rows y - 2 to y as they were, row r in row r mod 3
  int kept_rows_ = 0;   // rows 0 to kept_rows_ - 1 were kept
  int moved_ = 1;       // rows 1 to moved_ - 1 were moved
};

}  // namespace

int NeighbourRows(int W, int H, std::size_t bytes) {
  const auto L = static_cast<std::int32_t>(std::min<std::size_t>(bytes, MessageLengthCap));
  return std::min(H, CarrierRows(W, H, L) + 1);
}

void WriteCarrier(TBitmap& bitmap, int W, int H, std::string_view bytes, WriteRule rule) {
  const int end = std::min(bitmap.Height(), H);
  const int needed = NeighbourRows(W, H, bytes.size());
  if (!IsCarrierSize(W, H) || W > bitmap.Width() || end < needed) return;
  const auto L = static_cast<std::int32_t>(bytes.size());
  Rows rows{bitmap, end};
  if (rule != WriteRule::Closest) {
    MarkRow(rows, W);
    StoreLength(rows, L);
    Embed(rows, W, H, bytes);
    return;
  }
  ClosestRows closest(rows, W, CarrierRows(W, H, L));
  MarkRow(closest, W);
  StoreLength(closest, L);
  Embed(closest, W, H, bytes);
  closest.Finish();
}

// The smaller of two bounds: one from the bitmap's area, which is the smaller where H is 4,
// and the triplets that fit in the walk without revisiting a pixel or leaving the bitmap.
std::int32_t ComputeMaxMessageLength(int W, int H) {
  const std::int64_t area = 3 * ((std::int64_t{H} - 3) * (std::int64_t{W} - 2) / 4) - 3;
  const std::int64_t walk = 3 * (WalkCapacity(W, H) / 4);
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::min(area, walk), 0, MessageLengthCap));
}

}  // namespace velkast
