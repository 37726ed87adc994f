#pragma once

// What the fuzz targets share: how a broken promise ends the run, pixel comparison, the
// decoding cap, the check of zero row padding, and an anonymous in-memory file holding
// the input.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/bitmap/TBitmap.h"
#include "platform/file/File.h"

namespace velkast::fuzz {

// The name of the fuzz target, for its messages; each target defines it.
extern const char* const kTarget;

// 1 MiB pictures at most, so that every run stays fast; the cap's checks are the same at
// any value.
inline constexpr std::uint64_t kMaxDecodedBytes = 0x100000;

[[noreturn]] inline void Broken(const char* what) {
  std::fprintf(stderr, "%s: %s\n", kTarget, what);
  std::abort();
}

inline bool SamePixels(const TBitmap& a, const TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  const std::size_t bytes = 3 * static_cast<std::size_t>(a.Width());
  for (int y = 0; y < a.Height(); ++y) {
    if (std::memcmp(a.ScanLine(y), b.ScanLine(y), bytes) != 0) return false;
  }
  return true;
}

// Ends the run unless every byte past a row's pixels, up to its stride, is zero.
inline void CheckRowPadding(const TBitmap& bitmap) {
  const std::size_t bytes = 3 * static_cast<std::size_t>(bitmap.Width());
  for (int y = 0; y < bitmap.Height(); ++y) {
    const std::uint8_t* row = bitmap.ScanLine(y);
    for (std::size_t i = bytes; i < bitmap.Stride(); ++i) {
      if (row[i] != 0) Broken("row padding is not zero");
    }
  }
}

// Writes all the bytes to the descriptor, or ends the run.
inline void WriteAll(int fd, const std::uint8_t* data, std::size_t size, const char* what) {
  try {
    WriteFully(fd, data, size, what);
  } catch (const EFileError& error) {
    Broken(error.what());
  }
}

// A memfd holding the bytes; the caller closes it.
inline int MemoryFile(const std::uint8_t* data, std::size_t size) {
  const int fd = ::memfd_create(kTarget, MFD_CLOEXEC);
  if (fd < 0) Broken("memfd_create failed");
  WriteAll(fd, data, size, "the memory file");
  return fd;
}

}  // namespace velkast::fuzz
