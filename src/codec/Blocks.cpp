#include "codec/Blocks.h"

#include <array>
#include <bit>
#include <cstring>

namespace velkast::blocks {
namespace {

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

// The fields of four consecutive bytes, packed into 8 bits (byte n's field at bits 2n,
// 2n + 1). The word is built byte by byte, so any byte order gives the same result; the
// multiplier then moves byte n's field from bit 8n to bit 18 + 2n, and no other partial
// product lands in (or carries into) bits 18-25.
inline std::uint32_t PackFields(const std::uint8_t* p) {
  const std::uint32_t word = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                             std::uint32_t{p[3]} << 24;
  return ((word & 0x03030303u) * 0x00041041u) >> 18 & 0xFFu;
}

// The three message bytes of a block, red byte lowest.
inline std::uint32_t ExtractBlock(const std::uint8_t* p) {
  return kGather[0][PackFields(p)] | kGather[1][PackFields(p + 4)] | kGather[2][PackFields(p + 8)];
}

}  // namespace

void Embed(std::uint8_t* pixels, const std::uint8_t* message, std::size_t count) {
  for (std::size_t n = 0; n < count; ++n, pixels += 12, message += 3) {
    EmbedBlock(pixels, message[0], message[1], message[2]);
  }
}

void Extract(const std::uint8_t* pixels, std::uint8_t* message, std::size_t count) {
  for (std::size_t n = 0; n < count; ++n, pixels += 12, message += 3) {
    const std::uint32_t three = ExtractBlock(pixels);
    message[0] = static_cast<std::uint8_t>(three);
    message[1] = static_cast<std::uint8_t>(three >> 8);
    message[2] = static_cast<std::uint8_t>(three >> 16);
  }
}

}  // namespace velkast::blocks
