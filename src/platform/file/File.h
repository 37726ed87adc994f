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

// The one error of reading and writing files: what() is a sentence a person understands;
// the path, errno and action are kept for callers that word their own message.
class EFileError : public std::runtime_error {
 public:
  EFileError(std::string path, int errorNumber, const std::string& message, FileAction action = FileAction::Read)
      : std::runtime_error(message), path_(std::move(path)), errno_(errorNumber), action_(action) {}
  const std::string& Path() const noexcept { return path_; }
  int ErrorNumber() const noexcept { return errno_; }
  FileAction Action() const noexcept { return action_; }
  // A file written in place lost its old content before the failure: it holds neither
  // the old nor the new content whole.
  bool OldLost() const noexcept { return oldLost_; }
  void SetOldLost() noexcept { oldLost_ = true; }

 private:
  std::string path_;
  int errno_;
  FileAction action_;
  bool oldLost_ = false;
};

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

// open(2) with O_CLOEXEC added; throws EFileError naming the path on failure.
FileDescriptor OpenFile(const std::string& path, int flags, mode_t mode = 0);

// "strerror(errorNumber)".
std::string ErrorText(int errorNumber);

// The loops below retry EINTR and short transfers. `path` only names the file in the
// error they throw.

// Reads until `size` bytes or the end of the input; returns how many arrived.
std::size_t ReadUpTo(int fd, void* data, std::size_t size, const std::string& path);
// The same at an offset, without moving the file position (pread).
std::size_t ReadUpToAt(int fd, void* data, std::size_t size, off_t offset, const std::string& path);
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
// are opened as `cat` opens them. Throws EFileError, whose message reads "Cannot read the
// file "PATH": REASON.".
FileDescriptor OpenForReading(const std::string& path, bool streams, struct stat& st);

// The first `size` bytes of an open file, looked at without taking them from it, so that
// a reader chosen by them still reads the whole file: pread for a regular file, tee(2)
// for a pipe or FIFO (waiting, as a read would, until they have arrived or the writers
// have gone). Returns how many there are (fewer at the end of the input), or nothing for
// a file that cannot be looked into (a device, a socket) or a failure to look.
std::optional<std::size_t> PeekStart(int fd, void* data, std::size_t size);

}  // namespace velkast
