#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace velkast {

// Every buffer of pixels (a bitmap's rows, the rows a reader or writer passes through)
// comes from NewPixels and goes back with std::free.
struct FreePixels {
  void operator()(std::uint8_t* pixels) const noexcept;
};
using PixelBuffer = std::unique_ptr<std::uint8_t[], FreePixels>;

// An uninitialised buffer of `bytes` bytes (null for 0). Throws std::bad_alloc.
PixelBuffer NewPixels(std::uint64_t bytes);

// Throws EBitmapError with the reason "there is not enough memory to <purpose> the picture".
[[noreturn]] void FailNoMemory(const char* purpose);

// Runs `step` and returns what it returns; a failed allocation becomes that error.
template <typename Step>
auto OrNoMemory(const char* purpose, Step step) {
  try {
    return step();
  } catch (const std::bad_alloc&) {
    FailNoMemory(purpose);
  }
}

}  // namespace velkast
