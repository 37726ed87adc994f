#include "codec/Blocks.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VELKAST_X86_VECTOR 1
#include <immintrin.h>
#endif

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

#ifdef VELKAST_X86_VECTOR

// Four blocks (48 pixel bytes, three vectors) hold twelve message bytes. Pixel byte n of
// the group belongs to block t = n / 12 and, with r = n % 12, holds field j = r / 3 of
// message byte 3t + 2 - r % 3.
struct VectorTables {
  alignas(16) std::uint8_t source[3][16];  // per pixel vector: its message byte
  alignas(16) std::uint8_t field[3][16];   // per pixel vector: 3 << 2j
  // Reading: message bytes 4d .. 4d + 3 gathered field by field, lane 4m + j holding field
  // j of message byte 4d + m; from[d][v] picks those lanes out of pixel vector v (0x80: none).
  alignas(16) std::uint8_t from[3][3][16];
};

constexpr VectorTables MakeVectorTables() {
  VectorTables t{};
  for (int n = 0; n < 48; ++n) {
    const int r = n % 12;
    t.source[n / 16][n % 16] = static_cast<std::uint8_t>(3 * (n / 12) + 2 - r % 3);
    t.field[n / 16][n % 16] = static_cast<std::uint8_t>(3 << (2 * (r / 3)));
  }
  for (int d = 0; d < 3; ++d)
    for (int v = 0; v < 3; ++v)
      for (int lane = 0; lane < 16; ++lane) t.from[d][v][lane] = 0x80;
  for (int m = 0; m < 12; ++m) {
    const int block = m / 3;
    const int i = m % 3;
    for (int j = 0; j < 4; ++j) {
      const int n = 12 * block + BlockOffset(i, j);
      t.from[m / 4][n / 16][4 * (m % 4) + j] = static_cast<std::uint8_t>(n % 16);
    }
  }
  return t;
}

constexpr VectorTables kVector = MakeVectorTables();

// AVX2 writing: eight blocks, 96 pixel bytes in three 32-byte vectors. Shuffles stay
// within 16-byte halves, so both halves of vector v read the same 16 message bytes, from
// kWindow[v]: a window that holds all the bytes they need and reads nothing past the 24.
constexpr int kWindow[3] = {0, 6, 8};

struct WideTables {
  alignas(32) std::uint8_t source[3][32];
  alignas(32) std::uint8_t field[3][32];
};

constexpr WideTables MakeWideTables() {
  WideTables t{};
  for (int n = 0; n < 96; ++n) {
    const int r = n % 12;
    const int v = n / 32;
    t.source[v][n % 32] = static_cast<std::uint8_t>(3 * (n / 12) + 2 - r % 3 - kWindow[v]);
    t.field[v][n % 32] = static_cast<std::uint8_t>(3 << (2 * (r / 3)));
  }
  return t;
}

constexpr WideTables kWide = MakeWideTables();
static_assert([] {
  for (const auto& vector : kWide.source)
    for (std::uint8_t index : vector)
      if (index > 15) return false;
  return true;
}());

__attribute__((target("ssse3"))) inline __m128i Load(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Twelve bytes, exactly: 8 and then 4.
__attribute__((target("ssse3"))) inline __m128i Load12(const std::uint8_t* p) {
  std::uint32_t last;
  std::memcpy(&last, p + 8, 4);
  return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                            _mm_cvtsi32_si128(static_cast<int>(last)));
}

__attribute__((target("ssse3"))) inline void Store12(std::uint8_t* p, __m128i v) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
  const auto last = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(v, 8)));
  std::memcpy(p + 8, &last, 4);
}

#endif  // VELKAST_X86_VECTOR

}  // namespace

void EmbedPortable(std::uint8_t* pixels, const std::uint8_t* message, std::size_t count) {
  for (std::size_t n = 0; n < count; ++n, pixels += 12, message += 3) EmbedBlock(pixels, message[0], message[1], message[2]);
}

void ExtractPortable(const std::uint8_t* pixels, std::uint8_t* message, std::size_t count) {
  for (std::size_t n = 0; n < count; ++n, pixels += 12, message += 3) {
    const std::uint32_t three = ExtractBlock(pixels);
    message[0] = static_cast<std::uint8_t>(three);
    message[1] = static_cast<std::uint8_t>(three >> 8);
    message[2] = static_cast<std::uint8_t>(three >> 16);
  }
}

#ifdef VELKAST_X86_VECTOR

bool Ssse3Available() noexcept { return __builtin_cpu_supports("ssse3"); }
bool Avx2Available() noexcept { return __builtin_cpu_supports("avx2"); }

// Each pixel vector takes its message bytes by a shuffle and keeps field j of each as
// f = byte AND (3 << 2j). Folding the upper nibble onto the lower, (f | f >> 4) AND 15,
// leaves 0-3 for j = 0 and 2, and 0, 4, 8 or 12 for j = 1 and 3, which a table shuffle
// maps to the field value.
__attribute__((target("ssse3"))) void EmbedSsse3(std::uint8_t* pixels, const std::uint8_t* message,
                                                  std::size_t count) {
  const __m128i low = _mm_set1_epi8(0x0F);
  const __m128i keep = _mm_set1_epi8(static_cast<char>(0xFC));
  const __m128i fieldValue = _mm_setr_epi8(0, 1, 2, 3, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0);
  __m128i source[3], field[3];
  for (int v = 0; v < 3; ++v) {
    source[v] = Load(kVector.source[v]);
    field[v] = Load(kVector.field[v]);
  }
  for (; count >= 4; count -= 4, pixels += 48, message += 12) {
    const __m128i bytes = Load12(message);
    for (int v = 0; v < 3; ++v) {
      const __m128i f = _mm_and_si128(_mm_shuffle_epi8(bytes, source[v]), field[v]);
      const __m128i x = _mm_and_si128(_mm_or_si128(f, _mm_srli_epi16(f, 4)), low);
      const __m128i fields = _mm_shuffle_epi8(fieldValue, x);
      std::uint8_t* p = pixels + 16 * v;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_or_si128(_mm_and_si128(Load(p), keep), fields));
    }
  }
  EmbedPortable(pixels, message, count);
}

// The fields of the three pixel vectors are shuffled into three vectors of four message
// bytes each, four fields to a byte, lowest first; a multiply-add by 1, 4, 16, 64 and one
// by 1, 1 sums each byte's fields into a 32-bit lane, and two packs make the 12 bytes.
__attribute__((target("ssse3"))) void ExtractSsse3(const std::uint8_t* pixels, std::uint8_t* message,
                                                    std::size_t count) {
  const __m128i three = _mm_set1_epi8(3);
  const __m128i weights = _mm_setr_epi8(1, 4, 16, 64, 1, 4, 16, 64, 1, 4, 16, 64, 1, 4, 16, 64);
  const __m128i ones = _mm_set1_epi16(1);
  __m128i from[3][3];
  for (int d = 0; d < 3; ++d)
    for (int v = 0; v < 3; ++v) from[d][v] = Load(kVector.from[d][v]);
  for (; count >= 4; count -= 4, pixels += 48, message += 12) {
    const __m128i a = _mm_and_si128(Load(pixels), three);
    const __m128i b = _mm_and_si128(Load(pixels + 16), three);
    const __m128i c = _mm_and_si128(Load(pixels + 32), three);
    // Bytes 0-3 come from a and b, 4-7 from all three, 8-11 from b and c.
    const __m128i d0 = _mm_or_si128(_mm_shuffle_epi8(a, from[0][0]), _mm_shuffle_epi8(b, from[0][1]));
    const __m128i d1 = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, from[1][0]), _mm_shuffle_epi8(b, from[1][1])),
                                    _mm_shuffle_epi8(c, from[1][2]));
    const __m128i d2 = _mm_or_si128(_mm_shuffle_epi8(b, from[2][1]), _mm_shuffle_epi8(c, from[2][2]));
    const __m128i s0 = _mm_madd_epi16(_mm_maddubs_epi16(d0, weights), ones);
    const __m128i s1 = _mm_madd_epi16(_mm_maddubs_epi16(d1, weights), ones);
    const __m128i s2 = _mm_madd_epi16(_mm_maddubs_epi16(d2, weights), ones);
    const __m128i words = _mm_packs_epi32(s0, s1);
    Store12(message, _mm_packus_epi16(words, _mm_packs_epi32(s2, s2)));
  }
  ExtractPortable(pixels, message, count);
}

// Reading with AVX2, each 16-byte half runs the SSSE3 steps on its own group of four
// blocks: the lower half on blocks 0-3, the upper on blocks 4-7.
__attribute__((target("avx2"))) inline __m256i LoadHalves(const std::uint8_t* lower, const std::uint8_t* upper) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(Load(lower)), Load(upper), 1);
}

__attribute__((target("avx2"))) inline __m256i Both(const std::uint8_t* table) {
  return _mm256_broadcastsi128_si256(Load(table));
}

__attribute__((target("avx2"))) void EmbedAvx2(std::uint8_t* pixels, const std::uint8_t* message,
                                                std::size_t count) {
  const __m256i low = _mm256_set1_epi8(0x0F);
  const __m256i keep = _mm256_set1_epi8(static_cast<char>(0xFC));
  const __m256i fieldValue = _mm256_setr_epi8(0, 1, 2, 3, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0,  //
                                              0, 1, 2, 3, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0);
  __m256i source[3], field[3];
  for (int v = 0; v < 3; ++v) {
    source[v] = _mm256_load_si256(reinterpret_cast<const __m256i*>(kWide.source[v]));
    field[v] = _mm256_load_si256(reinterpret_cast<const __m256i*>(kWide.field[v]));
  }
  for (; count >= 8; count -= 8, pixels += 96, message += 24) {
#pragma GCC unroll 3
    for (int v = 0; v < 3; ++v) {
      const __m256i bytes = _mm256_broadcastsi128_si256(Load(message + kWindow[v]));
      const __m256i f = _mm256_and_si256(_mm256_shuffle_epi8(bytes, source[v]), field[v]);
      const __m256i x = _mm256_and_si256(_mm256_or_si256(f, _mm256_srli_epi16(f, 4)), low);
      const __m256i fields = _mm256_shuffle_epi8(fieldValue, x);
      auto* p = reinterpret_cast<__m256i*>(pixels + 32 * v);
      _mm256_storeu_si256(p, _mm256_or_si256(_mm256_and_si256(_mm256_loadu_si256(p), keep), fields));
    }
  }
  // The SSSE3 code is not VEX-encoded: clear the upper halves before it runs.
  _mm256_zeroupper();
  EmbedSsse3(pixels, message, count);
}

__attribute__((target("avx2"))) void ExtractAvx2(const std::uint8_t* pixels, std::uint8_t* message,
                                                  std::size_t count) {
  const __m256i three = _mm256_set1_epi8(3);
  const __m256i weights = _mm256_broadcastsi128_si256(
      _mm_setr_epi8(1, 4, 16, 64, 1, 4, 16, 64, 1, 4, 16, 64, 1, 4, 16, 64));
  const __m256i ones = _mm256_set1_epi16(1);
  __m256i from[3][3];
  for (int d = 0; d < 3; ++d)
    for (int v = 0; v < 3; ++v) from[d][v] = Both(kVector.from[d][v]);
  for (; count >= 8; count -= 8, pixels += 96, message += 24) {
    const __m256i a = _mm256_and_si256(LoadHalves(pixels, pixels + 48), three);
    const __m256i b = _mm256_and_si256(LoadHalves(pixels + 16, pixels + 64), three);
    const __m256i c = _mm256_and_si256(LoadHalves(pixels + 32, pixels + 80), three);
    const __m256i d0 = _mm256_or_si256(_mm256_shuffle_epi8(a, from[0][0]), _mm256_shuffle_epi8(b, from[0][1]));
    const __m256i d1 = _mm256_or_si256(
        _mm256_or_si256(_mm256_shuffle_epi8(a, from[1][0]), _mm256_shuffle_epi8(b, from[1][1])),
        _mm256_shuffle_epi8(c, from[1][2]));
    const __m256i d2 = _mm256_or_si256(_mm256_shuffle_epi8(b, from[2][1]), _mm256_shuffle_epi8(c, from[2][2]));
    const __m256i s0 = _mm256_madd_epi16(_mm256_maddubs_epi16(d0, weights), ones);
    const __m256i s1 = _mm256_madd_epi16(_mm256_maddubs_epi16(d1, weights), ones);
    const __m256i s2 = _mm256_madd_epi16(_mm256_maddubs_epi16(d2, weights), ones);
    const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(s0, s1), _mm256_packs_epi32(s2, s2));
    Store12(message, _mm256_castsi256_si128(bytes));
    Store12(message + 12, _mm256_extracti128_si256(bytes, 1));
  }
  _mm256_zeroupper();
  ExtractSsse3(pixels, message, count);
}

EmbedFunction Embedder() noexcept {
  static const EmbedFunction chosen = Avx2Available() ? EmbedAvx2 : Ssse3Available() ? EmbedSsse3 : EmbedPortable;
  return chosen;
}

ExtractFunction Extractor() noexcept {
  static const ExtractFunction chosen =
      Avx2Available() ? ExtractAvx2 : Ssse3Available() ? ExtractSsse3 : ExtractPortable;
  return chosen;
}

#else

bool Ssse3Available() noexcept { return false; }
bool Avx2Available() noexcept { return false; }
void EmbedSsse3(std::uint8_t* pixels, const std::uint8_t* message, std::size_t count) {
  EmbedPortable(pixels, message, count);
}
void ExtractSsse3(const std::uint8_t* pixels, std::uint8_t* message, std::size_t count) {
  ExtractPortable(pixels, message, count);
}
void EmbedAvx2(std::uint8_t* pixels, const std::uint8_t* message, std::size_t count) {
  EmbedPortable(pixels, message, count);
}
void ExtractAvx2(const std::uint8_t* pixels, std::uint8_t* message, std::size_t count) {
  ExtractPortable(pixels, message, count);
}
EmbedFunction Embedder() noexcept { return EmbedPortable; }
ExtractFunction Extractor() noexcept { return ExtractPortable; }

#endif  // VELKAST_X86_VECTOR

}  // namespace velkast::blocks
