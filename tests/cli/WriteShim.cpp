// Loaded with LD_PRELOAD into velkast-cli to make its writes to regular files fail, stall
// or pause part way, as a full disk or a mount that stops answering would. Set by:
//   VELKAST_SHIM_AFTER=N        bytes that go through before the action (default 0)
//   VELKAST_SHIM_ACTION=fail    the write fails with VELKAST_SHIM_ERRNO (default ENOSPC)
//                      stall    the write waits 60 s, whatever signal handlers run meanwhile
//                      pause    the write waits VELKAST_SHIM_PAUSE_MS once, then goes on
//   VELKAST_SHIM_STALL_RENAME=1 a rename waits 60 s
//   VELKAST_SHIM_TRUNCATE_SAME=N a truncation to the file's current size fails with errno N
//   VELKAST_SHIM_MARK=PATH      made when the action (or the rename's wait) begins
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<std::uint64_t> gWritten{0};
std::atomic<bool> gPaused{false};

long Number(const char* name, long fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::strtol(value, nullptr, 10) : fallback;
}

bool Is(const char* name, const char* value) {
  const char* got = std::getenv(name);
  return got != nullptr && std::strcmp(got, value) == 0;
}

void Mark() {
  if (const char* path = std::getenv("VELKAST_SHIM_MARK")) {
    const int fd = static_cast<int>(::syscall(SYS_openat, AT_FDCWD, path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    if (fd >= 0) ::syscall(SYS_close, fd);
  }
}

// Sleeps for `ms` milliseconds of the clock, going back to sleep after a handled signal,
// as a request to a FUSE daemon that stopped waits for anything but a fatal signal.
void Wait(long ms) {
  timespec end {};
  ::clock_gettime(CLOCK_MONOTONIC, &end);
  end.tv_sec += ms / 1000;
  end.tv_nsec += (ms % 1000) * 1000000;
  if (end.tv_nsec >= 1000000000) {
    end.tv_sec += 1;
    end.tv_nsec -= 1000000000;
  }
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &end, nullptr) == EINTR) {
  }
}

bool Regular(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// Whether the write of `size` bytes to `fd` may go ahead; sets errno where not.
bool MayWrite(int fd, std::size_t size) {
  if (size == 0 || !Regular(fd)) return true;
  const auto after = static_cast<std::uint64_t>(Number("VELKAST_SHIM_AFTER", 0));
  const std::uint64_t before = gWritten.fetch_add(size);
  if (before + size <= after) return true;
  if (Is("VELKAST_SHIM_ACTION", "fail")) {
    Mark();
    errno = static_cast<int>(Number("VELKAST_SHIM_ERRNO", ENOSPC));
    return false;
  }
  if (Is("VELKAST_SHIM_ACTION", "stall")) {
    Mark();
    Wait(60000);
  } else if (Is("VELKAST_SHIM_ACTION", "pause") && !gPaused.exchange(true)) {
    Mark();
    Wait(Number("VELKAST_SHIM_PAUSE_MS", 1000));
  }
  return true;
}

std::size_t Total(const iovec* iov, int count) {
  std::size_t n = 0;
  for (int i = 0; i < count; ++i) n += iov[i].iov_len;
  return n;
}

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

void StallRename() {
  if (Is("VELKAST_SHIM_STALL_RENAME", "1")) {
    Mark();
    Wait(60000);
  }
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* data, size_t size) {
  static const auto next = Next<ssize_t (*)(int, const void*, size_t)>("write");
  return MayWrite(fd, size) ? next(fd, data, size) : -1;
}

ssize_t writev(int fd, const iovec* iov, int count) {
  static const auto next = Next<ssize_t (*)(int, const iovec*, int)>("writev");
  return MayWrite(fd, Total(iov, count)) ? next(fd, iov, count) : -1;
}

ssize_t pwrite64(int fd, const void* data, size_t size, off_t offset) {
  static const auto next = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite64");
  return MayWrite(fd, size) ? next(fd, data, size, offset) : -1;
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) { return pwrite64(fd, data, size, offset); }

ssize_t pwritev64(int fd, const iovec* iov, int count, off_t offset) {
  static const auto next = Next<ssize_t (*)(int, const iovec*, int, off_t)>("pwritev64");
  return MayWrite(fd, Total(iov, count)) ? next(fd, iov, count, offset) : -1;
}

ssize_t pwritev(int fd, const iovec* iov, int count, off_t offset) { return pwritev64(fd, iov, count, offset); }

int ftruncate64(int fd, off_t length) {
  static const auto next = Next<int (*)(int, off_t)>("ftruncate64");
  struct stat st {};
  const long error = Number("VELKAST_SHIM_TRUNCATE_SAME", 0);
  if (error != 0 && ::fstat(fd, &st) == 0 && st.st_size == length) {
    errno = static_cast<int>(error);
    return -1;
  }
  return next(fd, length);
}

int ftruncate(int fd, off_t length) { return ftruncate64(fd, length); }

int renameat(int from, const char* old, int to, const char* name) {
  static const auto next = Next<int (*)(int, const char*, int, const char*)>("renameat");
  StallRename();
  return next(from, old, to, name);
}

int renameat2(int from, const char* old, int to, const char* name, unsigned flags) {
  static const auto next = Next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
  StallRename();
  return next(from, old, to, name, flags);
}

}  // extern "C"
