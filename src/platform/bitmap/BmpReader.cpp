#include <fcntl.h>
#include <sys/stat.h>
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

// Uncompressed rows. The data must hold every row; the last one may lack its padding.
void DecodeRows(const Layout& l, const std::uint8_t* src, std::uint64_t size, TBitmap& out) {
  const std::uint64_t needed = l.srcStride * static_cast<std::uint64_t>(l.height - 1) + l.rowBytes;
  if (size < needed) Fail("The bitmap's pixel data is truncated.");
  const std::size_t w = static_cast<std::size_t>(l.width);
  const std::size_t pad = out.Stride() - 3 * w;
  const std::uint8_t* pal = l.palette.data();
  Channel ch[3];
  if (l.bits == 16 || (l.bits == 32 && l.compression != kRgb)) {
    for (int i = 0; i < 3; ++i) ch[i].Set(l.masks[static_cast<std::size_t>(i)]);
  }
  for (int row = 0; row < l.height; ++row) {
    const std::uint8_t* s = src + static_cast<std::size_t>(l.srcStride) * static_cast<std::size_t>(row);
    std::uint8_t* d = out.ScanLine(l.topDown ? row : l.height - 1 - row);
    switch (l.bits) {
      case 24:
        std::memcpy(d, s, 3 * w);
        break;
      case 8:
        for (std::size_t x = 0; x < w; ++x) std::memcpy(d + 3 * x, pal + 3 * std::size_t{s[x]}, 3);
        break;
      case 1:
      case 2:
      case 4: {
        const int b = l.bits;
        const unsigned mask = (1u << b) - 1;
        for (std::size_t x = 0; x < w; ++x) {
          const std::size_t bit = x * static_cast<std::size_t>(b);
          const unsigned index = (s[bit / 8] >> (8 - b - static_cast<int>(bit % 8))) & mask;
          std::memcpy(d + 3 * x, pal + 3 * index, 3);
        }
        break;
      }
      case 32:
        if (l.compression == kRgb) {  // the fourth byte is unused
          for (std::size_t x = 0; x < w; ++x) std::memcpy(d + 3 * x, s + 4 * x, 3);
          break;
        }
        for (std::size_t x = 0; x < w; ++x) {
          const std::uint32_t p = Le32(s + 4 * x);
          d[3 * x] = ch[2].Of(p);
          d[3 * x + 1] = ch[1].Of(p);
          d[3 * x + 2] = ch[0].Of(p);
        }
        break;
      case 16:
        for (std::size_t x = 0; x < w; ++x) {
          const std::uint32_t p = Le16(s + 2 * x);
          d[3 * x] = ch[2].Of(p);
          d[3 * x + 1] = ch[1].Of(p);
          d[3 * x + 2] = ch[0].Of(p);
        }
        break;
      default:
        break;
    }
    if (pad) std::memset(d + 3 * w, 0, pad);
  }
}

// RLE8 / RLE4, rows bottom-up. Bad codes end the decoding with a partial picture: runs are
// clipped at the row end, a literal run past the row or the data, a delta past the
// picture's edge or an end-of-line past the last row stop it. Every code consumes input,
// so the loop is bounded by the input length; undecoded pixels stay black.
void DecodeRle(const Layout& l, const std::uint8_t* src, std::uint64_t size, TBitmap& out) {
  std::memset(out.ScanLine(0), 0, out.Stride() * static_cast<std::size_t>(l.height));
  const bool four = l.compression == kRle4;
  const std::uint8_t* pal = l.palette.data();
  const int w = l.width;
  int x = 0;
  int y = 0;  // stored row, 0 at the bottom
  std::uint8_t* d = out.ScanLine(l.height - 1);
  auto put = [&](unsigned index) { std::memcpy(d + 3 * static_cast<std::size_t>(x++), pal + 3 * index, 3); };
  std::size_t i = 0;
  const std::size_t n = static_cast<std::size_t>(size);
  while (i + 2 <= n) {
    const unsigned count = src[i];
    const unsigned value = src[i + 1];
    i += 2;
    if (count > 0) {
      const int run = std::min<int>(static_cast<int>(count), w - x);
      const unsigned hi = four ? value >> 4 : value;
      const unsigned lo = four ? value & 15 : value;
      for (int k = 0; k < run; ++k) put((k & 1) ? lo : hi);
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      if (++y >= l.height) return;
      d = out.ScanLine(l.height - 1 - y);
    } else if (value == 1) {  // end of bitmap
      return;
    } else if (value == 2) {  // delta
      if (i + 2 > n) return;
      const int dx = src[i];
      const int dy = src[i + 1];
      i += 2;
      if (x + dx > w || y + dy >= l.height) return;
      x += dx;
      y += dy;
      d = out.ScanLine(l.height - 1 - y);
    } else {  // literal run of `value` pixels, padded to an even number of bytes
      const std::size_t bytes = four ? (value + 1) / 2 : value;
      const std::size_t available = n - i;
      const int fit = std::min<int>(static_cast<int>(value), w - x);
      for (int k = 0; k < fit; ++k) {
        const std::size_t at = four ? static_cast<std::size_t>(k) / 2 : static_cast<std::size_t>(k);
        if (at >= available) return;
        const unsigned byte = src[i + at];
        put(four ? ((k & 1) ? byte & 15 : byte >> 4) : byte);
      }
      if (fit < static_cast<int>(value) || bytes > available) return;
      i += bytes + (bytes & 1);
    }
  }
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
    if (srcSize < l.srcStride * static_cast<std::uint64_t>(l.height - 1) + l.rowBytes) {
      Fail("The bitmap's pixel data is truncated.");
    }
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

// Reads up to `want` bytes into buf[have..], returning the new fill level.
std::size_t ReadUpTo(int fd, const std::string& path, std::uint8_t* buf, std::size_t have, std::size_t want) {
  while (have < want) {
    const ssize_t n = ::read(fd, buf + have, want - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      FailFile(path, errno);
    }
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  return have;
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
