#include "platform/bitmap/TBitmap.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace velkast {

const char* PixelFormatName(TPixelFormat format) noexcept {
  switch (format) {
    case TPixelFormat::pfDevice: return "device-dependent";
    case TPixelFormat::pf1bit: return "1-bit";
    case TPixelFormat::pf4bit: return "4-bit";
    case TPixelFormat::pf8bit: return "8-bit";
    case TPixelFormat::pf15bit: return "15-bit";
    case TPixelFormat::pf16bit: return "16-bit";
    case TPixelFormat::pf24bit: return "24-bit";
    case TPixelFormat::pf32bit: return "32-bit";
    case TPixelFormat::pfCustom: return "custom";
  }
  return "custom";
}

namespace {

// A fresh picture's first touch costs a page fault per page, which for a loaded picture
// costs more than reading it. Buffers of 4 MiB and more are therefore aligned to 2 MiB
// and offered for transparent huge pages, a fault per 2 MiB where the system allows it.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::uint8_t* NewBits(std::size_t bytes) {
  void* bits = nullptr;
  if (bytes >= 2 * kHugePage) {
    const std::size_t rounded = (bytes + kHugePage - 1) & ~(kHugePage - 1);
    bits = std::aligned_alloc(kHugePage, rounded);
    if (bits) ::madvise(bits, rounded, MADV_HUGEPAGE);  // only advice: failing changes nothing
  } else {
    bits = std::malloc(bytes);
  }
  if (!bits) throw std::bad_alloc();
  return static_cast<std::uint8_t*>(bits);
}

}  // namespace

void TBitmap::FreeBits::operator()(std::uint8_t* bits) const noexcept { std::free(bits); }

TBitmap::TBitmap(const TBitmap& other) { *this = other; }

TBitmap& TBitmap::operator=(const TBitmap& other) {
  if (this == &other) return *this;
  Allocate(other.width_, other.height_, other.format_);
  if (bits_) std::memcpy(bits_.get(), other.bits_.get(), stride_ * static_cast<std::size_t>(height_));
  return *this;
}

void TBitmap::Allocate(int width, int height, TPixelFormat format) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  const std::uint64_t bytes = std::uint64_t{StrideFor(width)} * static_cast<std::uint64_t>(height);
  if (bytes > kMaxDecodedBytes) {
    throw EBitmapError("The picture is too large: " + std::to_string(width) + " x " +
                       std::to_string(height) + " pixels.");
  }
  bits_.reset(bytes ? NewBits(static_cast<std::size_t>(bytes)) : nullptr);
  width_ = width;
  height_ = height;
  stride_ = StrideFor(width);
  format_ = format;
}

void TBitmap::Resize(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == width_ && height == height_) return;
  TBitmap old = std::move(*this);
  Allocate(width, height, old.format_);
  if (!bits_) return;
  // Only the bytes the old pixels do not cover are zeroed.
  const int rows = std::min(height_, old.height_);
  const std::size_t bytes = 3 * static_cast<std::size_t>(std::min(width_, old.width_));
  for (int y = 0; y < rows; ++y) {
    std::memcpy(ScanLine(y), old.ScanLine(y), bytes);
    std::memset(ScanLine(y) + bytes, 0, stride_ - bytes);
  }
  std::memset(ScanLine(rows), 0, stride_ * static_cast<std::size_t>(height_ - rows));
}

void TBitmap::SetWidth(int width) { Resize(width, height_); }
void TBitmap::SetHeight(int height) { Resize(width_, height); }
void TBitmap::SetSize(int width, int height) { Resize(width, height); }

void TBitmap::AssignAs24Bit(const TBitmap& source) {
  if (this != &source) *this = source;
  format_ = TPixelFormat::pf24bit;
}

}  // namespace velkast
