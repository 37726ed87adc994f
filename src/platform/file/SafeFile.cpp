#include "platform/file/SafeFile.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/file.h>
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
#include <iterator>
#include <vector>

#include "platform/file/CleanupHelper.h"
#include "platform/file/PathWalk.h"
#include "platform/file/SignalDeferral.h"

namespace velkast {
namespace {

std::atomic<bool> gNamedOnly{false};
std::atomic<bool> gNoShares{false};
std::atomic<bool> gNoCopies{false};

// A file written in place keeps its first bytes back until the rest is written.
constexpr std::size_t kHeadSize = 512;
// In place, writes go out in pieces of this size at most, so that their progress shows.
constexpr std::size_t kPieceSize = 8u << 20;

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

FileDescriptor OpenIn(int folder, const std::string& name, int flags, const std::string& path, mode_t mode = 0) {
  return OpenAt(folder, name.c_str(), flags, mode, FileAction::Create, path);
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

// An append-only folder takes new names but lets none be renamed or removed.
bool AppendOnly(int folder) {
  const FileDescriptor dir(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  int flags = 0;
  return dir.Valid() && ::ioctl(dir.Get(), FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_APPEND_FL) != 0;
}

// A file mounted over a name (a bind-mounted file, as containers are given) cannot be
// renamed over.
bool IsMountPoint(int folder, const std::string& name) {
  struct statx sx {};
  if (::statx(folder, name.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BASIC_STATS, &sx) != 0) {
    return false;
  }
  return (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 && (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

// Whether a user other than us may add names to the folder, and so have made a hard link
// there to a file of ours. An ACL's named entries reach no further than its mask, which
// the group bits show.
bool OthersMayWrite(int folder) {
  struct stat dir {};
  return ::fstat(folder, &dir) != 0 || dir.st_uid != ::geteuid() || (dir.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

bool InGroup(gid_t group) {
  if (group == ::getegid()) return true;
  std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
  const int n = ::getgroups(static_cast<int>(groups.size()), groups.data());
  return n > 0 && std::find(groups.begin(), groups.begin() + n, group) != groups.begin() + n;
}

// What the mode bits let us write, privileges aside.
bool WritableWithoutPrivilege(const struct stat& st) {
  if (st.st_uid == ::geteuid()) return (st.st_mode & S_IWUSR) != 0;
  if (InGroup(st.st_gid)) return (st.st_mode & S_IWGRP) != 0;
  return (st.st_mode & S_IWOTH) != 0;
}

// File systems whose overwrites allocate new blocks, which fallocate does not reserve.
bool CopyOnWrite(const struct statfs& fs) {
  constexpr unsigned long kZfs = 0x2FC12FC1;
  constexpr unsigned long kBcachefs = 0xCA451A4E;
  const auto type = static_cast<unsigned long>(fs.f_type);
  return type == BTRFS_SUPER_MAGIC || type == kZfs || type == kBcachefs;
}

// Two saves of one file at once would interleave their writes: each waits for the other,
// for a while.
int LockForWriting(int fd) {
  constexpr int kWaitMs = 10000;
  for (int waited = 0;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return 0;  // no locks on this file system
    if (waited >= kWaitMs) return EWOULDBLOCK;
    const timespec pause{0, 10 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
    waited += 10;
  }
}

// Writes zeros over [from, to).
void WriteZeros(int fd, off_t from, off_t to, const std::string& path) {
  static std::uint8_t zeros[64 * 1024] = {};
  for (off_t at = from; at < to;) {
    const std::size_t n = static_cast<std::size_t>(std::min<off_t>(to - at, sizeof zeros));
    iovec buffer{zeros, n};
    WriteFullyAt(fd, std::span<iovec>(&buffer, 1), at, path);
    at += static_cast<off_t>(n);
    NoteProgress(n);
  }
}

constexpr const char* kNoHelperReason =
    "no helper process could be started to remove an unfinished copy, should the save be ended, so nothing was "
    "saved";
constexpr const char* kHelperGoneReason =
    "the helper process that removes an unfinished copy has ended, so the save was stopped and its copy removed";

// The attribute that holds a file's access ACL.
constexpr const char* kAccessAcl = "system.posix_acl_access";

// Attributes we may not read or set, or that the file system has not (FAT keeps no modes,
// and FUSE file systems may not even implement the call), are left behind.
bool Unsettable(int error) { return error == ENOTSUP || error == ENOSYS || error == EPERM || error == EACCES; }

// Copies every extended attribute, the access ACL only `withAcl`; returns 0 or the errno of
// a failure.
int CopyExtendedAttributes(int from, int to, bool withAcl) {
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
    if (!withAcl && std::strcmp(name, kAccessAcl) == 0) continue;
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

SafeFileWriter::SafeFileWriter(int fd, const std::string& name) : path_(name), fd_(Duplicate(fd, name)) {
  guarding_ = true;
  GuardSignals();
}

SafeFileWriter::SafeFileWriter(const std::string& path, std::uint64_t size, SaveTargets targets)
    : path_(path), targets_(targets) {
  try {
    Open(size);
  } catch (...) {
    fd_.Close();
    RemoveTemporary();
    Finish();
    throw;
  }
}

// Finds what the path names, then chooses the way to write it.
void SafeFileWriter::Open(std::uint64_t size) {
  if (path_.empty()) Fail(FileAction::Create, ENOENT);
  // As open() has it: such a path could be written here but read nowhere.
  if (path_.size() >= PATH_MAX) Fail(FileAction::Create, ENAMETOOLONG);
  guarding_ = true;
  GuardSignals();
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && size > limit.rlim_cur) {
    Fail(FileAction::Write, EFBIG);
  }
  // A new file's name is not followed: a link found there is something found there.
  Place place = Resolve(path_, targets_ != SaveTargets::NewFilesOnly);
  if (targets_ == SaveTargets::NewFilesOnly && (place.exists || place.descriptor >= 0)) {
    Refuse(path_, EEXIST, "it exists");
  }
  if (place.descriptor >= 0) return OpenDescriptor(place.descriptor);
  folder_ = std::move(place.folder);
  name_ = place.name;
  if (!place.exists) {
    appendOnly_ = AppendOnly(folder_.Get());
    return StartNew(size);
  }
  if (S_ISDIR(place.st.st_mode)) Fail(FileAction::Create, EISDIR);
  CheckMayWrite(folder_.Get(), place.st, path_);
  if (!S_ISREG(place.st.st_mode)) return OpenOther();
  appendOnly_ = AppendOnly(folder_.Get());
  struct stat st {};
  FileDescriptor target = OpenExisting(st);
  if (!target.Valid()) return;  // written as what it has become
  if (MustWriteInPlace(st)) return StartInPlace(std::move(target), st, size);
  if (StartReplacing(target.Get(), st, size)) return;
  if (st.st_nlink > 1) RefuseToSplit();  // a shared folder that takes no new file
  StartInPlace(std::move(target), st, size);
}

// The windows take regular files only.
void SafeFileWriter::RefuseUnlessRegular(bool regular) const {
  if (!regular && targets_ == SaveTargets::RegularFilesOnly) Refuse(path_, EINVAL, "it is not a regular file");
}

void SafeFileWriter::OpenDescriptor(int fd) {
  struct stat st {};
  RefuseUnlessRegular(::fstat(fd, &st) == 0 && S_ISREG(st.st_mode));
  fd_ = Duplicate(fd, path_);
}

// A device or FIFO cannot be replaced by a rename: it is written to as it is.
void SafeFileWriter::OpenOther() {
  RefuseUnlessRegular(false);
  fd_ = OpenIn(folder_.Get(), name_, O_WRONLY | O_NOCTTY | O_NOFOLLOW, path_);
}

// Opening the file for writing lets the kernel judge our right to change it. Opened
// without waiting, so that a FIFO put in its place meanwhile holds nothing up. Returns an
// invalid descriptor where the file was replaced by something else, which is then
// written as it now is.
FileDescriptor SafeFileWriter::OpenExisting(struct stat& st) {
  FileDescriptor target = OpenIn(folder_.Get(), name_, O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, path_);
  if (::fstat(target.Get(), &st) != 0) Fail(FileAction::Create, errno);
  CheckMayWrite(folder_.Get(), st, path_);
  (void)::fcntl(target.Get(), F_SETFL, ::fcntl(target.Get(), F_GETFL) & ~O_NONBLOCK);
  if (!S_ISREG(st.st_mode)) {
    RefuseUnlessRegular(false);
    fd_ = std::move(target);
    return {};
  }
  // Root passes open(); the mode bits still mark a file the user made read-only.
  if ((st.st_mode & 0222) == 0) Fail(FileAction::Create, EACCES);
  return target;
}

// A file with further hard links is written in place, keeping them, only in a folder no
// one else may write to. Where others may, any of them could have linked a file of ours
// there, which writing in place would overwrite: the file is replaced, splitting the
// link, or refused where it cannot be.
bool SafeFileWriter::MustWriteInPlace(const struct stat& st) const {
  if (st.st_nlink > 1 && !OthersMayWrite(folder_.Get())) {
    // Even so, the other link may lead to a file only our privileges let us write.
    if (!WritableWithoutPrivilege(st)) {
      Refuse(path_, EACCES, "it has further hard links, and only privileges would let us write it");
    }
    return true;
  }
  const bool replaceable = !StickyForbidsReplacing(folder_.Get(), st) && !IsMountPoint(folder_.Get(), name_) && !appendOnly_;
  if (st.st_nlink > 1 && !replaceable) RefuseToSplit();
  return !replaceable;
}

void SafeFileWriter::RefuseToSplit() const {
  Refuse(path_, EACCES,
         "it has further hard links in a folder other users may write to, and it cannot be replaced there; "
         "writing it in place would also change the files linked to it");
}

// A new file next to the old one, renamed over it once complete, with the old one's
// owner, group, mode and attributes; made private, and set so before anything is written
// to it. False where the folder takes no new file.
bool SafeFileWriter::StartReplacing(int target, const struct stat& st, std::uint64_t size) {
  const int error = CreateTemporary(0600);
  if (error == EACCES || error == EPERM) return false;
  if (error != 0) Fail(FileAction::Create, error);
  way_ = Way::Replace;
  CopyMetadata(target, st);
  Reserve(size, st);
  return true;
}

// The new file takes nothing from its folder: an access ACL that a default ACL gave it
// would hand the content to whoever it names. Another user's file stays theirs where we
// may give it to them (root); where we may not, it becomes ours, with the old mode as far
// as our umask allows and none of their attributes.
void SafeFileWriter::CopyMetadata(int from, const struct stat& st) {
  if (::fremovexattr(fd_.Get(), kAccessAcl) != 0 && errno != ENODATA && !Unsettable(errno)) {
    Fail(FileAction::Create, errno);
  }
  const bool ours = st.st_uid == ::geteuid() || ::fchown(fd_.Get(), st.st_uid, st.st_gid) == 0;
  if (!ours) {
    if (::fchmod(fd_.Get(), st.st_mode & 0777 & ~CurrentUmask()) != 0 && !Unsettable(errno)) {
      Fail(FileAction::Create, errno);
    }
    return;
  }
  (void)!::fchown(fd_.Get(), static_cast<uid_t>(-1), st.st_gid);
  // Where the old group cannot be kept (one we are not in), its rights would pass to our
  // group: the new file gives its group none, and has no ACL, whose group entry would pass.
  struct stat made {};
  const bool sameGroup = ::fstat(fd_.Get(), &made) != 0 || made.st_gid == st.st_gid;
  const mode_t mode = st.st_mode & (sameGroup ? 07777 : 07707);
  if (::fchmod(fd_.Get(), mode) != 0 && !Unsettable(errno)) Fail(FileAction::Create, errno);
  if (const int error = CopyExtendedAttributes(from, fd_.Get(), sameGroup); error != 0) Fail(FileAction::Create, error);
}

void SafeFileWriter::StartInPlace(FileDescriptor target, const struct stat& st, std::uint64_t size) {
  way_ = Way::InPlace;
  fd_ = std::move(target);
  if (const int error = LockForWriting(fd_.Get()); error != 0) {
    Refuse(path_, error, "another program is writing it");
  }
  MakeSureOfSpace(size, st);
  deferring_ = true;
  BeginDeferring();
}

// Nothing of that name yet: an unnamed file linked under it when complete. In an
// append-only folder, where a named temporary file could be neither renamed nor removed,
// the file is made under its own name and written as in place.
void SafeFileWriter::StartNew(std::uint64_t size) {
  way_ = Way::Replace;
  const int error = CreateTemporary(0666, !appendOnly_);
  if (error != 0 && !(appendOnly_ && error == EOPNOTSUPP)) Fail(FileAction::Create, error);
  if (error != 0) {
    fd_ = OpenIn(folder_.Get(), name_, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY, path_, 0666);
    way_ = Way::InPlace;
    deferring_ = true;
    BeginDeferring();
  }
  Reserve(size, {});
}

SafeFileWriter::~SafeFileWriter() {
  fd_.Close();
  RemoveTemporary();
  Finish();
}

template <typename Step>
void SafeFileWriter::NotingLoss(Step step) const {
  try {
    step();
  } catch (EFileError& e) {
    if (touched_) e.SetOldLost();
    throw;
  }
}

void SafeFileWriter::Fail(FileAction action, int error, const std::string& reason) const {
  EFileError e(action, path_, error, reason);
  if (touched_) e.SetOldLost();
  throw e;
}

int SafeFileWriter::CreateTemporary(mode_t mode, bool named) {
  if (!gNamedOnly.load() && ::access("/proc/self/fd", X_OK) == 0) {
    const int fd = ::openat(folder_.Get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd >= 0) {
      fd_ = FileDescriptor(fd);
      return 0;
    }
    // Other errors (no right to write the folder) hold for a named file as well.
    if (errno != EOPNOTSUPP && errno != EISDIR) return errno;
  }
  if (!named) return EOPNOTSUPP;
  // Made by the helper, which knows the file from the moment it has the name.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = TemporaryName();
    const int fd = CreateWatched(folder_.Get(), name, mode, registered_);
    if (fd >= 0) {
      fd_ = FileDescriptor(fd);
      tempName_ = name;
      return 0;
    }
    if (-fd == kNoHelper) Fail(FileAction::Create, kNoHelper, kNoHelperReason);
    if (-fd != EEXIST) return -fd;
  }
  return EEXIST;
}

// Reserves the new content's blocks, so that a full disk fails before anything is written.
void SafeFileWriter::Reserve(std::uint64_t size, const struct stat& old) {
  if (size == 0) return;
  const auto length = static_cast<off_t>(size);
  if (::fallocate(fd_.Get(), FALLOC_FL_KEEP_SIZE, 0, length) == 0) {
    reserved_ = size;
    return;
  }
  const int error = errno;
  if (error == ENOSPC || error == EDQUOT || error == EFBIG) Fail(FileAction::Write, error);
  // Where nothing can be reserved, a file written in place first grows to its new size
  // with zeros past its old end, so a full disk still stops us early. (posix_fallocate's
  // emulation would read the descriptor, which is open for writing only.)
  if (way_ != Way::InPlace || length <= old.st_size) return;
  try {
    WriteZeros(fd_.Get(), old.st_size, length, path_);
  } catch (const EFileError&) {
    (void)!::ftruncate(fd_.Get(), old.st_size);
    throw;
  }
}

// In place: on a copy-on-write file system an overwrite needs new blocks, which fallocate
// does not reserve for blocks the file has; so the free space must hold the new content,
// with room to spare for the file system's own records, or the save is refused before the
// file is touched. Elsewhere, blocks shared with a copy (a reflink) are unshared first.
void SafeFileWriter::MakeSureOfSpace(std::uint64_t size, const struct stat& old) {
  struct statfs fs {};
  if (::fstatfs(fd_.Get(), &fs) == 0 && CopyOnWrite(fs)) {
    const std::uint64_t free = static_cast<std::uint64_t>(fs.f_bavail) * static_cast<std::uint64_t>(fs.f_bsize);
    const std::uint64_t needed = size + size / 8 + (4u << 20);
    if (free < needed) Fail(FileAction::Write, ENOSPC);
  } else if (old.st_size > 0 && size > 0) {
    const off_t shared = std::min<off_t>(old.st_size, static_cast<off_t>(size));
    if (::fallocate(fd_.Get(), FALLOC_FL_UNSHARE_RANGE, 0, shared) != 0 && (errno == ENOSPC || errno == EDQUOT)) {
      Fail(FileAction::Write, errno);
    }
  }
  Reserve(size, old);
}

void SafeFileWriter::Write(const void* data, std::size_t size) {
  iovec buffer{const_cast<void*>(data), size};
  Write(std::span<iovec>(&buffer, 1));
}

void SafeFileWriter::Write(std::span<iovec> buffers) {
  if (!fd_.Valid()) Fail(FileAction::Write, EBADF);
  CheckWatched();
  NotingLoss([&] {
    if (way_ == Way::InPlace) {
      position_ += Put(position_, buffers);
    } else {
      // The file may also have been written further on, at offsets.
      position_ += WriteFully(fd_.Get(), buffers, path_);
      written_ = std::max(written_, position_);
    }
  });
}

void SafeFileWriter::WriteAt(std::uint64_t offset, std::span<iovec> buffers) {
  if (!fd_.Valid() || !Seekable()) Fail(FileAction::Write, fd_.Valid() ? ESPIPE : EBADF);
  CheckWatched();
  NotingLoss([&] {
    if (way_ == Way::InPlace) {
      Put(offset, buffers);
      return;
    }
    const std::size_t n = WriteFullyAt(fd_.Get(), buffers, static_cast<off_t>(offset), path_);
    written_ = std::max(written_, offset + n);
  });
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

// In place the bytes below kHeadSize wait in head_; before anything lands beyond them
// the old file's first bytes become zeros, so from then on it is nobody's picture.
// Returns how many bytes were taken.
std::uint64_t SafeFileWriter::Put(std::uint64_t offset, std::span<iovec> buffers) {
  std::uint64_t at = offset;
  while (!buffers.empty() && at < kHeadSize) {
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(kHeadSize - at, buffers.front().iov_len));
    if (head_.size() < at + take) head_.resize(static_cast<std::size_t>(at + take));
    std::memcpy(head_.data() + at, buffers.front().iov_base, take);
    at += take;
    UseUp(buffers, take);
  }
  while (!buffers.empty()) {
    if (!invalidated_) Invalidate();
    iovec piece[64];
    std::size_t count = 0;
    std::size_t bytes = 0;
    for (const iovec& b : buffers) {
      if (count == std::size(piece) || bytes == kPieceSize) break;
      const std::size_t take = std::min(b.iov_len, kPieceSize - bytes);
      piece[count++] = {b.iov_base, take};
      bytes += take;
    }
    at += WriteFullyAt(fd_.Get(), std::span<iovec>(piece, count), static_cast<off_t>(at), path_);
    UseUp(buffers, bytes);
    NoteProgress(bytes);
  }
  written_ = std::max(written_, at);
  return at - offset;
}

// The old file's first bytes become zeros, on the disk before anything else changes.
void SafeFileWriter::Invalidate() {
  invalidated_ = true;
  struct stat st {};
  if (::fstat(fd_.Get(), &st) != 0) Fail(FileAction::Write, errno);
  if (st.st_size == 0) return;
  touched_ = true;
  WriteZeros(fd_.Get(), 0, std::min<off_t>(st.st_size, kHeadSize), path_);
  if (::fdatasync(fd_.Get()) != 0 && errno != EINVAL) Fail(FileAction::Write, errno);
}

// Ends the file at its new size where that differs (some file systems refuse even a
// truncation to the same size), or where blocks were reserved beyond it.
void SafeFileWriter::Resize() {
  struct stat st {};
  if (::fstat(fd_.Get(), &st) != 0) Fail(FileAction::Write, errno);
  if ((static_cast<std::uint64_t>(st.st_size) != written_ || reserved_ > written_) &&
      ::ftruncate(fd_.Get(), static_cast<off_t>(written_)) != 0) {
    Fail(FileAction::Write, errno);
  }
}

void SafeFileWriter::Commit() {
  if (!fd_.Valid()) Fail(FileAction::Write, EBADF);
  if (way_ == Way::InPlace) NotingLoss([&] { FinishInPlace(); });
  if (way_ == Way::Replace) Resize();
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

// The rest is on the disk before the first bytes make the file whole again.
void SafeFileWriter::FinishInPlace() {
  if (!invalidated_) Invalidate();
  Resize();
  if (::fdatasync(fd_.Get()) != 0 && errno != EINVAL) Fail(FileAction::Write, errno);
  iovec head{head_.data(), head_.size()};
  WriteFullyAt(fd_.Get(), std::span<iovec>(&head, 1), 0, path_);
  NoteProgress(head_.size());
}

void SafeFileWriter::LinkIntoPlace() {
  const int folder = folder_.Get();
  if (tempName_.empty()) {
    // Linked under the final name where nothing has it (also where the old file went meanwhile).
    const std::string self = "/proc/self/fd/" + std::to_string(fd_.Get());
    if (::linkat(AT_FDCWD, self.c_str(), folder, name_.c_str(), AT_SYMLINK_FOLLOW) == 0) return;
    // An append-only folder would keep the hidden name for good.
    if (errno != EEXIST || appendOnly_ || targets_ == SaveTargets::NewFilesOnly) Fail(FileAction::Write, errno);
    // A link cannot replace a file: a hidden name, known to the helper before it exists,
    // is renamed over the old file at once.
    for (int attempt = 0; tempName_.empty(); ++attempt) {
      const std::string name = TemporaryName();
      if (WatchName(folder, name, fd_.Get(), registered_) != 0) Fail(FileAction::Write, kNoHelper, kNoHelperReason);
      if (::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        tempName_ = name;
        break;
      }
      const int error = errno;
      registered_.Forget();
      if (error != EEXIST || attempt >= 100) Fail(FileAction::Write, error);
    }
  }
  CheckWatched();
  const unsigned flags = targets_ == SaveTargets::NewFilesOnly ? RENAME_NOREPLACE : 0;
  if (::renameat2(folder, tempName_.c_str(), folder, name_.c_str(), flags) != 0) {
    const int error = errno;
    RemoveTemporary();
    Fail(FileAction::Write, error);
  }
  registered_.Forget();
  tempName_.clear();
}

// Makes the new name durable; a folder we may not read cannot be opened to be synced.
void SafeFileWriter::SyncFolder() {
  FileDescriptor folder(::openat(folder_.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.Valid()) return;
  if (::fsync(folder.Get()) != 0 && errno != EINVAL && errno != EROFS) Fail(FileAction::Write, errno);
}

// A name the helper no longer watches would outlive a kill -9: the copy is removed here
// and the save fails.
void SafeFileWriter::CheckWatched() {
  if (!registered_.Registered() || registered_.Watched()) return;
  RemoveTemporary();
  Fail(FileAction::Write, kNoHelper, kHelperGoneReason);
}

void SafeFileWriter::RemoveTemporary() noexcept {
  if (tempName_.empty()) return;
  ::unlinkat(folder_.Get(), tempName_.c_str(), 0);
  registered_.Forget();
  tempName_.clear();
}

void SafeFileWriter::Finish() noexcept {
  if (deferring_) {
    deferring_ = false;
    EndDeferring();
  }
  if (guarding_) {
    guarding_ = false;
    UnguardSignals();
  }
}

void WriteFileSafely(const std::string& path, const void* data, std::size_t size, SaveTargets targets) {
  SafeFileWriter writer(path, size, targets);
  writer.Write(data, size);
  writer.Commit();
}

}  // namespace velkast
