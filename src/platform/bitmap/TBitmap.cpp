#include "platform/bitmap/TBitmap.h"

#include <algorithm>
#include <cstring>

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
  bits_.reset(bytes ? new std::uint8_t[bytes] : nullptr);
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
  std::memset(bits_.get(), 0, stride_ * static_cast<std::size_t>(height_));
  const int rows = std::min(height_, old.height_);
  const std::size_t bytes = 3 * static_cast<std::size_t>(std::min(width_, old.width_));
  for (int y = 0; y < rows; ++y) std::memcpy(ScanLine(y), old.ScanLine(y), bytes);
}

void TBitmap::SetWidth(int width) { Resize(width, height_); }
void TBitmap::SetHeight(int height) { Resize(width_, height); }
void TBitmap::SetSize(int width, int height) { Resize(width, height); }

void TBitmap::AssignAs24Bit(const TBitmap& source) {
  if (this != &source) *this = source;
  format_ = TPixelFormat::pf24bit;
}

}  // namespace velkast
