#pragma once

// What the fuzz targets share: how a broken promise ends the run, pixel comparison, and
// an anonymous in-memory file holding the input.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/bitmap/TBitmap.h"

namespace velkast::fuzz {

// The name of the fuzz target, for its messages; each target defines it.
extern const char* const kTarget;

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

// A memfd holding the bytes; the caller closes it.
inline int MemoryFile(const std::uint8_t* data, std::size_t size) {
  const int fd = ::memfd_create(kTarget, MFD_CLOEXEC);
  if (fd < 0) Broken("memfd_create failed");
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) Broken("writing the memory file failed");
    done += static_cast<std::size_t>(n);
  }
  return fd;
}

}  // namespace velkast::fuzz
