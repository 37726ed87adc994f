#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>

namespace velkast {

// Why writing a file failed: it could not be created (no such folder, no right to write,
// a read-only file, an invalid name), or fewer bytes could be written than given.
enum class WriteFailure { Create, Write };

class EFileWriteError : public std::runtime_error {
 public:
  EFileWriteError(WriteFailure failure, std::string path, int errorNumber, const std::string& message)
      : std::runtime_error(message), failure_(failure), path_(std::move(path)), errno_(errorNumber) {}
  WriteFailure Failure() const noexcept { return failure_; }
  const std::string& Path() const noexcept { return path_; }
  int ErrorNumber() const noexcept { return errno_; }

 private:
  WriteFailure failure_;
  std::string path_;
  int errno_;
};

// Writes a whole file so that a failure never destroys or truncates an existing one: the
// bytes go to a temporary file in the target's folder, which is renamed into place once
// every byte is written. A symbolic link is followed (its target is replaced). An existing
// target that is not a regular file (a device, a FIFO) is written directly. An existing
// target without write permission (mode bits included, so also for root) fails with
// WriteFailure::Create, as opening it for writing would have. Throws EFileWriteError.
class SafeFileWriter {
 public:
  explicit SafeFileWriter(const std::string& path);
  ~SafeFileWriter();  // without Commit(): the temporary file is removed, the target untouched
  SafeFileWriter(const SafeFileWriter&) = delete;
  SafeFileWriter& operator=(const SafeFileWriter&) = delete;

  void Write(const void* data, std::size_t size);
  void Commit();

 private:
  std::string path_;    // as given, for messages
  std::string target_;  // the file written, links resolved
  std::string temp_;
  int fd_ = -1;
  bool direct_ = false;
};

void WriteFileSafely(const std::string& path, const void* data, std::size_t size);

// Writes every byte to the descriptor, retrying short writes and EINTR. Returns 0, or the
// errno of the failure (ENOSPC for a write that takes nothing).
int WriteFully(int fd, const void* data, std::size_t size);

}  // namespace velkast
