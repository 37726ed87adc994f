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
#include <cstring>
#include <ctime>

namespace velkast {
namespace {

[[noreturn]] void Throw(const std::string& path, int error, const char* what, FileAction action) {
  throw EFileError(path, error, std::string(what) + " \"" + path + "\": " + ErrorText(error), action);
}

// Runs `step(done)` until `size` bytes are done or it reports the end (0).
template <typename Step>
std::size_t Loop(std::size_t size, const std::string& path, const char* what, FileAction action, Step step) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = step(done);
    if (n < 0) {
      if (errno == EINTR) continue;
      Throw(path, errno, what, action);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

// Runs `step(buffers, done)`, a readv-like call on what is left to transfer, until every
// buffer is done or it reports the end.
template <typename Step>
std::size_t VectorLoop(std::span<iovec> buffers, const std::string& path, const char* what, FileAction action,
                       Step step) {
  std::size_t size = 0;
  for (const iovec& b : buffers) size += b.iov_len;
  std::size_t used = 0;
  return Loop(size, path, what, action, [&](std::size_t done) {
    UseUp(buffers, done - used);
    used = done;
    const int count = static_cast<int>(std::min<std::size_t>(buffers.size(), IOV_MAX));
    return step(buffers.data(), count, done);
  });
}

}  // namespace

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

FileDescriptor OpenFile(const std::string& path, int flags, mode_t mode) {
  for (;;) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    if (fd >= 0) return FileDescriptor(fd);
    if (errno != EINTR) Throw(path, errno, "Cannot open", FileAction::Open);
  }
}

std::size_t ReadUpTo(int fd, void* data, std::size_t size, const std::string& path) {
  auto* bytes = static_cast<std::uint8_t*>(data);
  return Loop(size, path, "Cannot read", FileAction::Read, [&](std::size_t done) { return ::read(fd, bytes + done, size - done); });
}

std::size_t ReadUpToAt(int fd, void* data, std::size_t size, off_t offset, const std::string& path) {
  auto* bytes = static_cast<std::uint8_t*>(data);
  return Loop(size, path, "Cannot read", FileAction::Read, [&](std::size_t done) {
    return ::pread(fd, bytes + done, size - done, offset + static_cast<off_t>(done));
  });
}

std::size_t ReadUpTo(int fd, std::span<iovec> buffers, const std::string& path) {
  return VectorLoop(buffers, path, "Cannot read", FileAction::Read,
                    [&](const iovec* iov, int count, std::size_t) { return ::readv(fd, iov, count); });
}

std::size_t ReadUpToAt(int fd, std::span<iovec> buffers, off_t offset, const std::string& path) {
  return VectorLoop(buffers, path, "Cannot read", FileAction::Read, [&](const iovec* iov, int count, std::size_t done) {
    return ::preadv(fd, iov, count, offset + static_cast<off_t>(done));
  });
}

void WriteFully(int fd, const void* data, std::size_t size, const std::string& path) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  const std::size_t done =
      Loop(size, path, "Cannot write", FileAction::Write, [&](std::size_t d) { return ::write(fd, bytes + d, size - d); });
  if (done != size) Throw(path, ENOSPC, "Cannot write", FileAction::Write);
}

std::size_t WriteFully(int fd, std::span<iovec> buffers, const std::string& path) {
  std::size_t size = 0;
  for (const iovec& b : buffers) size += b.iov_len;
  const std::size_t done = VectorLoop(buffers, path, "Cannot write", FileAction::Write,
                                      [&](const iovec* iov, int count, std::size_t) { return ::writev(fd, iov, count); });
  if (done != size) Throw(path, ENOSPC, "Cannot write", FileAction::Write);
  return done;
}

std::size_t WriteFullyAt(int fd, std::span<iovec> buffers, off_t offset, const std::string& path) {
  std::size_t size = 0;
  for (const iovec& b : buffers) size += b.iov_len;
  const std::size_t done =
      VectorLoop(buffers, path, "Cannot write", FileAction::Write, [&](const iovec* iov, int count, std::size_t d) {
        return ::pwritev(fd, iov, count, offset + static_cast<off_t>(d));
      });
  if (done != size) Throw(path, ENOSPC, "Cannot write", FileAction::Write);
  return done;
}

FileDescriptor OpenForReading(const std::string& path, bool streams, struct stat& st) {
  const auto fail = [&path](int error, const std::string& reason) {
    throw EFileError(path, error, "Cannot read the file \"" + path + "\": " + reason + ".");
  };
  const auto refuse = [&](const struct stat& s) {
    if (S_ISDIR(s.st_mode)) fail(EISDIR, ErrorText(EISDIR));
    if (!streams && !S_ISREG(s.st_mode)) fail(0, "Not a regular file");
  };
  if (!streams) {
    if (::stat(path.c_str(), &st) != 0) fail(errno, ErrorText(errno));
    refuse(st);
  }
  FileDescriptor fd;
  try {
    fd = OpenFile(path, O_RDONLY | O_NOCTTY | (streams ? 0 : O_NONBLOCK));
  } catch (const EFileError& e) {
    fail(e.ErrorNumber(), ErrorText(e.ErrorNumber()));
  }
  if (::fstat(fd.Get(), &st) != 0) fail(errno, ErrorText(errno));
  refuse(st);
  if (!streams) {
    const int flags = ::fcntl(fd.Get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) fail(errno, ErrorText(errno));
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
  try {
    if (S_ISREG(st.st_mode)) return ReadUpToAt(fd, data, size, 0, {});
  } catch (const EFileError&) {
    return std::nullopt;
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
  try {
    return ReadUpTo(out.Get(), data, static_cast<std::size_t>(n), {});
  } catch (const EFileError&) {
    return std::nullopt;
  }
}

}  // namespace velkast
