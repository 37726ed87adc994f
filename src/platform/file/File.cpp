#include "platform/file/File.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace velkast {

static_assert(kMaxBuffersPerCall == IOV_MAX);

namespace {

// Runs `step(done)` until `size` bytes are done or it reports the end (0), counting them
// in `done`; returns 0, or the errno of a failed step.
template <typename Step>
int Loop(std::size_t size, std::size_t& done, Step step) {
  done = 0;
  while (done < size) {
    const ssize_t n = step(done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// Runs `step(buffers, count, done)`, a readv-like call on what is left to transfer, until
// every buffer is done or it reports the end.
template <typename Step>
int VectorLoop(std::span<iovec> buffers, std::size_t& done, Step step) {
  std::size_t size = 0;
  for (const iovec& b : buffers) size += b.iov_len;
  std::size_t used = 0;
  return Loop(size, done, [&](std::size_t sofar) {
    UseUp(buffers, sofar - used);
    used = sofar;
    const int count = static_cast<int>(std::min(buffers.size(), kMaxBuffersPerCall));
    return step(buffers.data(), count, sofar);
  });
}

// The bytes a loop moved; a failure throws.
std::size_t Moved(int error, std::size_t done, FileAction action, const std::string& path) {
  if (error != 0) Throw(action, path, error);
  return done;
}

std::size_t Read(int fd, void* data, std::size_t size, int& error) {
  auto* bytes = static_cast<std::uint8_t*>(data);
  std::size_t done = 0;
  error = Loop(size, done, [&](std::size_t d) { return ::read(fd, bytes + d, size - d); });
  return done;
}

std::size_t ReadAt(int fd, void* data, std::size_t size, off_t offset, int& error) {
  auto* bytes = static_cast<std::uint8_t*>(data);
  std::size_t done = 0;
  error = Loop(size, done, [&](std::size_t d) { return ::pread(fd, bytes + d, size - d, offset + static_cast<off_t>(d)); });
  return done;
}

}  // namespace

EFileError::EFileError(FileAction action, std::string path, int errorNumber, std::string reason)
    : std::runtime_error(std::string("Cannot ") + ActionVerb(action) + " the file \"" + path + "\": " +
                         (reason.empty() ? ErrorText(errorNumber) : reason) + "."),
      action_(action),
      path_(std::move(path)),
      errno_(errorNumber),
      reason_(reason.empty() ? ErrorText(errorNumber) : std::move(reason)) {}

const char* ActionVerb(FileAction action) noexcept {
  switch (action) {
    case FileAction::Open: return "open";
    case FileAction::Create: return "create";
    case FileAction::Read: return "read";
    case FileAction::Write: break;
  }
  return "write";
}

void Throw(FileAction action, const std::string& path, int error) { throw EFileError(action, path, error); }

void UseUp(std::span<iovec>& buffers, std::size_t bytes) {
  while (!buffers.empty() && bytes >= buffers.front().iov_len) {
    bytes -= buffers.front().iov_len;
    buffers = buffers.subspan(1);
  }
  if (bytes > 0) {
    buffers.front().iov_base = static_cast<std::uint8_t*>(buffers.front().iov_base) + bytes;
    buffers.front().iov_len -= bytes;
  }
}

void FileDescriptor::Close() noexcept {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

std::string ErrorText(int errorNumber) { return std::strerror(errorNumber); }

mode_t CurrentUmask() {
  FileDescriptor status(::open("/proc/self/status", O_RDONLY | O_CLOEXEC));
  char text[4096];
  const ssize_t n = status.Valid() ? ::read(status.Get(), text, sizeof text - 1) : -1;
  if (n <= 0) return 077;
  text[n] = '\0';
  const char* line = std::strstr(text, "\nUmask:");
  if (line == nullptr) return 077;
  char* end = nullptr;
  const unsigned long mask = std::strtoul(line + 7, &end, 8);
  return end == line + 7 ? 077 : static_cast<mode_t>(mask & 0777);
}

FileDescriptor OpenAt(int folder, const char* name, int flags, mode_t mode, FileAction action,
                      const std::string& path) {
  for (;;) {
    const int fd = ::openat(folder, name, flags | O_CLOEXEC, mode);
    if (fd >= 0) return FileDescriptor(fd);
    if (errno != EINTR) Throw(action, path, errno);
  }
}

FileDescriptor OpenFile(const std::string& path, int flags, mode_t mode) {
  return OpenAt(AT_FDCWD, path.c_str(), flags, mode, FileAction::Open, path);
}

std::size_t ReadUpTo(int fd, void* data, std::size_t size, const std::string& path) {
  int error = 0;
  const std::size_t done = Read(fd, data, size, error);
  return Moved(error, done, FileAction::Read, path);
}

std::size_t ReadUpToAt(int fd, void* data, std::size_t size, off_t offset, const std::string& path) {
  int error = 0;
  const std::size_t done = ReadAt(fd, data, size, offset, error);
  return Moved(error, done, FileAction::Read, path);
}

std::size_t ReadUpTo(int fd, std::span<iovec> buffers, const std::string& path) {
  std::size_t done = 0;
  const int error = VectorLoop(buffers, done, [&](const iovec* iov, int count, std::size_t) { return ::readv(fd, iov, count); });
  return Moved(error, done, FileAction::Read, path);
}

std::size_t ReadUpToAt(int fd, std::span<iovec> buffers, off_t offset, const std::string& path) {
  std::size_t done = 0;
  const int error = VectorLoop(buffers, done, [&](const iovec* iov, int count, std::size_t d) {
    return ::preadv(fd, iov, count, offset + static_cast<off_t>(d));
  });
  return Moved(error, done, FileAction::Read, path);
}

void WriteFully(int fd, const void* data, std::size_t size, const std::string& path) {
  iovec buffer{const_cast<void*>(data), size};
  WriteFully(fd, std::span<iovec>(&buffer, 1), path);
}

namespace {

// Runs a writev-like `step` until every buffer is written; one that takes nothing fails as
// ENOSPC.
template <typename Step>
std::size_t WriteAll(std::span<iovec> buffers, const std::string& path, Step step) {
  std::size_t size = 0;
  for (const iovec& b : buffers) size += b.iov_len;
  std::size_t done = 0;
  Moved(VectorLoop(buffers, done, step), done, FileAction::Write, path);
  if (done != size) Throw(FileAction::Write, path, ENOSPC);
  return done;
}

}  // namespace

std::size_t WriteFully(int fd, std::span<iovec> buffers, const std::string& path) {
  return WriteAll(buffers, path, [&](const iovec* iov, int count, std::size_t) { return ::writev(fd, iov, count); });
}

std::size_t WriteFullyAt(int fd, std::span<iovec> buffers, off_t offset, const std::string& path) {
  return WriteAll(buffers, path, [&](const iovec* iov, int count, std::size_t d) {
    return ::pwritev(fd, iov, count, offset + static_cast<off_t>(d));
  });
}

FileDescriptor OpenForReading(const std::string& path, bool streams, struct stat& st) {
  const auto refuse = [&](const struct stat& s) {
    if (S_ISDIR(s.st_mode)) Throw(FileAction::Read, path, EISDIR);
    if (!streams && !S_ISREG(s.st_mode)) throw EFileError(FileAction::Read, path, 0, "Not a regular file");
  };
  if (!streams) {
    if (::stat(path.c_str(), &st) != 0) Throw(FileAction::Read, path, errno);
    refuse(st);
  }
  FileDescriptor fd = OpenAt(AT_FDCWD, path.c_str(), O_RDONLY | O_NOCTTY | (streams ? 0 : O_NONBLOCK), 0,
                             FileAction::Read, path);
  if (::fstat(fd.Get(), &st) != 0) Throw(FileAction::Read, path, errno);
  refuse(st);
  if (!streams) {
    const int flags = ::fcntl(fd.Get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) Throw(FileAction::Read, path, errno);
  }
  return fd;
}

namespace {

// Waits until the pipe holds `size` bytes or its writers have gone; false on a failure.
bool WaitForPipeBytes(int fd, std::size_t size) {
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, -1) < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    int available = 0;
    if (::ioctl(fd, FIONREAD, &available) != 0) return false;
    if (static_cast<std::size_t>(available) >= size || (p.revents & (POLLHUP | POLLERR))) return true;
    // Some bytes have come and the writer is still there: look again shortly.
    const timespec pause{0, 1000000};
    ::nanosleep(&pause, nullptr);
  }
}

}  // namespace

std::optional<std::size_t> PeekStart(int fd, void* data, std::size_t size) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  int error = 0;
  if (S_ISREG(st.st_mode)) {
    const std::size_t got = ReadAt(fd, data, size, 0, error);
    return error == 0 ? std::optional<std::size_t>(got) : std::nullopt;
  }
  if (!S_ISFIFO(st.st_mode) || !WaitForPipeBytes(fd, size)) return std::nullopt;
  // tee copies the bytes into a pipe of our own and leaves them in the input.
  int copy[2];
  if (::pipe2(copy, O_CLOEXEC) != 0) return std::nullopt;
  const FileDescriptor out(copy[0]);
  const FileDescriptor in(copy[1]);
  ssize_t n;
  do {
    n = ::tee(fd, in.Get(), size, 0);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return n == 0 ? std::optional<std::size_t>(0) : std::nullopt;
  const std::size_t got = Read(out.Get(), data, static_cast<std::size_t>(n), error);
  return error == 0 ? std::optional<std::size_t>(got) : std::nullopt;
}

}  // namespace velkast
