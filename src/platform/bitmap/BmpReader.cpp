#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstring>
#include <limits>
#include <new>

#include "platform/bitmap/TBitmap.h"

namespace velkast {
namespace {

constexpr std::size_t kFileHeaderSize = 14;
// Every header, mask and palette byte lies within this many bytes of the file's start
// (at most 14 + 124 + 16 + 1024). The fuzz build reads a smaller first part, so that its
// small inputs reach the second read as well.
#ifdef VELKAST_HEADER_PREFIX
constexpr std::size_t kHeaderPrefix = VELKAST_HEADER_PREFIX;
#else
constexpr std::size_t kHeaderPrefix = 64 * 1024;
#endif
static_assert(kHeaderPrefix >= 14 + 124 + 16 + 256 * 4);

[[noreturn]] void Fail(const std::string& message) { throw EBitmapError(message); }

std::uint32_t Le16(const std::uint8_t* p) { return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8); }
std::uint32_t Le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}

enum Compression : std::uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6 };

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

struct Layout {
  int width = 0;
  int height = 0;
  bool topDown = false;
  int bits = 0;
  std::uint32_t compression = kRgb;
  std::uint64_t offBits = 0;
  std::array<std::uint32_t, 3> masks{};  // red, green, blue
  std::array<std::uint8_t, 256 * 3> palette{};  // blue, green, red; missing entries black
  TPixelFormat format = TPixelFormat::pfDevice;
  std::uint64_t rowBytes = 0;   // stored bytes of one uncompressed row without padding
  std::uint64_t srcStride = 0;  // stored row stride of uncompressed data
  std::uint64_t wanted = 0;     // bytes from the file's start the decoder may read
};

bool IsRle(std::uint32_t compression) { return compression == kRle8 || compression == kRle4; }

// Reads and checks the headers. `available` bytes are at `data`; the whole input is
// `total` bytes long (larger while only the start of a file has been read).
Layout ParseHeaders(const std::uint8_t* data, std::size_t available, std::uint64_t total) {
  if (available < kFileHeaderSize || data[0] != 'B' || data[1] != 'M') Fail("The file is not a bitmap file.");
  if (available < kFileHeaderSize + 4) Fail("The bitmap's header is truncated.");
  Layout l;
  l.offBits = Le32(data + 10);
  const std::uint32_t infoSize = Le32(data + 14);
  const bool core = infoSize == 12;
  // OS/2 2.x headers may be cut short anywhere from 16 to 64 bytes, at a field boundary.
  const bool os2Size = infoSize >= 16 && infoSize <= 64 && (infoSize % 4 == 0 || infoSize == 42 || infoSize == 46);
  const bool known = core || os2Size || infoSize == 108 || infoSize == 124;
  if (!known) Fail("The bitmap's header size (" + std::to_string(infoSize) + " bytes) is not supported.");
  if (available < kFileHeaderSize + infoSize) Fail("The bitmap's header is truncated.");
  // OS/2 2.x headers (16 to 64 bytes other than Windows' 40, 52 and 56) give compression
  // 3 and 4 other meanings (Huffman, RLE24), neither supported.
  const bool os2v2 = !core && infoSize <= 64 && infoSize != 40 && infoSize != 52 && infoSize != 56;
  const std::uint8_t* h = data + kFileHeaderSize;
  // Fields a short OS/2 2.x header leaves out count as 0.
  auto field32 = [&](std::uint32_t at) { return at + 4 <= infoSize ? Le32(h + at) : 0u; };

  std::int64_t width = 0;
  std::int64_t height = 0;
  std::uint32_t planes = 0;
  std::uint32_t clrUsed = 0;
  if (core) {
    width = Le16(h + 4);
    height = Le16(h + 6);
    planes = Le16(h + 8);
    l.bits = static_cast<int>(Le16(h + 10));
  } else {
    width = static_cast<std::int32_t>(Le32(h + 4));
    height = static_cast<std::int32_t>(Le32(h + 8));
    planes = Le16(h + 12);
    l.bits = static_cast<int>(Le16(h + 14));
    l.compression = field32(16);
    clrUsed = field32(32);
  }
  if (planes != 1) Fail("The bitmap's planes field is " + std::to_string(planes) + ", not 1.");
  if (width <= 0) Fail("The bitmap's width (" + std::to_string(width) + ") is not valid.");
  if (height == 0 || height == INT32_MIN) Fail("The bitmap's height (" + std::to_string(height) + ") is not valid.");
  l.topDown = height < 0;
  if (l.topDown) height = -height;
  l.width = static_cast<int>(width);
  l.height = static_cast<int>(height);

  if (!os2v2 && (l.compression == 4 || l.compression == 5)) {
    Fail(std::string("The bitmap's compression (an embedded ") + (l.compression == 4 ? "JPEG" : "PNG") +
         " picture) is not supported.");
  }
  const int b = l.bits;
  if (b != 1 && b != 2 && b != 4 && b != 8 && b != 16 && b != 24 && b != 32) {
    Fail("The bitmap's bit count (" + std::to_string(b) + ") is not supported.");
  }
  const std::uint32_t c = l.compression;
  const bool fits = c == kRgb || (c == kRle8 && b == 8) || (c == kRle4 && b == 4) ||
                    ((c == kBitFields || c == kAlphaBitFields) && (b == 16 || b == 32) && !os2v2);
  if (!fits) {
    Fail("The bitmap's compression (type " + std::to_string(c) + ") is not supported for " + std::to_string(b) +
         " bits per pixel.");
  }
  if (IsRle(c) && l.topDown) Fail("A run-length compressed bitmap cannot be stored top-down.");

  const std::uint64_t pixels = std::uint64_t{TBitmap::StrideFor(l.width)} * static_cast<std::uint64_t>(l.height);
  if (pixels > kMaxDecodedBytes) {
    Fail("The picture is too large: " + std::to_string(l.width) + " x " + std::to_string(l.height) + " pixels.");
  }

  // Bit-field masks: inside V2 and later headers, else 12 (16 with alpha) bytes after a 40-byte one.
  std::uint64_t headersEnd = kFileHeaderSize + infoSize;
  if (c == kBitFields || c == kAlphaBitFields) {
    const std::uint8_t* m = h + 40;
    if (infoSize < 52) {
      const std::uint64_t maskBytes = c == kAlphaBitFields ? 16 : 12;
      if (headersEnd + maskBytes > available || headersEnd + maskBytes > l.offBits) {
        Fail("The bitmap's colour masks are truncated.");
      }
      m = data + headersEnd;
      headersEnd += maskBytes;
    }
    const std::uint32_t pixelBits = b == 16 ? 0xFFFFu : 0xFFFFFFFFu;  // a mask wider than the pixel is cut
    for (int i = 0; i < 3; ++i) l.masks[static_cast<std::size_t>(i)] = Le32(m + 4 * i) & pixelBits;
    const auto [r, g, bl] = l.masks;
    if ((r & g) != 0 || (r & bl) != 0 || (g & bl) != 0) Fail("The bitmap's colour masks overlap.");
  } else if (b == 16) {
    l.masks = {0x7C00, 0x03E0, 0x001F};
  } else if (b == 32) {
    l.masks = {0x00FF0000, 0x0000FF00, 0x000000FF};
  }

  if (l.offBits < headersEnd) Fail("The bitmap's pixel data offset (" + std::to_string(l.offBits) + ") lies inside its headers.");
  if (l.offBits > total) Fail("The bitmap's pixel data offset (" + std::to_string(l.offBits) + ") lies past the end of the file.");

  // Palette: clamped to 2^bits entries and to what lies before the pixel data.
  if (b <= 8) {
    const std::uint64_t entrySize = core ? 3 : 4;
    std::uint64_t count = (core || clrUsed == 0) ? (1u << b) : std::min<std::uint64_t>(clrUsed, 1u << b);
    const std::uint64_t room = std::min<std::uint64_t>(l.offBits, available) - headersEnd;
    count = std::min(count, room / entrySize);
    for (std::uint64_t i = 0; i < count; ++i) {
      std::memcpy(&l.palette[3 * i], data + headersEnd + i * entrySize, 3);
    }
  }

  switch (b) {
    case 1: l.format = TPixelFormat::pf1bit; break;
    case 4: l.format = TPixelFormat::pf4bit; break;
    case 8: l.format = TPixelFormat::pf8bit; break;
    case 16:
      l.format = c == kRgb ? TPixelFormat::pf15bit
                 : (c == kBitFields && l.masks[1] == 0x07E0) ? TPixelFormat::pf16bit
                                                            : TPixelFormat::pfCustom;
      break;
    case 24: l.format = TPixelFormat::pf24bit; break;
    case 32: l.format = c == kRgb ? TPixelFormat::pf32bit : TPixelFormat::pfCustom; break;
    default: l.format = TPixelFormat::pfCustom; break;
  }
  if (IsRle(c)) l.format = TPixelFormat::pfDevice;

  const std::uint64_t w = static_cast<std::uint64_t>(l.width);
  const std::uint64_t rows = static_cast<std::uint64_t>(l.height);
  if (IsRle(c)) {
    // The longest stream that can still change the picture: a 2-byte code per pixel,
    // an end-of-line code per row and the end-of-bitmap code.
    l.wanted = std::min(total, l.offBits + 2 * w * rows + 2 * rows + 2);
  } else {
    l.rowBytes = (w * static_cast<std::uint64_t>(b) + 7) / 8;
    l.srcStride = (w * static_cast<std::uint64_t>(b) + 31) / 32 * 4;
    l.wanted = std::min(total, l.offBits + l.srcStride * rows);
  }
  return l;
}

// Writes n >= 1 pixels at p; colour(k) points to pixel k's blue, green and red and one more
// readable byte. Each 4-byte store puts that extra byte on the next pixel, which the next
// store replaces; the last pixel is stored in 3 bytes, so nothing past the n pixels changes.
template <typename Colour>
void PutPixels(std::uint8_t* p, std::size_t n, Colour colour) {
  for (std::size_t k = 0; k + 1 < n; ++k) std::memcpy(p + 3 * k, colour(k), 4);
  std::memcpy(p + 3 * (n - 1), colour(n - 1), 3);
}

// A palette as 4-byte entries (blue, green, red, 0) for PutPixels.
std::array<std::uint8_t, 256 * 4> WidePalette(const Layout& l) {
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
  explicit RowDecoder(const Layout& l) : l_(l), pal_(WidePalette(l)) {
    if (l.bits == 16 || (l.bits == 32 && l.compression != kRgb)) {
      for (int i = 0; i < 3; ++i) ch_[i].Set(l.masks[static_cast<std::size_t>(i)]);
    }
  }

  // Decodes the stored rows [first, first + count), which lie back to back from `src`, each
  // row's first rowBytes bytes present.
  void Rows(const std::uint8_t* src, int first, int count, TBitmap& out) const {
    const std::size_t w = static_cast<std::size_t>(l_.width);
    const std::size_t pad = out.Stride() - 3 * w;
    const std::uint8_t* pal = pal_.data();
    for (int k = 0; k < count; ++k) {
      const int row = first + k;
      const std::uint8_t* s = src + static_cast<std::size_t>(l_.srcStride) * static_cast<std::size_t>(k);
      std::uint8_t* d = out.ScanLine(l_.topDown ? row : l_.height - 1 - row);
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
  const Layout& l_;
  std::array<std::uint8_t, 256 * 4> pal_;
  Channel ch_[3];
};

// The stored bytes an uncompressed picture needs: every row, the last one without its padding.
std::uint64_t NeededRowBytes(const Layout& l) {
  return l.srcStride * static_cast<std::uint64_t>(l.height - 1) + l.rowBytes;
}

// Uncompressed rows. The data must hold every row; the last one may lack its padding.
void DecodeRows(const Layout& l, const std::uint8_t* src, std::uint64_t size, TBitmap& out) {
  if (size < NeededRowBytes(l)) Fail("The bitmap's pixel data is truncated.");
  RowDecoder(l).Rows(src, 0, l.height, out);
}

// RLE8 / RLE4, rows bottom-up. Bad codes end the decoding with a partial picture: runs are
// clipped at the row end, a literal run past the row or the data, a delta past the
// picture's edge or an end-of-line past the last row stop it. Every code consumes input,
// so the loop is bounded by the input length. The position only moves forward through the
// stored rows, so the pixels it skips and those left at the end are zeroed as it goes (they
// stay black), and every byte of the picture is written once.
void DecodeRle(const Layout& l, const std::uint8_t* src, std::uint64_t size, TBitmap& out) {
  const bool four = l.compression == kRle4;
  const std::array<std::uint8_t, 256 * 4> wide = WidePalette(l);
  const std::uint8_t* pal = wide.data();
  const int w = l.width;
  const std::size_t stride = out.Stride();
  int x = 0;
  int y = 0;  // stored row, 0 at the bottom
  std::uint8_t* d = out.ScanLine(l.height - 1);
  // Zeroes from (x, y) to the end of row y, padding included, and moves to the next row.
  auto endRow = [&] {
    std::memset(d + 3 * static_cast<std::size_t>(x), 0, stride - 3 * static_cast<std::size_t>(x));
    x = 0;
    if (++y < l.height) d = out.ScanLine(l.height - 1 - y);
  };
  // Zeroes the pixels from x up to column nx in the current row.
  auto skipTo = [&](int nx) {
    std::memset(d + 3 * static_cast<std::size_t>(x), 0, 3 * static_cast<std::size_t>(nx - x));
    x = nx;
  };
  auto decode = [&] {
    std::size_t i = 0;
    const std::size_t n = static_cast<std::size_t>(size);
    while (i + 2 <= n) {
      const unsigned count = src[i];
      const unsigned value = src[i + 1];
      i += 2;
      if (count > 0) {
        const int run = std::min<int>(static_cast<int>(count), w - x);
        if (run > 0) {
          const std::uint8_t* hi = pal + 4 * (four ? value >> 4 : value);
          const std::uint8_t* lo = pal + 4 * (four ? value & 15 : value);
          PutPixels(d + 3 * static_cast<std::size_t>(x), static_cast<std::size_t>(run),
                    [&](std::size_t k) { return (k & 1) ? lo : hi; });
          x += run;
        }
        continue;
      }
      if (value == 0) {  // end of line
        if (y + 1 >= l.height) return;
        endRow();
      } else if (value == 1) {  // end of bitmap
        return;
      } else if (value == 2) {  // delta
        if (i + 2 > n) return;
        const int dx = src[i];
        const int dy = src[i + 1];
        i += 2;
        if (x + dx > w || y + dy >= l.height) return;
        const int nx = x + dx;
        for (int k = 0; k < dy; ++k) endRow();
        skipTo(nx);
      } else {  // literal run of `value` pixels, padded to an even number of bytes
        const std::size_t bytes = four ? (value + 1) / 2 : value;
        const std::size_t available = n - i;
        const std::size_t fit = static_cast<std::size_t>(std::min<int>(static_cast<int>(value), w - x));
        // Pixels whose byte the data still holds.
        const std::size_t have = std::min(fit, four ? 2 * available : available);
        if (have > 0) {
          const std::uint8_t* s = src + i;
          std::uint8_t* p = d + 3 * static_cast<std::size_t>(x);
          if (four) {
            PutPixels(p, have, [&](std::size_t k) {
              const unsigned byte = s[k / 2];
              return pal + 4 * ((k & 1) ? byte & 15 : byte >> 4);
            });
          } else {
            PutPixels(p, have, [&](std::size_t k) { return pal + 4 * std::size_t{s[k]}; });
          }
          x += static_cast<int>(have);
        }
        if (have < fit || fit < value || bytes > available) return;
        i += bytes + (bytes & 1);
      }
    }
  };
  decode();
  // The rest of the current row and every row above it stay black.
  const std::size_t at = 3 * static_cast<std::size_t>(x);
  std::memset(d + at, 0, stride - at);
  std::memset(out.ScanLine(0), 0, stride * static_cast<std::size_t>(l.height - 1 - y));
}

void Decode(const std::uint8_t* data, std::size_t size, TBitmap& out) {
  if (size == 0) {
    out = TBitmap();
    return;
  }
  const Layout l = ParseHeaders(data, size, size);
  const std::uint8_t* src = data + l.offBits;
  // No more than a file load reads, so both give the same picture.
  const std::uint64_t srcSize = l.wanted - l.offBits;
  TBitmap result;
  if (IsRle(l.compression)) {
    if (srcSize == 0) Fail("The bitmap's pixel data is missing.");
    // Allocation bound: at most 64 Ki pixels, and at most 64 rows, per byte of compressed
    // data (a 4-byte delta skips at most 255 rows), so a tiny file cannot make us allocate a
    // huge picture. Real encoders stay far below both.
    const std::uint64_t pixels = static_cast<std::uint64_t>(l.width) * static_cast<std::uint64_t>(l.height);
    if (pixels > 65536 * srcSize || static_cast<std::uint64_t>(l.height) > 1 + 64 * srcSize) {
      Fail("The bitmap's run-length data is too short for a " + std::to_string(l.width) + " x " +
           std::to_string(l.height) + " picture.");
    }
    result.Allocate(l.width, l.height, l.format);
    DecodeRle(l, src, srcSize, result);
  } else {
    if (srcSize < NeededRowBytes(l)) Fail("The bitmap's pixel data is truncated.");
    result.Allocate(l.width, l.height, l.format);
    DecodeRows(l, src, srcSize, result);
  }
  out = std::move(result);
}

class FileHandle {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

[[noreturn]] void FailFile(const std::string& path, int error) {
  Fail("Cannot read the file \"" + path + "\": " + std::strerror(error) + ".");
}

// Calls `read`, a read(2)-like call given the bytes read so far, until `size` bytes are in
// or it reports the end of the file; an interrupted call is repeated, an error fails.
// Returns the bytes read.
template <typename Read>
std::uint64_t ReadLoop(const std::string& path, std::uint64_t size, Read read) {
  std::uint64_t done = 0;
  while (done < size) {
    const ssize_t n = read(done);
    if (n < 0) {
      if (errno == EINTR) continue;
      FailFile(path, errno);
    }
    if (n == 0) break;
    done += static_cast<std::uint64_t>(n);
  }
  return done;
}

// Reads up to `want` bytes into buf[have..], returning the new fill level.
std::size_t ReadUpTo(int fd, const std::string& path, std::uint8_t* buf, std::size_t have, std::size_t want) {
  return have + static_cast<std::size_t>(ReadLoop(path, want - have, [&](std::uint64_t done) {
           return ::read(fd, buf + have + done, want - have - static_cast<std::size_t>(done));
         }));
}

// Reads up to `size` bytes from file offset `offset` into buf, returning the bytes read.
std::size_t PreadUpTo(int fd, const std::string& path, std::uint8_t* buf, std::size_t size, std::uint64_t offset) {
  return static_cast<std::size_t>(ReadLoop(path, size, [&](std::uint64_t done) {
    return ::pread(fd, buf + done, size - static_cast<std::size_t>(done), static_cast<off_t>(offset + done));
  }));
}

// Reads `size` bytes of stored 24-bit rows, whose stride is the bitmap's, from file offset
// `offset` straight into their places in `out`: one read for top-down rows, else up to
// kRowsPerRead rows a read, each into its own row. Returns the bytes read.
std::uint64_t ReadRowsInPlace(int fd, const std::string& path, const Layout& l, std::uint64_t offset,
                              std::uint64_t size, TBitmap& out) {
  constexpr int kRowsPerRead = 1024;  // IOV_MAX on Linux
  const std::uint64_t stride = out.Stride();
  std::array<iovec, kRowsPerRead> iov{};
  return ReadLoop(path, size, [&](std::uint64_t done) {
    if (l.topDown) {
      iov[0] = {out.ScanLine(0) + done, static_cast<std::size_t>(size - done)};
      return ::preadv(fd, iov.data(), 1, static_cast<off_t>(offset + done));
    }
    int count = 0;
    std::uint64_t row = done / stride;
    std::uint64_t within = done % stride;
    for (std::uint64_t at = done; at < size && count < kRowsPerRead; ++count, ++row, within = 0) {
      const std::size_t len = static_cast<std::size_t>(std::min(stride - within, size - at));
      iov[static_cast<std::size_t>(count)] = {out.ScanLine(l.height - 1 - static_cast<int>(row)) + within, len};
      at += len;
    }
    return ::preadv(fd, iov.data(), count, static_cast<off_t>(offset + done));
  });
}

// Loads an uncompressed picture from a regular file whose headers `l` describes, without
// holding the whole file: 24-bit rows are read into the bitmap's own rows, other formats
// a chunk of rows at a time through a small buffer. The same checks as Decode's: the
// file must hold every row (the last one may lack its padding).
void LoadRows(int fd, const std::string& path, const Layout& l, TBitmap& out) {
  const std::uint64_t dataSize = l.wanted - l.offBits;
  const std::uint64_t needed = NeededRowBytes(l);
  if (dataSize < needed) Fail("The bitmap's pixel data is truncated.");
  TBitmap result;
  result.Allocate(l.width, l.height, l.format);
  if (l.bits == 24) {
    if (ReadRowsInPlace(fd, path, l, l.offBits, dataSize, result) < needed) {
      Fail("The bitmap's pixel data is truncated.");
    }
    const std::size_t bytes = 3 * static_cast<std::size_t>(l.width);
    const std::size_t pad = result.Stride() - bytes;
    if (pad) {
      for (int y = 0; y < l.height; ++y) std::memset(result.ScanLine(y) + bytes, 0, pad);
    }
  } else {
    constexpr std::uint64_t kChunkBytes = 256 * 1024;
    const RowDecoder decoder(l);
    const std::uint64_t stride = l.srcStride;
    const int rowsPerChunk =
        static_cast<int>(std::clamp<std::uint64_t>(kChunkBytes / stride, 1, static_cast<std::uint64_t>(l.height)));
    const std::size_t bufferSize =
        static_cast<std::size_t>(std::min(stride * static_cast<std::uint64_t>(rowsPerChunk), dataSize));
    std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[bufferSize]);
    for (int first = 0; first < l.height; first += rowsPerChunk) {
      const int count = std::min(rowsPerChunk, l.height - first);
      const std::uint64_t at = stride * static_cast<std::uint64_t>(first);
      const std::uint64_t want = std::min(stride * static_cast<std::uint64_t>(count), dataSize - at);
      const std::size_t got = PreadUpTo(fd, path, buffer.get(), static_cast<std::size_t>(want), l.offBits + at);
      // Every row of the chunk, its last one possibly without padding.
      if (got < stride * static_cast<std::uint64_t>(count - 1) + l.rowBytes) {
        Fail("The bitmap's pixel data is truncated.");
      }
      decoder.Rows(buffer.get(), first, count, result);
    }
  }
  out = std::move(result);
}

}  // namespace

void TBitmap::LoadFromMemory(const std::uint8_t* data, std::size_t size) {
  try {
    Decode(data, size, *this);
  } catch (const std::bad_alloc&) {
    *this = TBitmap();
    Fail("There is not enough memory to load the picture.");
  } catch (...) {
    *this = TBitmap();
    throw;
  }
}

// Reads the headers first, then no more of the file than the decoder can use, so a huge
// or endless file whose headers fail is never read whole.
void TBitmap::LoadFromFile(const std::string& path) {
  try {
    FileHandle fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) FailFile(path, errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) FailFile(path, errno);
    if (S_ISDIR(st.st_mode)) FailFile(path, EISDIR);
    const bool regular = S_ISREG(st.st_mode);
    const std::uint64_t total = regular ? static_cast<std::uint64_t>(st.st_size) : std::numeric_limits<std::uint64_t>::max();

    std::unique_ptr<std::uint8_t[]> buf(new std::uint8_t[kHeaderPrefix]);
    std::size_t have = ReadUpTo(fd.get(), path, buf.get(), 0, kHeaderPrefix);
    if (have == 0) {
      *this = TBitmap();
      return;
    }
    const std::uint64_t fileSize = have < kHeaderPrefix ? have : total;
    const Layout l = ParseHeaders(buf.get(), have, fileSize);
    // Uncompressed data beyond the first part of a regular file goes straight into the rows.
    if (regular && !IsRle(l.compression) && l.wanted > have) {
      LoadRows(fd.get(), path, l, *this);
      return;
    }
    if (l.wanted > have) {
      const std::size_t want = static_cast<std::size_t>(l.wanted);
      std::unique_ptr<std::uint8_t[]> full(new std::uint8_t[want]);
      std::memcpy(full.get(), buf.get(), have);
      buf = std::move(full);
      have = ReadUpTo(fd.get(), path, buf.get(), have, want);
    }
    Decode(buf.get(), have, *this);
  } catch (const std::bad_alloc&) {
    *this = TBitmap();
    Fail("There is not enough memory to load the picture.");
  } catch (...) {
    *this = TBitmap();
    throw;
  }
}

}  // namespace velkast
