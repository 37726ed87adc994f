#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>

namespace velkast {

// What failed: opening a file, creating one (or getting ready to replace it), reading or
// writing. The windows word a file that cannot be created apart from a short write.
enum class FileAction { Open, Create, Read, Write };

// The one error of reading and writing files. It carries the facts, which each front end
// words in its own way: the action, the path, the errno (0 where the system gave none)
// and the reason, which is strerror(errno) unless a reason of our own was given. what()
// is the plain sentence "Cannot read the file "PATH": REASON." for whoever shows it as is.
class EFileError : public std::runtime_error {
 public:
  EFileError(FileAction action, std::string path, int errorNumber, std::string reason = {});
  FileAction Action() const noexcept { return action_; }
  const std::string& Path() const noexcept { return path_; }
  int ErrorNumber() const noexcept { return errno_; }
  const std::string& Reason() const noexcept { return reason_; }
  // A file written in place lost its old content before the failure: it holds neither
  // the old nor the new content whole.
  bool OldLost() const noexcept { return oldLost_; }
  void SetOldLost() noexcept { oldLost_ = true; }

 private:
  FileAction action_;
  std::string path_;
  int errno_;
  std::string reason_;
  bool oldLost_ = false;
};

// "open", "create", "read" or "write".
const char* ActionVerb(FileAction action) noexcept;

// Throws EFileError for `error`, an errno.
[[noreturn]] void Throw(FileAction action, const std::string& path, int error);

// Owns one descriptor and closes it once. Every descriptor we open carries O_CLOEXEC.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
  ~FileDescriptor() { Close(); }
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int Get() const noexcept { return fd_; }
  bool Valid() const noexcept { return fd_ >= 0; }
  int Release() noexcept { return std::exchange(fd_, -1); }
  void Close() noexcept;

 private:
  int fd_ = -1;
};

// openat(2) with O_CLOEXEC added, retried when a signal interrupts it; throws EFileError
// with `action` and `path` (which names the file in the error) on failure.
FileDescriptor OpenAt(int folder, const char* name, int flags, mode_t mode, FileAction action,
                      const std::string& path);
// open(2) the same way; a failure is FileAction::Open.
FileDescriptor OpenFile(const std::string& path, int flags, mode_t mode = 0);

// The process's umask, read without changing it (umask(2) cannot be read without
// setting it, which would race with other threads making files); 077 where unknown.
mode_t CurrentUmask();

// "strerror(errorNumber)".
std::string ErrorText(int errorNumber);

// The loops below retry EINTR and short transfers and throw EFileError. `path` only names
// the file in the error.

// Reads until `size` bytes or the end of the input; returns how many arrived.
std::size_t ReadUpTo(int fd, void* data, std::size_t size, const std::string& path);
// The same at an offset, without moving the file position (pread).
std::size_t ReadUpToAt(int fd, void* data, std::size_t size, off_t offset, const std::string& path);
// The most buffers one vectored call takes (IOV_MAX on Linux); longer lists go in turns.
inline constexpr std::size_t kMaxBuffersPerCall = 1024;
// Moves `buffers` past `bytes` bytes that were filled.
void UseUp(std::span<iovec>& buffers, std::size_t bytes);
// Vectored forms: fill the buffers in turn until all are full or the input ends, and
// return how many bytes arrived. The entries are used up (changed) as they fill.
std::size_t ReadUpTo(int fd, std::span<iovec> buffers, const std::string& path);
std::size_t ReadUpToAt(int fd, std::span<iovec> buffers, off_t offset, const std::string& path);
// Writes every byte; a write that takes nothing fails as ENOSPC.
void WriteFully(int fd, const void* data, std::size_t size, const std::string& path);
// Vectored form: writes the buffers in turn, using the entries up; returns the bytes written.
std::size_t WriteFully(int fd, std::span<iovec> buffers, const std::string& path);
// The same at an offset, without moving the file position (pwritev).
std::size_t WriteFullyAt(int fd, std::span<iovec> buffers, off_t offset, const std::string& path);

// Opens a file to read, with its status in `st`. A folder is refused. Without `streams`
// only a regular file is taken: it is looked at before it is opened, so no device is
// opened at all, and opened without waiting, so a FIFO that takes the place of the file in
// between is refused too rather than waited on. With `streams` pipes, FIFOs and devices
// are opened as `cat` opens them. Throws EFileError with FileAction::Read.
FileDescriptor OpenForReading(const std::string& path, bool streams, struct stat& st);

// The first `size` bytes of an open file, looked at without taking them from it, so that
// a reader chosen by them still reads the whole file: pread for a regular file, tee(2)
// for a pipe or FIFO (waiting, as a read would, until they have arrived or the writers
// have gone). Returns how many there are (fewer at the end of the input), or nothing for
// a file that cannot be looked into (a device, a socket) or a failure to look.
std::optional<std::size_t> PeekStart(int fd, void* data, std::size_t size);

}  // namespace velkast
