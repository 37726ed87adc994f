#include "codec/Carrier.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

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

// The bitmap really holds the W x H pixels the caller names.
bool Covers(const TBitmap& bitmap, int W, int H) {
  return W >= MinCarrierWidth && H >= MinCarrierHeight && W <= bitmap.Width() && H <= bitmap.Height();
}

// A triplet whose four pixels lie in one row occupies 12 contiguous bytes: pixel j holds
// blue, green, red at offsets 3j, 3j + 1, 3j + 2, so message byte i (0 red, 1 green, 2 blue)
// puts its field j at offset 3j + 2 - i.
constexpr int BlockOffset(int i, int j) { return 3 * j + 2 - i; }

// For each message byte position and value, its four fields placed at their offsets:
// the first 8 bytes of the block in lo, the last 4 in hi. Built through byte arrays, so
// the tables fit the machine's byte order.
struct SpreadTables {
  std::array<std::array<std::uint64_t, 256>, 3> lo{};
  std::array<std::array<std::uint32_t, 256>, 3> hi{};
};

constexpr SpreadTables MakeSpreadTables() {
  SpreadTables t;
  for (int i = 0; i < 3; ++i) {
    for (int v = 0; v < 256; ++v) {
      std::array<std::uint8_t, 12> block{};
      for (int j = 0; j < 4; ++j) block[BlockOffset(i, j)] = static_cast<std::uint8_t>((v >> (2 * j)) & 3);
      std::array<std::uint8_t, 8> lo{};
      std::array<std::uint8_t, 4> hi{};
      for (int n = 0; n < 8; ++n) lo[n] = block[n];
      for (int n = 0; n < 4; ++n) hi[n] = block[8 + n];
      t.lo[i][v] = std::bit_cast<std::uint64_t>(lo);
      t.hi[i][v] = std::bit_cast<std::uint32_t>(hi);
    }
  }
  return t;
}

constexpr SpreadTables kSpread = MakeSpreadTables();

// Reading: the fields of four consecutive block bytes are first packed into one byte
// (field of byte n at bits 2n, 2n + 1); kGather[w][packed] then holds those fields moved
// to their places in the three message bytes, red byte lowest.
using GatherTables = std::array<std::array<std::uint32_t, 256>, 3>;

constexpr GatherTables MakeGatherTables() {
  GatherTables t{};
  for (int w = 0; w < 3; ++w) {
    for (int v = 0; v < 256; ++v) {
      std::uint32_t out = 0;
      for (int n = 0; n < 4; ++n) {
        const int offset = 4 * w + n;
        const int j = offset / 3;
        const int i = 2 - offset % 3;
        const auto field = static_cast<std::uint32_t>((v >> (2 * n)) & 3);
        out |= field << (8 * i + 2 * j);
      }
      t[w][v] = out;
    }
  }
  return t;
}

constexpr GatherTables kGather = MakeGatherTables();

constexpr std::uint64_t kKeepLo = 0xFCFCFCFCFCFCFCFCull;
constexpr std::uint32_t kKeepHi = 0xFCFCFCFCu;

inline void EmbedBlock(std::uint8_t* p, std::uint8_t b0, std::uint8_t b1, std::uint8_t b2) {
  std::uint64_t lo;
  std::uint32_t hi;
  std::memcpy(&lo, p, 8);
  std::memcpy(&hi, p + 8, 4);
  lo = (lo & kKeepLo) | kSpread.lo[0][b0] | kSpread.lo[1][b1] | kSpread.lo[2][b2];
  hi = (hi & kKeepHi) | kSpread.hi[0][b0] | kSpread.hi[1][b1] | kSpread.hi[2][b2];
  std::memcpy(p, &lo, 8);
  std::memcpy(p + 8, &hi, 4);
}

// The fields of the four bytes of a little-endian word, packed into 8 bits. The
// multiplier moves byte n's field from bit 8n to bit 18 + 2n; no other partial product
// lands in (or carries into) bits 18-25.
inline std::uint32_t PackFields(std::uint32_t word) {
  return ((word & 0x03030303u) * 0x00041041u) >> 18 & 0xFFu;
}

// The three message bytes of a block, red byte lowest.
inline std::uint32_t ExtractBlock(const std::uint8_t* p) {
  std::uint32_t w0, w1, w2;
  std::memcpy(&w0, p, 4);
  std::memcpy(&w1, p + 4, 4);
  std::memcpy(&w2, p + 8, 4);
  return kGather[0][PackFields(w0)] | kGather[1][PackFields(w1)] | kGather[2][PackFields(w2)];
}

constexpr bool kFastBlocks = std::endian::native == std::endian::little;

void EmbedPixel(TBitmap& bitmap, WalkPosition at, int j, std::uint8_t b0, std::uint8_t b1, std::uint8_t b2) {
  Rgb p = Split(bitmap.PixelAt(at.x, at.y));
  p.red = WithField(p.red, static_cast<std::uint32_t>(b0 >> (2 * j)));
  p.green = WithField(p.green, static_cast<std::uint32_t>(b1 >> (2 * j)));
  p.blue = WithField(p.blue, static_cast<std::uint32_t>(b2 >> (2 * j)));
  bitmap.SetPixelAt(at.x, at.y, Rebuild(p));
}

}  // namespace

bool HasMarker(const TBitmap& bitmap, int W) {
  if (W < MinCarrierWidth || W > bitmap.Width() || bitmap.Height() < 2) return false;
  for (int x = 1; x <= W - 2; ++x) {
    const Rgb c = Split(bitmap.PixelAt(x, 1));
    const std::uint32_t want = static_cast<std::uint32_t>(x) & 1u;
    if ((c.red & 1u) != want || (c.green & 1u) != want || (c.blue & 1u) != want) return false;
  }
  return true;
}

void WriteMarker(TBitmap& bitmap, int W) {
  if (W < MinCarrierWidth || W > bitmap.Width() || bitmap.Height() < 2) return;
  for (int x = 1; x <= W - 2; ++x) {
    Rgb c = Split(bitmap.PixelAt(x, 1));
    const std::uint32_t bit = static_cast<std::uint32_t>(x) & 1u;
    c.red = (c.red & ~1u) | bit;
    c.green = (c.green & ~1u) | bit;
    c.blue = (c.blue & ~1u) | bit;
    bitmap.SetPixelAt(x, 1, Rebuild(c));
  }
}

void WriteLengthHeader(TBitmap& bitmap, std::int32_t L) {
  if (bitmap.Width() < 5 || bitmap.Height() < 3) return;
  std::uint32_t rest = static_cast<std::uint32_t>(L);
  for (int c = 1; c <= 4; ++c) {
    Rgb p = Split(bitmap.PixelAt(c, 2));
    p.red = WithField(p.red, rest);
    p.green = WithField(p.green, rest >> 2);
    p.blue = WithField(p.blue, rest >> 4);
    rest >>= 6;
    bitmap.SetPixelAt(c, 2, Rebuild(p));
  }
}

std::int32_t ReadLengthHeader(const TBitmap& bitmap) {
  if (bitmap.Width() < 5 || bitmap.Height() < 3) return 0;
  std::int32_t L = 0;
  for (int c = 1; c <= 4; ++c) {
    const Rgb p = Split(bitmap.PixelAt(c, 2));
    const std::uint32_t v = (p.red & 3u) + 4u * (p.green & 3u) + 16u * (p.blue & 3u);
    L += static_cast<std::int32_t>(v << (6 * (c - 1)));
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

// Both payload operations walk the rows directly: a run of triplets that fits in the rest
// of the current row is handled as contiguous blocks, and a triplet that crosses a row end
// or the walk's return goes pixel by pixel through NextPayloadPixel.
void EmbedPayload(TBitmap& bitmap, int W, int H, std::string_view bytes) {
  if (!Covers(bitmap, W, H)) return;
  const auto* in = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::size_t groups = bytes.size() / 3;
  WalkPosition at{4, 2};
  std::size_t k = 0;
  while (k < groups) {
    const int room = (W - 3) - at.x;  // walk pixels left in this row after the cursor
    if (kFastBlocks && room >= 4 && at.y < H) {
      const std::size_t run = std::min(groups - k, static_cast<std::size_t>(room / 4));
      std::uint8_t* p = bitmap.ScanLine(at.y) + 3 * static_cast<std::size_t>(at.x + 1);
      const std::uint8_t* src = in + 3 * k;
      for (std::size_t n = 0; n < run; ++n, p += 12, src += 3) EmbedBlock(p, src[0], src[1], src[2]);
      k += run;
      at.x += 4 * static_cast<int>(run);
      continue;
    }
    const std::uint8_t* src = in + 3 * k;
    for (int j = 0; j < 4; ++j) {
      at = NextPayloadPixel(at, W, H);
      if (at.y >= H) return;
      EmbedPixel(bitmap, at, j, src[0], src[1], src[2]);
    }
    ++k;
  }
}

std::string ExtractPayload(const TBitmap& bitmap, int W, int H, std::int32_t L) {
  const std::size_t size = static_cast<std::size_t>(std::max(L, 0));
  // One spare byte lets every triplet be stored as a 4-byte word.
  std::string result(size + 1, '\0');
  auto* out = reinterpret_cast<std::uint8_t*>(result.data());
  if (Covers(bitmap, W, H)) {
    const std::size_t groups = size / 3;
    WalkPosition at{4, 2};
    std::size_t k = 0;
    while (k < groups) {
      const int room = (W - 3) - at.x;
      if (kFastBlocks && room >= 4 && at.y < H) {
        const std::size_t run = std::min(groups - k, static_cast<std::size_t>(room / 4));
        const std::uint8_t* p = bitmap.ScanLine(at.y) + 3 * static_cast<std::size_t>(at.x + 1);
        std::uint8_t* dst = out + 3 * k;
        for (std::size_t n = 0; n < run; ++n, p += 12, dst += 3) {
          const std::uint32_t three = ExtractBlock(p);
          std::memcpy(dst, &three, 4);
        }
        k += run;
        at.x += 4 * static_cast<int>(run);
        continue;
      }
      std::uint32_t a0 = 0, a1 = 0, a2 = 0;
      for (int j = 0; j < 4; ++j) {
        at = NextPayloadPixel(at, W, H);
        if (at.y >= H) break;
        const Rgb c = Split(bitmap.PixelAt(at.x, at.y));
        a0 += (c.red & 3u) << (2 * j);
        a1 += (c.green & 3u) << (2 * j);
        a2 += (c.blue & 3u) << (2 * j);
      }
      if (at.y >= H) break;
      out[3 * k] = static_cast<std::uint8_t>(a0);
      out[3 * k + 1] = static_cast<std::uint8_t>(a1);
      out[3 * k + 2] = static_cast<std::uint8_t>(a2);
      ++k;
    }
  }
  result.resize(size);
  return result;
}

std::string PadToTriplets(std::string_view text) {
  // The whole text counts, NUL bytes included, so a NUL cannot stop the padding.
  std::string padded(text);
  while (padded.size() % 3 != 0) padded.push_back(' ');
  return padded;
}

std::int32_t ComputeMaxMessageLength(int W, int H) {
  std::int64_t m;
  if (H == 4) {
    m = 3 * ((std::int64_t{W} - 2) / 4) - 3;
  } else {
    m = 3 * (((std::int64_t{H} - 4) * (std::int64_t{W} - 3) - 4) / 4);
  }
  m = std::clamp<std::int64_t>(m, 0, MessageLengthCap);
  return static_cast<std::int32_t>(m);
}

}  // namespace velkast
