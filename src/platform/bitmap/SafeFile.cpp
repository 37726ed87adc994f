#include "platform/bitmap/SafeFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace velkast {
namespace {

[[noreturn]] void Fail(WriteFailure failure, const std::string& path, int error) {
  const std::string verb = failure == WriteFailure::Create ? "Cannot create the file \"" : "Cannot write the file \"";
  throw EFileWriteError(failure, path, error, verb + path + "\": " + std::strerror(error) + ".");
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a write to `path` lands in: links are followed, also a dangling one (whose
// target is then created). A path that does not exist yet is returned as given.
std::string ResolveTarget(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    char resolved[PATH_MAX];
    if (::realpath(current.c_str(), resolved) != nullptr) return resolved;
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    std::vector<char> link(PATH_MAX + 1);
    const ssize_t n = ::readlink(current.c_str(), link.data(), PATH_MAX);
    if (n <= 0) return current;
    std::string next(link.data(), static_cast<std::size_t>(n));
    if (next[0] != '/') next = FolderOf(current) + "/" + next;
    current = next;
  }
  return current;
}

mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

SafeFileWriter::SafeFileWriter(const std::string& path) : path_(path), target_(ResolveTarget(path)) {
  struct stat st {};
  const bool exists = ::stat(target_.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) Fail(WriteFailure::Create, path_, EISDIR);
    // A device or FIFO cannot be replaced by a rename: write to it as it is.
    fd_ = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) Fail(WriteFailure::Create, path_, errno);
    direct_ = true;
    return;
  }
  mode_t mode = NewFileMode();
  if (exists) {
    // Root passes access(); the mode bits still mark a file the user made read-only.
    if (::access(target_.c_str(), W_OK) != 0) Fail(WriteFailure::Create, path_, errno);
    if ((st.st_mode & 0222) == 0) Fail(WriteFailure::Create, path_, EACCES);
    mode = st.st_mode & 07777;
  }
  std::string pattern = FolderOf(target_) + "/." + NameOf(target_) + ".XXXXXX";
  fd_ = ::mkstemp(pattern.data());
  if (fd_ < 0) Fail(WriteFailure::Create, path_, errno);
  temp_ = pattern;
  if (::fchmod(fd_, mode) != 0) {
    const int error = errno;
    ::close(fd_);
    fd_ = -1;
    ::unlink(temp_.c_str());
    temp_.clear();
    Fail(WriteFailure::Create, path_, error);
  }
  if (exists) (void)!::fchown(fd_, st.st_uid, st.st_gid);  // keeps the owner where allowed
}

SafeFileWriter::~SafeFileWriter() {
  if (fd_ >= 0) ::close(fd_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

int WriteFully(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return ENOSPC;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

void SafeFileWriter::Write(const void* data, std::size_t size) {
  if (fd_ < 0) Fail(WriteFailure::Write, path_, EBADF);
  if (const int error = WriteFully(fd_, data, size); error != 0) Fail(WriteFailure::Write, path_, error);
}

void SafeFileWriter::Commit() {
  if (fd_ < 0) Fail(WriteFailure::Write, path_, EBADF);
  // Devices and FIFOs may not support fsync; their data has been handed over already.
  if (::fsync(fd_) != 0 && !(direct_ && (errno == EINVAL || errno == EROFS || errno == ENOTSUP))) {
    Fail(WriteFailure::Write, path_, errno);
  }
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) Fail(WriteFailure::Write, path_, errno);
  if (direct_) return;
  if (::rename(temp_.c_str(), target_.c_str()) != 0) Fail(WriteFailure::Write, path_, errno);
  temp_.clear();
}

void WriteFileSafely(const std::string& path, const void* data, std::size_t size) {
  SafeFileWriter writer(path);
  writer.Write(data, size);
  writer.Commit();
}

}  // namespace velkast
