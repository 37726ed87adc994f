#include "platform/bitmap/TBitmap.h"

#include <sys/mman.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/bitmap/PixelFault.h"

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

// A fresh picture's first touch costs a page fault per page, which, taken one by one
// inside the read that fills the picture, cost more than the read itself. Buffers of
// 512 KiB and more are therefore page-aligned and their pages made before anything is
// written (MADV_POPULATE_WRITE), in 4 KiB pages: 2 MiB pages make the kernel compact
// memory first wherever it is mostly page cache, as a desktop's is (600 to 700 ms for
// 300 MB). The advice is only advice: where the kernel does not know it, the pages come
// as they are touched.
constexpr std::size_t kPopulated = std::size_t{512} << 10;
constexpr std::size_t kPage = 4096;

// Most of a fresh page's cost is the kernel clearing it, which several processors do side
// by side: a large buffer's pages are made in a few pieces at once, the caller waiting for
// all of them. At 10000 x 10000 this took the first open from 2.96 to 1.6-1.9 times a
// second one.
constexpr std::size_t kPopulatedInPieces = std::size_t{32} << 20;
constexpr unsigned kMostPieces = 4;

void PopulatePages(void* pixels, std::size_t size) {
  const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
  const unsigned pieces = size < kPopulatedInPieces ? 1 : std::min(kMostPieces, processors);
  const std::size_t piece = (size / pieces + kPage - 1) & ~(kPage - 1);
  auto* bytes = static_cast<std::uint8_t*>(pixels);
  const auto populate = [&](std::size_t from) {
    ::madvise(bytes + from, std::min(piece, size - from), MADV_POPULATE_WRITE);
  };
  std::vector<std::thread> helpers;
  try {
    for (std::size_t from = piece; from < size; from += piece) helpers.emplace_back(populate, from);
  } catch (const std::system_error&) {
    // No thread to be had: the pieces left come as they are touched.
  }
  populate(0);
  for (std::thread& helper : helpers) helper.join();
}

std::function<bool(std::uint64_t)>& AllocationFault() {
  static std::function<bool(std::uint64_t)> fault;
  return fault;
}

}  // namespace

EBitmapError::EBitmapError(const std::string& reason)
    : std::runtime_error(reason.empty() ? reason
                                        : static_cast<char>(std::toupper(static_cast<unsigned char>(reason[0]))) +
                                              reason.substr(1) + "."),
      reason_(reason) {}

void FailNoMemory(const char* purpose) {
  throw EBitmapError(std::string("there is not enough memory to ") + purpose + " the picture");
}

void FreePixels::operator()(std::uint8_t* pixels) const noexcept { std::free(pixels); }

void SetPixelAllocationFault(std::function<bool(std::uint64_t)> fails) { AllocationFault() = std::move(fails); }

PixelBuffer NewPixels(std::uint64_t bytes) {
  if (bytes == 0) return nullptr;
  if (bytes > std::numeric_limits<std::size_t>::max() - kPage) throw std::bad_alloc();
  if (AllocationFault() && AllocationFault()(bytes)) throw std::bad_alloc();
  const std::size_t size = static_cast<std::size_t>(bytes);
  void* pixels = nullptr;
  if (size >= kPopulated) {
    const std::size_t rounded = (size + kPage - 1) & ~(kPage - 1);
    pixels = std::aligned_alloc(kPage, rounded);
    if (pixels) PopulatePages(pixels, rounded);
  } else {
    pixels = std::malloc(size);
  }
  if (!pixels) throw std::bad_alloc();
  return PixelBuffer(static_cast<std::uint8_t*>(pixels));
}

TBitmap::TBitmap(const TBitmap& other) { *this = other; }

TBitmap& TBitmap::operator=(const TBitmap& other) {
  if (this == &other) return *this;
  TBitmap copy;
  OrNoMemory("copy", [&] { copy.Allocate(other.width_, other.height_, other.format_); });
  if (copy.bits_) {
    std::memcpy(copy.bits_.get(), other.bits_.get(), copy.stride_ * static_cast<std::size_t>(copy.height_));
  }
  return *this = std::move(copy);
}

void TBitmap::Allocate(int width, int height, TPixelFormat format) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  const std::uint64_t bytes = std::uint64_t{StrideFor(width)} * static_cast<std::uint64_t>(height);
  bits_ = NewPixels(bytes);
  capacity_ = bytes;
  width_ = width;
  height_ = height;
  stride_ = StrideFor(width);
  format_ = format;
}

void TBitmap::Reuse(int width, int height, TPixelFormat format) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  const std::uint64_t bytes = std::uint64_t{StrideFor(width)} * static_cast<std::uint64_t>(height);
  if (!bits_ || bytes > capacity_ || bytes * 2 <= capacity_) {
    Allocate(width, height, format);
    return;
  }
  width_ = width;
  height_ = height;
  stride_ = StrideFor(width);
  format_ = format;
}

void TBitmap::Resize(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == width_ && height == height_) return;
  TBitmap next;
  OrNoMemory("resize", [&] { next.Allocate(width, height, format_); });
  if (next.bits_) {
    // Only the bytes the old pixels do not cover are zeroed.
    const int rows = std::min(height, height_);
    const std::size_t bytes = 3 * static_cast<std::size_t>(std::min(width, width_));
    for (int y = 0; y < rows; ++y) {
      std::memcpy(next.ScanLine(y), ScanLine(y), bytes);
      std::memset(next.ScanLine(y) + bytes, 0, next.stride_ - bytes);
    }
    std::memset(next.ScanLine(rows), 0, next.stride_ * static_cast<std::size_t>(height - rows));
  }
  *this = std::move(next);
}

void TBitmap::SetWidth(int width) { Resize(width, height_); }
void TBitmap::SetHeight(int height) { Resize(width_, height); }
void TBitmap::SetSize(int width, int height) { Resize(width, height); }

void TBitmap::AssignAs24Bit(const TBitmap& source) {
  if (this != &source) {
    OrNoMemory("copy", [&] { Reuse(source.width_, source.height_, TPixelFormat::pf24bit); });
    if (bits_) std::memcpy(bits_.get(), source.bits_.get(), stride_ * static_cast<std::size_t>(height_));
  }
  format_ = TPixelFormat::pf24bit;
}

}  // namespace velkast
