#include "platform/file/PathWalk.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <deque>
#include <vector>

namespace velkast {
namespace {

// The kernel's limit on links followed in one lookup.
constexpr int kMaxLinks = 40;

FileDescriptor OpenFolder(int at, const char* name, const std::string& path) {
  return OpenAt(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW, 0, FileAction::Create, path);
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

// A descriptor's name in /proc/self/fd: at most 9 digits, so that it converts to an int
// without overflow (descriptors stay far below 10^9).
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

// Whether `folder` is sticky and writable by others than its owner, everyone or a group:
// any member of the group may have planted what is there.
bool SharedSticky(const struct stat& dir) {
  return (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & (S_IWOTH | S_IWGRP)) != 0;
}

struct stat FolderStatus(int folder, const std::string& path) {
  struct stat dir {};
  if (::fstat(folder, &dir) != 0) Throw(FileAction::Create, path, errno);
  return dir;
}

// In a sticky folder that others may write to, any of them can plant a link; follow it
// only when it belongs to us or to the folder's owner.
void CheckMayFollow(int folder, const struct stat& link, const std::string& path) {
  const struct stat dir = FolderStatus(folder, path);
  if (!SharedSticky(dir)) return;
  if (link.st_uid == ::geteuid() || link.st_uid == dir.st_uid) return;
  Refuse(path, EACCES,
         "it leads through a symbolic link that another user made in a shared folder, and such a link is not "
         "followed");
}

std::string ReadLink(int folder, const std::string& name, const std::string& path) {
  std::vector<char> text(PATH_MAX);
  const ssize_t n = ::readlinkat(folder, name.c_str(), text.data(), text.size());
  if (n < 0) Throw(FileAction::Create, path, errno);
  if (static_cast<std::size_t>(n) == text.size()) Throw(FileAction::Create, path, ENAMETOOLONG);
  if (n == 0) Throw(FileAction::Create, path, ENOENT);
  return std::string(text.data(), static_cast<std::size_t>(n));
}

}  // namespace

// A refusal of our own, for which the system has no words.
[[noreturn]] void Refuse(const std::string& path, int error, const std::string& reason) {
  throw EFileError(FileAction::Create, path, error, reason);
}

void CheckMayWrite(int folder, const struct stat& file, const std::string& path) {
  if (!S_ISFIFO(file.st_mode) && !S_ISREG(file.st_mode)) return;
  const struct stat dir = FolderStatus(folder, path);
  if (!SharedSticky(dir)) return;
  if (file.st_uid == ::geteuid() || file.st_uid == dir.st_uid) return;
  Refuse(path, EACCES,
         std::string("it is a ") + (S_ISFIFO(file.st_mode) ? "FIFO" : "file") +
             " of another user in a shared folder, and such a file is not written");
}

Place Resolve(const std::string& path, bool followLast) {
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
    if (S_ISLNK(st.st_mode) && (followLast || !last)) {
      if (IsNumber(name) && IsOwnDescriptorFolder(place.folder.Get())) {
        if (!last) {
          // The kernel follows a descriptor's link to the folder it is open on.
          place.folder = OpenAt(place.folder.Get(), name.c_str(), O_PATH | O_DIRECTORY, 0, FileAction::Create, path);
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

}  // namespace velkast
