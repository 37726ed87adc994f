#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/bitmap/PixelMemory.h"

namespace velkast {

// The pixel-format class a loaded bitmap reports; it follows from the file's
// information header. Pixels are always held decoded as 24-bit colour.
enum class TPixelFormat {
  pfDevice,  // run-length compressed files
  pf1bit,
  pf4bit,
  pf8bit,
  pf15bit,
  pf16bit,
  pf24bit,
  pf32bit,
  pfCustom,
};

// "device-dependent", "1-bit", ... "custom".
const char* PixelFormatName(TPixelFormat format) noexcept;

// The error of a picture that cannot be used or made: its content is refused, or memory
// runs out. (A file that cannot be opened, read or written throws EFileError.) It carries
// its reason as a clause, "the bitmap's header is truncated", for each front end to word;
// what() is that reason as a sentence.
class EBitmapError : public std::runtime_error {
 public:
  explicit EBitmapError(const std::string& reason);
  const std::string& Reason() const noexcept { return reason_; }

 private:
  std::string reason_;
};

// What a load accepts; the caller chooses, the defaults are the program's.
struct LoadOptions {
  // The largest decoded picture, in bytes of 24-bit rows (1 GiB). The headers are checked
  // against it before anything is allocated or read beyond them.
  std::uint64_t maxDecodedBytes = std::uint64_t{1} << 30;
  // How many bytes from the start are read for the headers before the pixel data. Every
  // header, mask and palette byte lies within the first 1178, so less counts as that.
  std::size_t headerPrefix = 64 * 1024;
  // Also read pipes, FIFOs and devices, as `cat` does (waiting for a writer). Without it
  // anything but a regular file is refused at once, without waiting.
  bool streams = false;
  // Decode into the bitmap's own memory where it holds the picture (see Reuse), so that
  // opening a picture again touches no fresh memory. A load that fails once the headers
  // are read then leaves the bitmap empty instead of as it was.
  bool intoOwnMemory = false;
};

// A bitmap held as 24-bit pixels in contiguous memory: rows top-down (row 0 at the top
// as displayed), each pixel stored blue, green, red, each row padded to 4 bytes (the
// layout of a BMP row, so files are read and written row by row, straight from and into
// the rows).
// An operation that fails leaves the bitmap as it was: new pixels are made aside and
// swapped in. Running out of memory throws EBitmapError with a sentence that says so.
class TBitmap {
 public:
  TBitmap() = default;
  TBitmap(const TBitmap& other);
  TBitmap& operator=(const TBitmap& other);
  // A bitmap moved from is empty.
  TBitmap(TBitmap&& other) noexcept { *this = std::move(other); }
  TBitmap& operator=(TBitmap&& other) noexcept {
    width_ = std::exchange(other.width_, 0);
    height_ = std::exchange(other.height_, 0);
    format_ = std::exchange(other.format_, TPixelFormat::pfDevice);
    stride_ = std::exchange(other.stride_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    bits_ = std::move(other.bits_);
    return *this;
  }

  int Width() const noexcept { return width_; }
  int Height() const noexcept { return height_; }
  bool Empty() const noexcept { return width_ == 0 || height_ == 0; }
  TPixelFormat PixelFormat() const noexcept { return format_; }
  std::size_t Stride() const noexcept { return stride_; }

  // Resizing keeps the pixels that still fit (new ones are black); sizes below 0 count as 0.
  void SetWidth(int width);
  void SetHeight(int height);
  void SetSize(int width, int height);
  void SetPixelFormat(TPixelFormat format) noexcept { format_ = format; }

  // Makes this a 24-bit bitmap of the source's size holding the source's pixels: the
  // unscaled draw of the source at (0, 0) that a working copy is made with. It is
  // overwritten in its own memory where that holds the pixels (see Reuse), which cannot
  // fail; else in new memory, leaving it as it was if there is none.
  void AssignAs24Bit(const TBitmap& source);

  // Colour values 0x00BBGGRR. The checked pair behaves like a canvas: outside the bitmap
  // a read gives 0xFFFFFFFF and a write changes nothing.
  std::uint32_t GetPixel(int x, int y) const noexcept {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0xFFFFFFFFu;
    return PixelAt(x, y);
  }
  void SetPixel(int x, int y, std::uint32_t colour) noexcept {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    SetPixelAt(x, y, colour);
  }
  // Unchecked access for hot loops; the caller keeps (x, y) inside the bitmap.
  std::uint32_t PixelAt(int x, int y) const noexcept {
    const std::uint8_t* p = ScanLine(y) + 3 * static_cast<std::size_t>(x);
    return std::uint32_t{p[2]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[0]} << 16);
  }
  void SetPixelAt(int x, int y, std::uint32_t colour) noexcept {
    std::uint8_t* p = ScanLine(y) + 3 * static_cast<std::size_t>(x);
    p[0] = static_cast<std::uint8_t>(colour >> 16);
    p[1] = static_cast<std::uint8_t>(colour >> 8);
    p[2] = static_cast<std::uint8_t>(colour);
  }

  // Row y (0 at the top): Width() pixels of blue, green, red bytes.
  std::uint8_t* ScanLine(int y) noexcept { return bits_.get() + static_cast<std::size_t>(y) * stride_; }
  const std::uint8_t* ScanLine(int y) const noexcept {
    return bits_.get() + static_cast<std::size_t>(y) * stride_;
  }

  // Row stride of a 24-bit row of the given width: 3 bytes a pixel, padded to 4.
  static std::size_t StrideFor(int width) noexcept {
    return (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
  }

  // Replaces the pixels with an uninitialised buffer of the given size. For the reader,
  // which fills every byte; throws std::bad_alloc, leaving the bitmap as it was.
  void Allocate(int width, int height, TPixelFormat format);
  // As Allocate, but the bitmap keeps its own memory (and whatever it holds) where that
  // has room for the new size and is no more than twice what it needs, so memory still
  // follows the picture: a picture made again at its size touches no fresh memory.
  void Reuse(int width, int height, TPixelFormat format);

 private:
  void Resize(int width, int height);

  int width_ = 0;
  int height_ = 0;
  TPixelFormat format_ = TPixelFormat::pfDevice;
  std::size_t stride_ = 0;
  std::uint64_t capacity_ = 0;  // bytes of bits_
  PixelBuffer bits_;
};

}  // namespace velkast
