#include "platform/file/SafeFile.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <iterator>
#include <vector>

namespace velkast {
namespace {

std::atomic<bool> gNamedOnly{false};
std::atomic<bool> gNoShares{false};
std::atomic<bool> gNoCopies{false};

// The kernel's limit on links followed in one lookup.
constexpr int kMaxLinks = 40;

[[noreturn]] void Throw(FileAction action, const std::string& path, int error) {
  const char* verb = action == FileAction::Create ? "Cannot create the file \"" : "Cannot write the file \"";
  throw EFileError(path, error, verb + path + "\": " + ErrorText(error) + ".", action);
}

// Interrupts. A named temporary file is removed by the signal handler before the signal
// takes its usual course; while a file is written in place the signal waits until it is
// complete. Only one thread saves, so the bookkeeping outside the handler needs no lock.

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr std::size_t kSignalCount = std::size(kSignals);

struct TemporarySlot {
  std::atomic<int> folder{-1};
  char name[NAME_MAX + 1] = {};
};
TemporarySlot gTemporaries[4];
struct sigaction gOldActions[kSignalCount];
bool gInstalled[kSignalCount] = {};
int gArmed = 0;
std::atomic<int> gDeferring{0};
std::atomic<int> gDeferred{0};

extern "C" void OnInterrupt(int signal) {
  if (gDeferring.load() > 0) {
    gDeferred.store(signal);
    return;
  }
  for (TemporarySlot& slot : gTemporaries) {
    const int folder = slot.folder.load();
    if (folder >= 0) ::unlinkat(folder, slot.name, 0);
  }
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    if (kSignals[i] == signal) ::sigaction(signal, &gOldActions[i], nullptr);
  }
  ::raise(signal);
}

void ArmInterrupts() {
  if (gArmed++ > 0) return;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  for (const int signal : kSignals) sigaddset(&action.sa_mask, signal);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    gInstalled[i] = false;
    if (::sigaction(kSignals[i], nullptr, &gOldActions[i]) != 0) continue;
    // A signal the program ignores (nohup) stays ignored.
    const bool ignored = (gOldActions[i].sa_flags & SA_SIGINFO) == 0 && gOldActions[i].sa_handler == SIG_IGN;
    if (!ignored) gInstalled[i] = ::sigaction(kSignals[i], &action, nullptr) == 0;
  }
}

void DisarmInterrupts() {
  if (--gArmed > 0) return;
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    if (gInstalled[i]) ::sigaction(kSignals[i], &gOldActions[i], nullptr);
    gInstalled[i] = false;
  }
}

// Delivers a signal that came while the file was being written in place.
void EndDeferring() {
  if (gDeferring.fetch_sub(1) != 1) return;
  if (const int signal = gDeferred.exchange(0); signal != 0) ::raise(signal);
}

int RegisterTemporary(int folder, const std::string& name) {
  for (std::size_t i = 0; i < std::size(gTemporaries); ++i) {
    TemporarySlot& slot = gTemporaries[i];
    if (slot.folder.load() >= 0) continue;
    std::memcpy(slot.name, name.c_str(), name.size() + 1);
    slot.folder.store(folder);
    return static_cast<int>(i);
  }
  return -1;
}

void UnregisterTemporary(int& slot) {
  if (slot >= 0) gTemporaries[slot].folder.store(-1);
  slot = -1;
}

// Holds the signals off this thread while a temporary name is made and registered.
class BlockInterrupts {
 public:
  BlockInterrupts() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kSignals) sigaddset(&set, signal);
    ::pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~BlockInterrupts() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  BlockInterrupts(const BlockInterrupts&) = delete;
  BlockInterrupts& operator=(const BlockInterrupts&) = delete;

 private:
  sigset_t old_;
};

// A short hidden name, so that it fits beside a target whose name is 255 bytes long.
std::string TemporaryName() {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static std::uint64_t counter = 0;
  std::uint64_t bits = 0;
  if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    bits = (static_cast<std::uint64_t>(::getpid()) << 40) ^ static_cast<std::uint64_t>(now.tv_nsec) ^
           (++counter * 0x9E3779B97F4A7C15u);
  }
  std::string name = ".velkast-";
  for (int i = 0; i < 8; ++i, bits /= 62) name += kChars[bits % 62];
  return name;
}

// Path lookup, one component at a time, so that every link is seen and judged here.

FileDescriptor OpenFolder(int at, const char* name, const std::string& path) {
  for (;;) {
    const int fd = ::openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) return FileDescriptor(fd);
    if (errno != EINTR) Throw(FileAction::Create, path, errno);
  }
}

// Puts the components of `path` in front of `parts`; a trailing slash shows as a last ".".
void PushComponents(std::deque<std::string>& parts, const std::string& path) {
  std::vector<std::string> list;
  for (std::size_t i = 0; i < path.size();) {
    std::size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    if (j > i) list.push_back(path.substr(i, j - i));
    i = j + 1;
  }
  if (!path.empty() && path.back() == '/') list.emplace_back(".");
  parts.insert(parts.begin(), list.begin(), list.end());
}

bool IsNumber(const std::string& name) {
  return !name.empty() && name.size() < 10 && name.find_first_not_of("0123456789") == std::string::npos;
}

// Whether `folder` is this process's /proc/self/fd, whose entries stand for open descriptors.
bool IsOwnDescriptorFolder(int folder) {
  struct statfs fs {};
  if (::fstatfs(folder, &fs) != 0 || fs.f_type != PROC_SUPER_MAGIC) return false;
  struct stat here {};
  if (::fstat(folder, &here) != 0) return false;
  for (const char* own : {"/proc/self/fd", "/proc/thread-self/fd"}) {
    struct stat st {};
    if (::stat(own, &st) == 0 && st.st_dev == here.st_dev && st.st_ino == here.st_ino) return true;
  }
  return false;
}

// In a sticky folder that everyone may write to, anyone can plant a link; follow it only
// when it belongs to us or to the folder's owner.
void CheckMayFollow(int folder, const struct stat& link, const std::string& path) {
  struct stat dir {};
  if (::fstat(folder, &dir) != 0) Throw(FileAction::Create, path, errno);
  if ((dir.st_mode & S_ISVTX) == 0 || (dir.st_mode & S_IWOTH) == 0) return;
  if (link.st_uid == ::geteuid() || link.st_uid == dir.st_uid) return;
  throw EFileError(path, EACCES,
                   "Cannot create the file \"" + path +
                       "\": it leads through a symbolic link that another user made in a folder everyone may "
                       "write to, and such a link is not followed.",
                   FileAction::Create);
}

std::string ReadLink(int folder, const std::string& name, const std::string& path) {
  std::vector<char> text(PATH_MAX);
  const ssize_t n = ::readlinkat(folder, name.c_str(), text.data(), text.size());
  if (n < 0) Throw(FileAction::Create, path, errno);
  if (static_cast<std::size_t>(n) == text.size()) Throw(FileAction::Create, path, ENAMETOOLONG);
  if (n == 0) Throw(FileAction::Create, path, ENOENT);
  return std::string(text.data(), static_cast<std::size_t>(n));
}

struct Place {
  FileDescriptor folder;  // O_PATH descriptor of the folder that holds `name`
  std::string name;
  bool exists = false;
  struct stat st {};    // of the existing file, not followed
  int descriptor = -1;  // the path names this open descriptor
};

Place Resolve(const std::string& path) {
  std::deque<std::string> parts;
  PushComponents(parts, path);
  Place place;
  place.folder = OpenFolder(AT_FDCWD, path[0] == '/' ? "/" : ".", path);
  int links = 0;
  while (!parts.empty()) {
    const std::string name = std::move(parts.front());
    parts.pop_front();
    const bool last = parts.empty();
    if (name == "." || name == "..") {
      if (last) Throw(FileAction::Create, path, EISDIR);
      if (name == "..") place.folder = OpenFolder(place.folder.Get(), "..", path);
      continue;
    }
    struct stat st {};
    if (::fstatat(place.folder.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      const int error = errno;
      if (error != ENOENT || !last) Throw(FileAction::Create, path, error);
      if (IsOwnDescriptorFolder(place.folder.Get())) Throw(FileAction::Create, path, EBADF);
      place.name = name;
      return place;
    }
    if (S_ISLNK(st.st_mode)) {
      if (IsNumber(name) && IsOwnDescriptorFolder(place.folder.Get())) {
        if (!last) {
          // The kernel follows a descriptor's link to the folder it is open on.
          const int fd = ::openat(place.folder.Get(), name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
          if (fd < 0) Throw(FileAction::Create, path, errno);
          place.folder = FileDescriptor(fd);
          continue;
        }
        place.name = name;
        place.exists = true;
        place.st = st;
        place.descriptor = std::stoi(name);
        return place;
      }
      if (++links > kMaxLinks) Throw(FileAction::Create, path, ELOOP);
      CheckMayFollow(place.folder.Get(), st, path);
      const std::string text = ReadLink(place.folder.Get(), name, path);
      if (text[0] == '/') place.folder = OpenFolder(AT_FDCWD, "/", path);
      PushComponents(parts, text);
      continue;
    }
    if (!last) {
      if (!S_ISDIR(st.st_mode)) Throw(FileAction::Create, path, ENOTDIR);
      place.folder = OpenFolder(place.folder.Get(), name.c_str(), path);
      continue;
    }
    place.name = name;
    place.exists = true;
    place.st = st;
    return place;
  }
  Throw(FileAction::Create, path, ENOENT);
}

FileDescriptor OpenIn(int folder, const std::string& name, int flags, const std::string& path) {
  for (;;) {
    const int fd = ::openat(folder, name.c_str(), flags | O_CLOEXEC);
    if (fd >= 0) return FileDescriptor(fd);
    if (errno != EINTR) Throw(FileAction::Create, path, errno);
  }
}

FileDescriptor Duplicate(int fd, const std::string& path) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) Throw(FileAction::Create, path, EBADF);
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) Throw(FileAction::Create, path, errno);
  return FileDescriptor(copy);
}

// A sticky folder lets only the file's or the folder's owner replace the file.
bool StickyForbidsReplacing(int folder, const struct stat& file) {
  struct stat dir {};
  if (::fstat(folder, &dir) != 0 || (dir.st_mode & S_ISVTX) == 0) return false;
  const uid_t me = ::geteuid();
  return me != 0 && file.st_uid != me && dir.st_uid != me;
}

// Attributes we may not read or set, or that the file system has not, are left behind.
bool Unsettable(int error) { return error == ENOTSUP || error == EPERM || error == EACCES; }

// Copies every extended attribute; returns 0 or the errno of a failure.
int CopyExtendedAttributes(int from, int to) {
  std::vector<char> names;
  for (;;) {
    const ssize_t size = ::flistxattr(from, nullptr, 0);
    if (size < 0) return Unsettable(errno) ? 0 : errno;
    names.resize(static_cast<std::size_t>(size));
    const ssize_t got = ::flistxattr(from, names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      break;
    }
    if (errno != ERANGE) return Unsettable(errno) ? 0 : errno;
  }
  std::vector<char> value;
  for (std::size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
    const char* name = names.data() + at;
    ssize_t got = -1;
    for (;;) {
      const ssize_t size = ::fgetxattr(from, name, nullptr, 0);
      if (size < 0) break;
      value.resize(static_cast<std::size_t>(size));
      got = ::fgetxattr(from, name, value.data(), value.size());
      if (got >= 0 || errno != ERANGE) break;
    }
    if (got < 0) {
      if (errno == ENODATA || Unsettable(errno)) continue;
      return errno;
    }
    if (::fsetxattr(to, name, value.data(), static_cast<std::size_t>(got), 0) != 0 && !Unsettable(errno)) {
      return errno;
    }
  }
  return 0;
}

}  // namespace

void UseNamedTemporaryFiles(bool named) { gNamedOnly.store(named); }

void LimitCopyWays(bool shares, bool copies) {
  gNoShares.store(!shares);
  gNoCopies.store(!copies);
}

SafeFileWriter::SafeFileWriter(int fd, const std::string& name) : path_(name), fd_(Duplicate(fd, name)) {}

SafeFileWriter::SafeFileWriter(const std::string& path, std::uint64_t size) : path_(path) {
  try {
    Open(size);
  } catch (...) {
    fd_.Close();
    RemoveTemporary();
    Finish();
    throw;
  }
}

void SafeFileWriter::Open(std::uint64_t size) {
  if (path_.empty()) Fail(FileAction::Create, ENOENT);
  Place place = Resolve(path_);
  if (place.descriptor >= 0) {
    fd_ = Duplicate(place.descriptor, path_);
    return;
  }
  folder_ = std::move(place.folder);
  name_ = place.name;
  targetExists_ = place.exists;
  if (!place.exists) {
    way_ = Way::Replace;
    armed_ = true;
    ArmInterrupts();
    if (const int error = CreateTemporary(0666); error != 0) Fail(FileAction::Create, error);
    Reserve(size, place.st);
    return;
  }
  if (S_ISDIR(place.st.st_mode)) Fail(FileAction::Create, EISDIR);
  if (!S_ISREG(place.st.st_mode)) {
    // A device or FIFO cannot be replaced by a rename: write to it as it is.
    fd_ = OpenIn(folder_.Get(), name_, O_WRONLY | O_NOCTTY | O_NOFOLLOW, path_);
    return;
  }
  // Opening the file for writing lets the kernel judge our right to change it.
  FileDescriptor target = OpenIn(folder_.Get(), name_, O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, path_);
  struct stat st {};
  if (::fstat(target.Get(), &st) != 0) Fail(FileAction::Create, errno);
  (void)::fcntl(target.Get(), F_SETFL, ::fcntl(target.Get(), F_GETFL) & ~O_NONBLOCK);
  if (!S_ISREG(st.st_mode)) {
    fd_ = std::move(target);  // it was replaced by something else meanwhile: written as it now is
    return;
  }
  // Root passes open(); the mode bits still mark a file the user made read-only.
  if ((st.st_mode & 0222) == 0) Fail(FileAction::Create, EACCES);
  armed_ = true;
  ArmInterrupts();
  bool inPlace = st.st_nlink > 1 || StickyForbidsReplacing(folder_.Get(), st);
  if (!inPlace) {
    way_ = Way::Replace;
    const int error = CreateTemporary(0600);
    if (error == EACCES || error == EPERM) {
      inPlace = true;  // the folder takes no new file
    } else if (error != 0) {
      Fail(FileAction::Create, error);
    } else {
      if (::fchown(fd_.Get(), st.st_uid, st.st_gid) != 0) (void)!::fchown(fd_.Get(), static_cast<uid_t>(-1), st.st_gid);
      if (::fchmod(fd_.Get(), st.st_mode & 07777) != 0) Fail(FileAction::Create, errno);
      if (const int copyError = CopyExtendedAttributes(target.Get(), fd_.Get()); copyError != 0) {
        Fail(FileAction::Create, copyError);
      }
    }
  }
  if (inPlace) {
    way_ = Way::InPlace;
    fd_ = std::move(target);
    deferring_ = true;
    gDeferring.fetch_add(1);
  }
  Reserve(size, st);
}

SafeFileWriter::~SafeFileWriter() {
  fd_.Close();
  RemoveTemporary();
  Finish();
}

void SafeFileWriter::Fail(FileAction action, int error) const { Throw(action, path_, error); }

int SafeFileWriter::CreateTemporary(mode_t mode) {
  if (!gNamedOnly.load() && ::access("/proc/self/fd", X_OK) == 0) {
    const int fd = ::openat(folder_.Get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd >= 0) {
      fd_ = FileDescriptor(fd);
      return 0;
    }
    // Other errors (no right to write the folder) hold for a named file as well.
    if (errno != EOPNOTSUPP && errno != EISDIR) return errno;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    const BlockInterrupts block;
    const std::string name = TemporaryName();
    const int fd = ::openat(folder_.Get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) {
      fd_ = FileDescriptor(fd);
      tempName_ = name;
      registered_ = RegisterTemporary(folder_.Get(), name);
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

void SafeFileWriter::Reserve(std::uint64_t size, const struct stat& old) {
  if (size == 0) return;
  if (way_ == Way::InPlace) {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && size > limit.rlim_cur) {
      Fail(FileAction::Write, EFBIG);
    }
  }
  const auto length = static_cast<off_t>(size);
  if (::fallocate(fd_.Get(), FALLOC_FL_KEEP_SIZE, 0, length) == 0) return;
  const int error = errno;
  if (error == ENOSPC || error == EDQUOT || error == EFBIG) Fail(FileAction::Write, error);
  // Where nothing can be reserved, a file written in place first grows to its new size
  // (posix_fallocate writes only past its end), so a full disk still stops us early.
  if (way_ != Way::InPlace || length <= old.st_size) return;
  if (const int growError = ::posix_fallocate(fd_.Get(), 0, length); growError != 0) {
    (void)!::ftruncate(fd_.Get(), old.st_size);
    Fail(FileAction::Write, growError);
  }
}

void SafeFileWriter::Write(const void* data, std::size_t size) {
  iovec buffer{const_cast<void*>(data), size};
  Write(std::span<iovec>(&buffer, 1));
}

void SafeFileWriter::Write(std::span<iovec> buffers) {
  if (!fd_.Valid()) Fail(FileAction::Write, EBADF);
  try {
    written_ += WriteFully(fd_.Get(), buffers, path_);
  } catch (const EFileError& error) {
    Fail(FileAction::Write, error.ErrorNumber());
  }
}

void SafeFileWriter::WriteAt(std::uint64_t offset, std::span<iovec> buffers) {
  if (!fd_.Valid() || !Seekable()) Fail(FileAction::Write, fd_.Valid() ? ESPIPE : EBADF);
  try {
    const std::size_t n = WriteFullyAt(fd_.Get(), buffers, static_cast<off_t>(offset), path_);
    written_ = std::max(written_, offset + n);
  } catch (const EFileError& error) {
    Fail(FileAction::Write, error.ErrorNumber());
  }
}

SafeFileWriter::CopyWay SafeFileWriter::StartAsCopyOf(int source, std::uint64_t size) {
  if (!fd_.Valid() || way_ != Way::Replace || written_ != 0) return CopyWay::None;
  struct stat st {};
  if (::fstat(source, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) < size) {
    return CopyWay::None;
  }
  // A clone takes the whole source, so it is used where the copy is all of it.
  if (!gNoShares.load() && static_cast<std::uint64_t>(st.st_size) == size && ::ioctl(fd_.Get(), FICLONE, source) == 0) {
    written_ = size;
    return CopyWay::Shared;
  }
  if (gNoCopies.load()) return CopyWay::None;
  loff_t in = 0;
  loff_t out = 0;
  while (static_cast<std::uint64_t>(out) < size) {
    const ssize_t n = ::copy_file_range(source, &in, fd_.Get(), &out, static_cast<std::size_t>(size - out), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG || errno == EIO)) Fail(FileAction::Write, errno);
    // Refused (another file system, no support) or ended early: the caller writes it all.
    if (n <= 0) return CopyWay::None;
  }
  written_ = size;
  return CopyWay::Copied;
}

void SafeFileWriter::Commit() {
  if (!fd_.Valid()) Fail(FileAction::Write, EBADF);
  // Ends a file written in place at its new size, and frees what was reserved beyond it.
  if (way_ != Way::Direct && ::ftruncate(fd_.Get(), static_cast<off_t>(written_)) != 0) {
    Fail(FileAction::Write, errno);
  }
  // Devices and FIFOs may not support fsync; their data has been handed over already.
  if (::fsync(fd_.Get()) != 0 && !(way_ == Way::Direct && (errno == EINVAL || errno == EROFS || errno == ENOTSUP))) {
    Fail(FileAction::Write, errno);
  }
  if (way_ == Way::Replace) {
    LinkIntoPlace();
    fd_.Close();  // the data is synced; it is in place whatever close says
    SyncFolder();
  } else {
    const int fd = fd_.Release();
    if (::close(fd) != 0 && errno != EINTR) Fail(FileAction::Write, errno);
  }
  Finish();
}

void SafeFileWriter::LinkIntoPlace() {
  const int folder = folder_.Get();
  if (tempName_.empty()) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd_.Get());
    if (!targetExists_) {
      if (::linkat(AT_FDCWD, self.c_str(), folder, name_.c_str(), AT_SYMLINK_FOLLOW) == 0) return;
      if (errno != EEXIST) Fail(FileAction::Write, errno);
    }
    // A link cannot replace a file: link under a fresh name, then rename that over it.
    for (int attempt = 0; tempName_.empty(); ++attempt) {
      const BlockInterrupts block;
      const std::string name = TemporaryName();
      if (::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        tempName_ = name;
        registered_ = RegisterTemporary(folder, name);
      } else if (errno != EEXIST || attempt >= 100) {
        Fail(FileAction::Write, errno);
      }
    }
  }
  if (::renameat(folder, tempName_.c_str(), folder, name_.c_str()) != 0) {
    const int error = errno;
    RemoveTemporary();
    Fail(FileAction::Write, error);
  }
  UnregisterTemporary(registered_);
  tempName_.clear();
}

// Makes the new name durable; a folder we may not read cannot be opened to be synced.
void SafeFileWriter::SyncFolder() {
  FileDescriptor folder(::openat(folder_.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.Valid()) return;
  if (::fsync(folder.Get()) != 0 && errno != EINVAL && errno != EROFS) Fail(FileAction::Write, errno);
}

void SafeFileWriter::RemoveTemporary() noexcept {
  if (tempName_.empty()) return;
  ::unlinkat(folder_.Get(), tempName_.c_str(), 0);
  UnregisterTemporary(registered_);
  tempName_.clear();
}

void SafeFileWriter::Finish() noexcept {
  if (deferring_) {
    deferring_ = false;
    EndDeferring();
  }
  if (armed_) {
    armed_ = false;
    DisarmInterrupts();
  }
}

void WriteFileSafely(const std::string& path, const void* data, std::size_t size) {
  SafeFileWriter writer(path, size);
  writer.Write(data, size);
  writer.Commit();
}

}  // namespace velkast
