#include "platform/bitmap/BmpReader.h"

#include <sys/stat.h>
#include <sys/uio.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstring>
#include <limits>
#include <new>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/file/File.h"

namespace velkast {
namespace {

constexpr std::uint64_t kUnknownLength = std::numeric_limits<std::uint64_t>::max();
// Every header, mask and palette byte lies within this many bytes of the file's start.
constexpr std::size_t kLongestHeaders = 14 + 124 + 16 + 256 * 4;
// No picture is larger, whatever the options say, so the sizes below cannot overflow.
constexpr std::uint64_t kLargestPicture = std::uint64_t{1} << 62;

[[noreturn]] void Fail(const std::string& message) { throw EBitmapError(message); }

std::uint32_t Le16(const std::uint8_t* p) { return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8); }
std::uint32_t Le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}

enum Compression : std::uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6 };

// The file header, at the start of the file:
//   offset  size  field
//        0     2  "BM"
//        2     4  file size (a hint, ignored)
//        6     4  reserved
//       10     4  offset of the pixel data from the start of the file
//       14        the information header
enum FileField : std::size_t { kFileDataOffset = 10, kFileHeaderSize = 14 };

std::uint64_t ParseFileHeader(const std::uint8_t* data, std::size_t available) {
  if (available < kFileHeaderSize || !StartsLikeBmp(data, available)) Fail("the file is not a bitmap file");
  if (available < kFileHeaderSize + 4) Fail("the bitmap's header is truncated");
  return Le32(data + kFileDataOffset);
}

// The information header comes in two layouts, told apart by its size, its first field.
//
// OS/2 1.x core header, 12 bytes:
//   offset  size  field
//        0     4  header size: 12
//        4     2  width
//        6     2  height
//        8     2  planes: 1
//       10     2  bits per pixel
//
// Windows header of 40 bytes and its extensions of 52 (V2), 56 (V3), 108 (V4) and 124
// (V5) bytes; OS/2 2.x headers of 16 to 64 bytes have the same fields and may end after
// any of them:
//   offset  size  field
//        0     4  header size
//        4     4  width, signed
//        8     4  height, signed; negative when the rows are stored top-down
//       12     2  planes: 1
//       14     2  bits per pixel
//       16     4  compression
//       20     4  image size (a hint, ignored)
//       24     8  horizontal and vertical resolution (ignored)
//       32     4  colours used: palette entries, 0 for 2 ^ bits per pixel
//       36     4  important colours (ignored)
//       40    12  red, green and blue masks (V2 and later)
//       52     4  alpha mask (V3 and later, ignored)
//       56        colour space (V4), rendering intent and profile (V5): ignored
enum CoreField : std::size_t { kCoreWidth = 4, kCoreHeight = 6, kCorePlanes = 8, kCoreBitCount = 10 };
enum InfoField : std::size_t {
  kInfoWidth = 4,
  kInfoHeight = 8,
  kInfoPlanes = 12,
  kInfoBitCount = 14,
  kInfoCompression = 16,
  kInfoColoursUsed = 32,
  kInfoMasks = 40,
};
constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kWindowsHeaderSize = 40;
constexpr std::uint32_t kV2HeaderSize = 52;  // the first with the masks inside

struct InfoHeader {
  std::uint32_t size = 0;
  bool core = false;  // 3-byte palette entries, no compression
  bool os2 = false;   // OS/2 2.x: compression 3 and 4 mean Huffman and RLE24, neither supported
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::uint32_t planes = 0;
  int bits = 0;
  std::uint32_t compression = kRgb;
  std::uint32_t coloursUsed = 0;
};

// `h` is the start of the information header, `available` the bytes from there on.
InfoHeader ParseInfoHeader(const std::uint8_t* h, std::size_t available) {
  InfoHeader info;
  info.size = Le32(h);
  info.core = info.size == kCoreHeaderSize;
  // OS/2 2.x headers may be cut short anywhere from 16 to 64 bytes, at a field boundary.
  const std::uint32_t n = info.size;
  const bool os2Size = n >= 16 && n <= 64 && (n % 4 == 0 || n == 42 || n == 46);
  if (!info.core && !os2Size && n != 108 && n != 124) {
    Fail("the bitmap's header size (" + std::to_string(n) + " bytes) is not supported");
  }
  if (available < n) Fail("the bitmap's header is truncated");
  info.os2 = !info.core && n <= 64 && n != kWindowsHeaderSize && n != kV2HeaderSize && n != 56;
  if (info.core) {
    info.width = Le16(h + kCoreWidth);
    info.height = Le16(h + kCoreHeight);
    info.planes = Le16(h + kCorePlanes);
    info.bits = static_cast<int>(Le16(h + kCoreBitCount));
    return info;
  }
  // Fields a short OS/2 2.x header leaves out count as 0.
  const auto field32 = [&](std::size_t at) { return at + 4 <= n ? Le32(h + at) : 0u; };
  info.width = static_cast<std::int32_t>(Le32(h + kInfoWidth));
  info.height = static_cast<std::int32_t>(Le32(h + kInfoHeight));
  info.planes = Le16(h + kInfoPlanes);
  info.bits = static_cast<int>(Le16(h + kInfoBitCount));
  info.compression = field32(kInfoCompression);
  info.coloursUsed = field32(kInfoColoursUsed);
  return info;
}

// Size, bit count and compression: one of the combinations we decode, no larger than the cap.
void CheckPicture(const InfoHeader& info, const LoadOptions& options, BmpHeader& l) {
  if (info.planes != 1) Fail("the bitmap's planes field is " + std::to_string(info.planes) + ", not 1");
  if (info.width <= 0) Fail("the bitmap's width (" + std::to_string(info.width) + ") is not valid");
  if (info.height == 0 || info.height == INT32_MIN) {
    Fail("the bitmap's height (" + std::to_string(info.height) + ") is not valid");
  }
  l.topDown = info.height < 0;
  l.width = static_cast<int>(info.width);
  l.height = static_cast<int>(l.topDown ? -info.height : info.height);
  l.bits = info.bits;
  l.compression = info.compression;

  const std::uint32_t c = l.compression;
  const int b = l.bits;
  if (!info.os2 && (c == 4 || c == 5)) {
    Fail(std::string("the bitmap's compression (an embedded ") + (c == 4 ? "JPEG" : "PNG") +
         " picture) is not supported");
  }
  if (b != 1 && b != 2 && b != 4 && b != 8 && b != 16 && b != 24 && b != 32) {
    Fail("the bitmap's bit count (" + std::to_string(b) + ") is not supported");
  }
  const bool fits = c == kRgb || (c == kRle8 && b == 8) || (c == kRle4 && b == 4) ||
                    ((c == kBitFields || c == kAlphaBitFields) && (b == 16 || b == 32) && !info.os2);
  if (!fits) {
    Fail("the bitmap's compression (type " + std::to_string(c) + ") is not supported for " + std::to_string(b) +
         " bits per pixel");
  }
  if (l.Rle() && l.topDown) Fail("a run-length compressed bitmap cannot be stored top-down");

  const std::uint64_t decoded = std::uint64_t{TBitmap::StrideFor(l.width)} * static_cast<std::uint64_t>(l.height);
  if (decoded > std::min(options.maxDecodedBytes, kLargestPicture)) {
    Fail("the picture is too large: " + std::to_string(l.width) + " x " + std::to_string(l.height) + " pixels");
  }
}

// Bit-field masks lie inside V2 and later headers, else in the 12 (16 with alpha) bytes
// after the header, which then end there. `headersEnd` is the offset after the headers.
void ParseMasks(const std::uint8_t* data, std::size_t available, const InfoHeader& info, std::uint64_t& headersEnd,
                BmpHeader& l) {
  const std::uint32_t c = l.compression;
  if (c == kBitFields || c == kAlphaBitFields) {
    const std::uint8_t* m = data + kFileHeaderSize + kInfoMasks;
    if (info.size < kV2HeaderSize) {
      const std::uint64_t maskBytes = c == kAlphaBitFields ? 16 : 12;
      if (headersEnd + maskBytes > available || headersEnd + maskBytes > l.dataOffset) {
        Fail("the bitmap's colour masks are truncated");
      }
      m = data + headersEnd;
      headersEnd += maskBytes;
    }
    const std::uint32_t pixelBits = l.bits == 16 ? 0xFFFFu : 0xFFFFFFFFu;  // a mask wider than the pixel is cut
    for (std::size_t i = 0; i < 3; ++i) l.masks[i] = Le32(m + 4 * i) & pixelBits;
    const auto [r, g, bl] = l.masks;
    if ((r & g) != 0 || (r & bl) != 0 || (g & bl) != 0) Fail("the bitmap's colour masks overlap");
  } else if (l.bits == 16) {
    l.masks = {0x7C00, 0x03E0, 0x001F};
  } else if (l.bits == 32) {
    l.masks = {0x00FF0000, 0x0000FF00, 0x000000FF};
  }
}

// The palette follows the headers: clamped to 2 ^ bits entries and to what lies before the
// pixel data.
void ParsePalette(const std::uint8_t* data, std::size_t available, const InfoHeader& info, std::uint64_t headersEnd,
                  BmpHeader& l) {
  if (l.bits > 8) return;
  const std::uint64_t entrySize = info.core ? 3 : 4;
  const std::uint64_t entries = 1u << l.bits;
  const bool full = info.core || info.coloursUsed == 0;
  std::uint64_t count = full ? entries : std::min<std::uint64_t>(info.coloursUsed, entries);
  const std::uint64_t room = std::min<std::uint64_t>(l.dataOffset, available) - headersEnd;
  count = std::min(count, room / entrySize);
  for (std::uint64_t i = 0; i < count; ++i) std::memcpy(&l.palette[3 * i], data + headersEnd + i * entrySize, 3);
}

TPixelFormat FormatClass(const BmpHeader& l) {
  if (l.Rle()) return TPixelFormat::pfDevice;
  const std::uint32_t c = l.compression;
  switch (l.bits) {
    case 1: return TPixelFormat::pf1bit;
    case 4: return TPixelFormat::pf4bit;
    case 8: return TPixelFormat::pf8bit;
    case 16:
      if (c == kRgb) return TPixelFormat::pf15bit;
      return c == kBitFields && l.masks[1] == 0x07E0 ? TPixelFormat::pf16bit : TPixelFormat::pfCustom;
    case 24: return TPixelFormat::pf24bit;
    case 32: return c == kRgb ? TPixelFormat::pf32bit : TPixelFormat::pfCustom;
    default: return TPixelFormat::pfCustom;
  }
}

}  // namespace

bool StartsLikeBmp(const std::uint8_t* data, std::size_t size) noexcept {
  return (size < 1 || data[0] == 'B') && (size < 2 || data[1] == 'M');
}

BmpHeader ParseBmpHeader(const std::uint8_t* data, std::size_t available, std::uint64_t total,
                         const LoadOptions& options) {
  BmpHeader l;
  l.dataOffset = ParseFileHeader(data, available);
  const InfoHeader info = ParseInfoHeader(data + kFileHeaderSize, available - kFileHeaderSize);
  CheckPicture(info, options, l);
  std::uint64_t headersEnd = kFileHeaderSize + info.size;
  ParseMasks(data, available, info, headersEnd, l);
  const std::string offset = std::to_string(l.dataOffset);
  if (l.dataOffset < headersEnd) Fail("the bitmap's pixel data offset (" + offset + ") lies inside its headers");
  if (l.dataOffset > total) Fail("the bitmap's pixel data offset (" + offset + ") lies past the end of the file");
  ParsePalette(data, available, info, headersEnd, l);
  l.format = FormatClass(l);

  const std::uint64_t w = static_cast<std::uint64_t>(l.width);
  const std::uint64_t rows = static_cast<std::uint64_t>(l.height);
  const std::uint64_t rest = total - l.dataOffset;
  if (l.Rle()) {
    // The longest stream that can still change the picture: a 2-byte code per pixel,
    // an end-of-line code per row and the end-of-bitmap code.
    l.dataBytes = std::min(rest, 2 * w * rows + 2 * rows + 2);
  } else {
    l.rowBytes = (w * static_cast<std::uint64_t>(l.bits) + 7) / 8;
    l.rowStride = (w * static_cast<std::uint64_t>(l.bits) + 31) / 32 * 4;
    l.dataBytes = std::min(rest, l.rowStride * rows);
  }
  return l;
}

namespace {

// One colour channel of a bit-field pixel: the masked bits are shifted down and scaled
// from their own range to 0..255, rounded (5-bit 31 -> 255, 3 -> 25), so white stays
// white whatever the channel's width. Bits a non-contiguous mask skips count as zero.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint64_t max = 0;  // the largest value of the channel's span
  bool table = false;     // spans of up to 8 bits go through `scale`
  std::array<std::uint8_t, 256> scale{};

  void Set(std::uint32_t m) {
    mask = m;
    if (m == 0) return;  // a zero mask gives a zero channel
    shift = std::countr_zero(m);
    const int span = 32 - std::countl_zero(m) - shift;
    max = (std::uint64_t{1} << span) - 1;
    table = span <= 8;
    if (table) {
      for (std::uint64_t v = 0; v <= max; ++v) scale[v] = Scaled(v);
    }
  }
  std::uint8_t Scaled(std::uint64_t v) const { return static_cast<std::uint8_t>((v * 255 + max / 2) / max); }
  std::uint8_t Of(std::uint32_t pixel) const {
    if (mask == 0) return 0;
    const std::uint32_t v = (pixel & mask) >> shift;
    return table ? scale[v & 0xFF] : Scaled(v);
  }
};

// Writes n >= 1 pixels at p; colour(k) points to pixel k's blue, green and red and one more
// readable byte. Each 4-byte store puts that extra byte on the next pixel, which the next
// store replaces; the last pixel is stored in 3 bytes, so nothing past the n pixels changes.
template <typename Colour>
void PutPixels(std::uint8_t* p, std::size_t n, Colour colour) {
  for (std::size_t k = 0; k + 1 < n; ++k) std::memcpy(p + 3 * k, colour(k), 4);
  std::memcpy(p + 3 * (n - 1), colour(n - 1), 3);
}

// A palette as 4-byte entries (blue, green, red, 0) for PutPixels.
std::array<std::uint8_t, 256 * 4> WidePalette(const BmpHeader& l) {
  std::array<std::uint8_t, 256 * 4> wide{};
  for (std::size_t i = 0; i < 256; ++i) std::memcpy(&wide[4 * i], &l.palette[3 * i], 3);
  return wide;
}

// Bit-field pixels of 2 or 4 bytes.
template <std::size_t Bytes>
void FieldPixels(const Channel* ch, const std::uint8_t* s, std::uint8_t* d, std::size_t w) {
  for (std::size_t x = 0; x < w; ++x) {
    const std::uint32_t p = Bytes == 2 ? Le16(s + 2 * x) : Le32(s + 4 * x);
    d[3 * x] = ch[2].Of(p);
    d[3 * x + 1] = ch[1].Of(p);
    d[3 * x + 2] = ch[0].Of(p);
  }
}

// Turns stored uncompressed rows into 24-bit rows with zero padding; set up once a picture.
class RowDecoder {
 public:
  explicit RowDecoder(const BmpHeader& l) : l_(l), pal_(WidePalette(l)) {
    if (l.bits == 16 || (l.bits == 32 && l.compression != kRgb)) {
      for (int i = 0; i < 3; ++i) ch_[i].Set(l.masks[static_cast<std::size_t>(i)]);
    }
  }

  // Decodes the stored rows [first, first + count), which lie back to back from `src`, each
  // row's first rowBytes bytes present.
  void Rows(const std::uint8_t* src, int first, int count, TBitmap& out, int outFirst) const {
    const std::size_t w = static_cast<std::size_t>(l_.width);
    const std::size_t pad = out.Stride() - 3 * w;
    const std::uint8_t* pal = pal_.data();
    for (int k = 0; k < count; ++k) {
      const int row = first + k;
      const std::uint8_t* s = src + static_cast<std::size_t>(l_.rowStride) * static_cast<std::size_t>(k);
      std::uint8_t* d = out.ScanLine((l_.topDown ? row : l_.height - 1 - row) - outFirst);
      switch (l_.bits) {
        case 24:
          std::memcpy(d, s, 3 * w);
          break;
        case 8:
          PutPixels(d, w, [&](std::size_t x) { return pal + 4 * std::size_t{s[x]}; });
          break;
        case 1:
        case 2:
        case 4: {
          const int b = l_.bits;
          const unsigned mask = (1u << b) - 1;
          PutPixels(d, w, [&](std::size_t x) {
            const std::size_t bit = x * static_cast<std::size_t>(b);
            const unsigned index = (s[bit / 8] >> (8 - b - static_cast<int>(bit % 8))) & mask;
            return pal + 4 * index;
          });
          break;
        }
        case 32:
          if (l_.compression == kRgb) {  // the fourth byte is unused
            PutPixels(d, w, [&](std::size_t x) { return s + 4 * x; });
          } else {
            FieldPixels<4>(ch_, s, d, w);
          }
          break;
        case 16:
          FieldPixels<2>(ch_, s, d, w);
          break;
        default:
          break;
      }
      if (pad) std::memset(d + 3 * w, 0, pad);
    }
  }

 private:
  const BmpHeader& l_;
  std::array<std::uint8_t, 256 * 4> pal_;
  Channel ch_[3];
};

// RLE8 / RLE4, rows bottom-up. Bad codes end the decoding with a partial picture: runs are
// clipped at the row end, a literal run past the row or the data, a delta past the
// picture's edge or an end-of-line past the last row stop it. Every code consumes input,
// so the loop is bounded by the input length. The position only moves forward through the
// stored rows, so the pixels it skips and those left at the end are zeroed as it goes (they
// stay black), and every byte of the picture is written once.
constexpr std::size_t kLongestRleCode = 2 + 256;  // a literal run of 255 bytes and its padding

// Where the decoding writes: column x of stored row y (0 at the bottom). rowAt(y) gives
// stored row y's 24-bit row of `stride` bytes, asked for from the bottom up, each once, or
// null for a row nobody needs, whose codes are then only followed, not written.
template <typename RowAt>
class RleCursor {
 public:
  RleCursor(const BmpHeader& header, std::size_t stride, RowAt rowAt)
      : header_(header), stride_(stride), rowAt_(rowAt), row_(rowAt_(0)) {}

  int X() const noexcept { return x_; }
  int Y() const noexcept { return y_; }
  int Room() const noexcept { return header_.width - x_; }  // pixels left in the row
  std::uint8_t* At() const noexcept { return row_ + 3 * static_cast<std::size_t>(x_); }
  // Whether the row is written (else its pixels are only counted).
  bool Writes() const noexcept { return row_ != nullptr; }
  void Advance(int pixels) noexcept { x_ += pixels; }

  // Zeroes from x to the end of the row, padding included, and moves to the next row.
  void EndRow() {
    if (row_) std::memset(At(), 0, stride_ - 3 * static_cast<std::size_t>(x_));
    x_ = 0;
    if (++y_ < header_.height) row_ = rowAt_(y_);
  }
  // Zeroes the pixels from x up to column nx of the row.
  void SkipTo(int nx) {
    if (row_) std::memset(At(), 0, 3 * static_cast<std::size_t>(nx - x_));
    x_ = nx;
  }
  // The rest of the row and every row above it stay black.
  void Finish() {
    if (row_) std::memset(At(), 0, stride_ - 3 * static_cast<std::size_t>(x_));
    for (int y = y_ + 1; y < header_.height; ++y) {
      if (std::uint8_t* row = rowAt_(y)) std::memset(row, 0, stride_);
    }
  }

 private:
  const BmpHeader& header_;
  std::size_t stride_;
  RowAt rowAt_;
  int x_ = 0;
  int y_ = 0;
  std::uint8_t* row_;
};

// A literal run of `count` pixels from `s`, which holds `available` bytes of the data;
// false when it ends the decoding, having written what the row and the data hold.
template <typename RowAt>
bool DecodeLiteral(RleCursor<RowAt>& at, const std::uint8_t* pal, bool four, unsigned count, const std::uint8_t* s,
                   std::size_t available) {
  const std::size_t bytes = four ? (count + 1) / 2 : count;
  const std::size_t fit = static_cast<std::size_t>(std::min<int>(static_cast<int>(count), at.Room()));
  const std::size_t have = std::min(fit, four ? 2 * available : available);  // pixels whose byte is there
  if (have > 0 && at.Writes()) {
    if (four) {
      PutPixels(at.At(), have, [&](std::size_t k) {
        const unsigned byte = s[k / 2];
        return pal + 4 * ((k & 1) ? byte & 15 : byte >> 4);
      });
    } else {
      PutPixels(at.At(), have, [&](std::size_t k) { return pal + 4 * std::size_t{s[k]}; });
    }
  }
  at.Advance(static_cast<int>(have));
  // The run must fit in the row, and the data must hold it whole.
  return have == fit && fit == count && bytes <= available;
}

// Decodes the codes in src[0, size) until one ends or stops the picture, or the data ends.
// refill(src, size, i) may move the bytes from i on to the front of a larger window and
// read more behind them (setting i to 0); it is asked before each code that might reach
// past the window's end.
template <typename RowAt, typename Refill>
void DecodeRleCodes(RleCursor<RowAt>& at, const BmpHeader& header, const std::uint8_t* pal, const std::uint8_t* src,
                    std::size_t size, Refill refill) {
  const bool four = header.compression == kRle4;
  std::size_t i = 0;
  std::size_t n = size;
  for (;;) {
    if (i <= n && n - i < kLongestRleCode) refill(src, n, i);
    if (i + 2 > n) return;
    const unsigned count = src[i];
    const unsigned value = src[i + 1];
    i += 2;
    if (count > 0) {  // a run of `count` pixels, clipped at the row's end
      const int run = std::min<int>(static_cast<int>(count), at.Room());
      if (run > 0 && at.Writes()) {
        const std::uint8_t* hi = pal + 4 * (four ? value >> 4 : value);
        const std::uint8_t* lo = pal + 4 * (four ? value & 15 : value);
        PutPixels(at.At(), static_cast<std::size_t>(run), [&](std::size_t k) { return (k & 1) ? lo : hi; });
      }
      at.Advance(std::max(run, 0));
    } else if (value == 0) {  // end of line; there is no line above the last
      if (at.Y() + 1 >= header.height) return;
      at.EndRow();
    } else if (value == 1) {  // end of bitmap
      return;
    } else if (value == 2) {  // delta: right and up, neither past the picture
      if (i + 2 > n) return;
      const int dx = src[i];
      const int dy = src[i + 1];
      i += 2;
      if (at.X() + dx > header.width || at.Y() + dy >= header.height) return;
      const int nx = at.X() + dx;
      for (int k = 0; k < dy; ++k) at.EndRow();
      at.SkipTo(nx);
    } else {  // a literal run of `value` pixels, padded to an even number of bytes
      if (!DecodeLiteral(at, pal, four, value, src + i, n - i)) return;
      const std::size_t bytes = four ? (value + 1) / 2 : value;
      i += bytes + (bytes & 1);
    }
  }
}

template <typename RowAt, typename Refill>
void DecodeRle(const BmpHeader& header, const std::uint8_t* src, std::size_t size, std::size_t stride, RowAt rowAt,
               Refill refill) {
  const std::array<std::uint8_t, 256 * 4> palette = WidePalette(header);
  RleCursor<RowAt> at(header, stride, rowAt);
  DecodeRleCodes(at, header, palette.data(), src, size, refill);
  at.Finish();
}

// The stored bytes an uncompressed picture needs: every row, the last one without its padding.
std::uint64_t NeededRowBytes(const BmpHeader& l) {
  return l.rowStride * static_cast<std::uint64_t>(l.height - 1) + l.rowBytes;
}

// Copies up to `size` bytes from `from` into the buffers, using them up; returns how many.
std::size_t CopyInto(std::span<iovec>& buffers, const std::uint8_t* from, std::size_t size) {
  std::size_t done = 0;
  while (!buffers.empty() && done < size) {
    const std::size_t n = std::min(buffers.front().iov_len, size - done);
    std::memcpy(buffers.front().iov_base, from + done, n);
    UseUp(buffers, n);
    done += n;
  }
  return done;
}

}  // namespace

// The bytes of a BMP input: memory, a regular file read at offsets, or a stream (a pipe,
// a FIFO, a device) read in order, whose first bytes are kept for the data they may hold.
class BmpReader::Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : memory_(true), data_(data), total_(size) {}
  Input(FileDescriptor fd, bool seekable, std::uint64_t size, std::string path)
      : fd_(std::move(fd)),
        seekable_(seekable),
        path_(std::move(path)),
        total_(seekable ? size : kUnknownLength) {}

  // The input's length; for a stream, unknown until the head has met its end.
  std::uint64_t Total() const noexcept { return total_; }
  // Whether any offset may be read at any time.
  bool RandomAccess() const noexcept { return memory_ || seekable_; }
  int Descriptor() const noexcept { return memory_ ? -1 : fd_.Get(); }

  // Reads the first `size` bytes, or all there are. Call once, first.
  std::span<const std::uint8_t> Head(std::size_t size) {
    if (memory_) return {data_, static_cast<std::size_t>(std::min<std::uint64_t>(total_, size))};
    head_.resize(size);
    const std::size_t got = seekable_ ? ReadUpToAt(fd_.Get(), head_.data(), size, 0, path_)
                                      : ReadUpTo(fd_.Get(), head_.data(), size, path_);
    head_.resize(got);
    position_ = got;
    if (got < size) total_ = got;
    return head_;
  }

  // Fills the buffers with the bytes from `offset` on and returns how many there were,
  // fewer only where the input ends. A stream moves forward only: after the head, no
  // offset may lie before one already read.
  std::size_t Read(std::uint64_t offset, std::span<iovec> buffers) {
    if (offset >= total_) return 0;
    if (memory_) return CopyInto(buffers, data_ + offset, static_cast<std::size_t>(total_ - offset));
    if (seekable_) {
      return ReadUpToAt(fd_.Get(), buffers, static_cast<off_t>(offset), path_);
    }
    std::size_t done = 0;
    if (offset < head_.size()) {
      done = CopyInto(buffers, head_.data() + offset, head_.size() - static_cast<std::size_t>(offset));
      offset += done;
    }
    if (buffers.empty() || !SkipTo(offset)) return done;
    const std::size_t got = ReadUpTo(fd_.Get(), buffers, path_);
    position_ += got;
    return done + got;
  }

  std::size_t Read(std::uint64_t offset, void* data, std::size_t size) {
    iovec buffer{data, size};
    return Read(offset, std::span<iovec>(&buffer, 1));
  }

 private:
  // Reads and drops a stream's bytes up to `offset`; false if it ends first.
  bool SkipTo(std::uint64_t offset) {
    if (offset < position_) throw std::logic_error("a stream was read backwards");
    std::vector<std::uint8_t> scrap;
    while (position_ < offset) {
      scrap.resize(static_cast<std::size_t>(std::min<std::uint64_t>(offset - position_, 64 * 1024)));
      const std::size_t got = ReadUpTo(fd_.Get(), scrap.data(), scrap.size(), path_);
      position_ += got;
      if (got < scrap.size()) return false;
    }
    return true;
  }

  bool memory_ = false;
  const std::uint8_t* data_ = nullptr;
  FileDescriptor fd_;
  bool seekable_ = false;
  std::string path_;
  std::uint64_t total_ = 0;
  std::vector<std::uint8_t> head_;
  std::uint64_t position_ = 0;  // a stream's bytes read so far
};

BmpReader::BmpReader(const std::string& path, const LoadOptions& options) {
  struct stat st {};
  FileDescriptor fd = OpenForReading(path, options.streams, st);
  ReadFrom(std::move(fd), st, path, options);
}

BmpReader::BmpReader(FileDescriptor fd, const std::string& path, const LoadOptions& options) {
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) Throw(FileAction::Read, path, errno);
  ReadFrom(std::move(fd), st, path, options);
}

void BmpReader::ReadFrom(FileDescriptor fd, const struct stat& st, const std::string& path,
                         const LoadOptions& options) {
  OrNoMemory("load", [&] {
    input_ = std::make_unique<Input>(std::move(fd), S_ISREG(st.st_mode), static_cast<std::uint64_t>(st.st_size),
                                     path);
    ReadHeader(options);
  });
}

BmpReader::BmpReader(const std::uint8_t* data, std::size_t size, const LoadOptions& options) {
  OrNoMemory("load", [&] {
    input_ = std::make_unique<Input>(data, size);
    ReadHeader(options);
  });
}

BmpReader::~BmpReader() = default;

void BmpReader::ReadHeader(const LoadOptions& options) {
  const std::span<const std::uint8_t> head = input_->Head(std::max(options.headerPrefix, kLongestHeaders));
  empty_ = head.empty();
  if (!empty_) header_ = ParseBmpHeader(head.data(), head.size(), input_->Total(), options);
}

// What a load refuses for the amount of pixel data, `bytes`: uncompressed rows must all be
// there, the last one possibly without its padding; run-length data must be long enough
// for the picture it claims to be.
void BmpReader::CheckData(std::uint64_t bytes) const {
  const BmpHeader& l = header_;
  if (!l.Rle()) {
    if (bytes < NeededRowBytes(l)) Fail("the bitmap's pixel data is truncated");
    return;
  }
  if (bytes == 0) Fail("the bitmap's pixel data is missing");
  // Allocation bound: at most 64 Ki pixels, and at most 64 rows, per byte of compressed
  // data (a 4-byte delta skips at most 255 rows), so a tiny file cannot make us allocate a
  // huge picture. Real encoders stay far below both.
  const std::uint64_t pixels = static_cast<std::uint64_t>(l.width) * static_cast<std::uint64_t>(l.height);
  if (pixels > 65536 * bytes || static_cast<std::uint64_t>(l.height) > 1 + 64 * bytes) {
    Fail("the bitmap's run-length data is too short for a " + std::to_string(l.width) + " x " +
         std::to_string(l.height) + " picture");
  }
}

void BmpReader::CheckLength() const {
  if (!empty_ && input_->Total() != kUnknownLength) CheckData(header_.dataBytes);
}

bool BmpReader::RandomAccess() const noexcept { return input_->RandomAccess(); }

int BmpReader::Descriptor() const noexcept { return input_->Descriptor(); }

TBitmap BmpReader::Decode() {
  TBitmap out;
  DecodeInto(out);
  return out;
}

void BmpReader::DecodeInto(TBitmap& out) {
  OrNoMemory("load", [&] {
    if (empty_) {
      out.Reuse(0, 0, TPixelFormat::pfDevice);
      return;
    }
    if (header_.Rle()) {
      DecodeRunLengths(out);
      return;
    }
    // A stream's length is known only at its end, so it is checked as its rows are read.
    CheckLength();
    out.Reuse(header_.width, header_.height, header_.format);
    ReadStoredRows(0, header_.height, out);
  });
}

namespace {

// Which pixel of a picture of `size` pixels along one side the sampled picture's pixel i
// of `samples` takes: the one under its centre.
int SampleAt(int i, int samples, int size) {
  return static_cast<int>((2 * std::int64_t{i} + 1) * size / (2 * std::int64_t{samples}));
}

// Fills the rows of a sampled picture from whole rows of the picture.
class SampledRows {
 public:
  SampledRows(const BmpHeader& l, TBitmap& out) : l_(l), out_(out) {
    for (int x = 0; x < out.Width(); ++x) columns_.push_back(3 * static_cast<std::size_t>(SampleAt(x, out.Width(), l.width)));
  }
  // The picture row that sampled row r takes.
  int RowFor(int r) const { return SampleAt(r, out_.Height(), l_.height); }
  // Fills sampled row r from its picture row.
  void Fill(int r, const std::uint8_t* row) {
    std::uint8_t* d = out_.ScanLine(r);
    for (std::size_t x = 0; x < columns_.size(); ++x) std::memcpy(d + 3 * x, row + columns_[x], 3);
  }

 private:
  const BmpHeader& l_;
  TBitmap& out_;
  std::vector<std::size_t> columns_;
};

}  // namespace

TBitmap BmpReader::DecodeSampled(int width, int height) {
  const BmpHeader& l = header_;
  if (empty_ || width <= 0 || height <= 0) return TBitmap();
  if (!RandomAccess()) throw std::logic_error("rows asked for that cannot be read on their own");
  TBitmap out;
  TBitmap row;
  OrNoMemory("load", [&] {
    out.Allocate(width, height, l.format);
    std::memset(out.ScanLine(0), 0, out.Stride() * static_cast<std::size_t>(height));
    row.Allocate(l.width, 1, l.format);
  });
  SampledRows rows(l, out);
  if (l.Rle()) {
    // Rows come from the bottom up; the sampled rows each takes are filled as it passes.
    // Rows no sampled row takes are not written, only followed.
    std::vector<bool> sampled(static_cast<std::size_t>(l.height));
    for (int r = 0; r < height; ++r) sampled[static_cast<std::size_t>(rows.RowFor(r))] = true;
    int r = height - 1;
    DecodeRunLengthBands(
        row,
        [&](int y, int) {
          while (r >= 0 && rows.RowFor(r) > y) --r;
          for (; r >= 0 && rows.RowFor(r) == y; --r) rows.Fill(r, row.ScanLine(0));
        },
        [&](int y) { return sampled[static_cast<std::size_t>(y)]; });
    return out;
  }
  for (int r = 0, read = -1; r < height; ++r) {
    if (rows.RowFor(r) != read) ReadRows(read = rows.RowFor(r), 1, row);
    rows.Fill(r, row.ScanLine(0));
  }
  return out;
}

TBitmap BmpReader::DecodeRows(int first, int count) {
  const BmpHeader& l = header_;
  if (empty_ || l.Rle() || !RandomAccess() || first < 0 || count < 0 || count > l.height - first) {
    throw std::logic_error("rows asked for that cannot be read on their own");
  }
  return OrNoMemory("load", [&] {
    CheckLength();
    TBitmap out;
    out.Allocate(l.width, first + count, l.format);
    if (first > 0) std::memset(out.ScanLine(0), 0, out.Stride() * static_cast<std::size_t>(first));
    // Stored rows run bottom-up unless the file is top-down; either way the rows asked
    // for lie back to back.
    if (count > 0) ReadStoredRows(l.topDown ? first : l.height - first - count, count, out);
    return out;
  });
}

void BmpReader::ReadRows(int first, int count, TBitmap& band) {
  const BmpHeader& l = header_;
  if (empty_ || l.Rle() || !RandomAccess() || first < 0 || count < 0 || count > l.height - first ||
      count > band.Height() || band.Width() < l.width) {
    throw std::logic_error("rows asked for that cannot be read on their own");
  }
  OrNoMemory("load", [&] {
    CheckLength();
    if (count > 0) ReadStoredRows(l.topDown ? first : l.height - first - count, count, band, first);
  });
}

// Reads the stored rows [first, first + count) and decodes each into its picture row of
// `out`, whose row 0 is the picture's row `outFirst` and which has rows enough for them. Every one of them must be there, the last
// possibly without its padding. 24-bit rows are read straight into the picture's rows,
// other formats a chunk of rows at a time through a small buffer.
void BmpReader::ReadStoredRows(int first, int count, TBitmap& out, int outFirst) {
  const BmpHeader& l = header_;
  const std::uint64_t stride = l.rowStride;
  const std::uint64_t needed = stride * static_cast<std::uint64_t>(count - 1) + l.rowBytes;
  const std::uint64_t start = l.dataOffset + stride * static_cast<std::uint64_t>(first);
  const auto pictureRow = [&](int stored) { return (l.topDown ? stored : l.height - 1 - stored) - outFirst; };
  if (l.bits == 24) {
    constexpr int kRowsPerRead = static_cast<int>(kMaxBuffersPerCall);
    std::array<iovec, kRowsPerRead> rows{};
    std::uint64_t got = 0;
    for (int k0 = 0; k0 < count; k0 += kRowsPerRead) {
      const int n = std::min(kRowsPerRead, count - k0);
      std::uint64_t want = 0;
      for (int k = 0; k < n; ++k) {
        const int row = first + k0 + k;
        const std::uint64_t len = std::min(stride, l.dataBytes - stride * static_cast<std::uint64_t>(row));
        rows[static_cast<std::size_t>(k)] = {out.ScanLine(pictureRow(row)), static_cast<std::size_t>(len)};
        want += len;
      }
      const std::size_t read = input_->Read(start + stride * static_cast<std::uint64_t>(k0),
                                            std::span<iovec>(rows.data(), static_cast<std::size_t>(n)));
      got += read;
      if (read < want) break;
    }
    if (got < needed) Fail("the bitmap's pixel data is truncated");
    const std::size_t bytes = 3 * static_cast<std::size_t>(l.width);
    if (out.Stride() > bytes) {
      for (int k = 0; k < count; ++k) std::memset(out.ScanLine(pictureRow(first + k)) + bytes, 0, out.Stride() - bytes);
    }
    return;
  }
  constexpr std::uint64_t kChunkBytes = 256 * 1024;
  const RowDecoder decoder(l);
  const int rowsPerChunk =
      static_cast<int>(std::clamp<std::uint64_t>(kChunkBytes / stride, 1, static_cast<std::uint64_t>(count)));
  const PixelBuffer buffer = NewPixels(std::min(stride * static_cast<std::uint64_t>(rowsPerChunk), l.dataBytes));
  for (int k0 = 0; k0 < count; k0 += rowsPerChunk) {
    const int n = std::min(rowsPerChunk, count - k0);
    const std::uint64_t at = stride * static_cast<std::uint64_t>(first + k0);
    const std::uint64_t want = std::min(stride * static_cast<std::uint64_t>(n), l.dataBytes - at);
    const std::size_t read = input_->Read(l.dataOffset + at, buffer.get(), static_cast<std::size_t>(want));
    // Every row of the chunk, its last one possibly without padding.
    if (read < stride * static_cast<std::uint64_t>(n - 1) + l.rowBytes) Fail("the bitmap's pixel data is truncated");
    decoder.Rows(buffer.get(), first + k0, n, out, outFirst);
  }
}

// Run-length data is read whole, as far as it goes and no further than the picture can
// use, before the picture is allocated. Where the input's length is known that is one read
// into a buffer of that size; from a stream, steps that grow with what has arrived, so
// memory follows the bytes it really sends.
void BmpReader::DecodeRunLengths(TBitmap& out) {
  // A copy the decoder's stores into the picture cannot alias, so its fields stay in
  // registers.
  const BmpHeader l = header_;
  const bool known = input_->Total() != kUnknownLength;
  PixelBuffer data;
  std::size_t have = 0;
  std::size_t room = 0;
  while (have < l.dataBytes) {
    if (have == room) {
      const std::uint64_t step = std::max<std::uint64_t>(64 * 1024, 2 * std::uint64_t{room});
      room = static_cast<std::size_t>(known ? l.dataBytes : std::min(l.dataBytes, step));
      PixelBuffer larger = NewPixels(room);
      if (have) std::memcpy(larger.get(), data.get(), have);
      data = std::move(larger);
    }
    const std::size_t n = input_->Read(l.dataOffset + have, data.get() + have, room - have);
    have += n;
    if (have < room) break;
  }
  CheckData(have);
  out.Reuse(l.width, l.height, l.format);
  DecodeRle(
      l, data.get(), have, out.Stride(), [&](int y) { return out.ScanLine(l.height - 1 - y); },
      [](const std::uint8_t*&, std::size_t&, std::size_t&) {});
}

// The compressed data goes through a window of 256 KiB, refilled as the codes use it up;
// the rows through the band, which is handed on each time the decoding leaves it.
void BmpReader::DecodeRunLengthBands(TBitmap& band, const std::function<void(int first, int count)>& done,
                                     const std::function<bool(int row)>& wanted) {
  const BmpHeader l = header_;
  if (empty_ || !l.Rle() || !RandomAccess() || band.Width() < l.width || band.Empty()) {
    throw std::logic_error("run-length bands asked for that cannot be decoded");
  }
  const int rows = std::min(band.Height(), l.height);
  int current = -1;  // the band being decoded: stored rows [current * rows, (current + 1) * rows)
  const auto top = [&](int k) { return std::max(0, l.height - (k + 1) * rows); };
  const auto finish = [&] {
    if (current >= 0) done(top(current), l.height - current * rows - top(current));
  };
  constexpr std::size_t kWindow = 256 * 1024;
  PixelBuffer window;
  std::size_t used = 0;  // bytes of the data read into the window so far
  const std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(kWindow, std::max<std::uint64_t>(l.dataBytes, 1)));
  OrNoMemory("load", [&] {
    CheckLength();
    window = NewPixels(room);
  });
  const auto refill = [&](const std::uint8_t*& src, std::size_t& n, std::size_t& i) {
    if (used >= l.dataBytes) return;
    std::memmove(window.get(), window.get() + i, n - i);
    n -= i;
    i = 0;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(room - n, l.dataBytes - used));
    const std::size_t got = input_->Read(l.dataOffset + used, window.get() + n, want);
    used = got < want ? static_cast<std::size_t>(l.dataBytes) : used + got;  // the file ended early
    n += got;
    src = window.get();
  };
  DecodeRle(
      l, window.get(), 0, band.Stride(),
      [&](int y) {
        if (const int k = y / rows; k != current) {
          finish();
          current = k;
        }
        if (wanted && !wanted(l.height - 1 - y)) return static_cast<std::uint8_t*>(nullptr);
        return band.ScanLine(l.height - 1 - y - top(current));
      },
      refill);
  finish();
}

// A load builds its picture aside, so the bitmap changes only when it succeeds; or, asked
// to, in the bitmap's own memory, which a failure leaves empty.
void LoadBmp(BmpReader& reader, TBitmap& bitmap, const LoadOptions& options) {
  if (!options.intoOwnMemory) {
    bitmap = reader.Decode();
    return;
  }
  try {
    reader.DecodeInto(bitmap);
  } catch (...) {
    bitmap = TBitmap();
    throw;
  }
}

void LoadBmpMemory(TBitmap& bitmap, const std::uint8_t* data, std::size_t size, const LoadOptions& options) {
  BmpReader reader(data, size, options);
  LoadBmp(reader, bitmap, options);
}

void LoadBmpFile(TBitmap& bitmap, const std::string& path, const LoadOptions& options) {
  BmpReader reader(path, options);
  LoadBmp(reader, bitmap, options);
}

}  // namespace velkast
