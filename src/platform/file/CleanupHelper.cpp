#include "platform/file/CleanupHelper.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace velkast {
namespace {

struct CleanerMessage {
  std::uint32_t slot;
  std::uint32_t add;      // 1: register or update the slot, 0: forget it
  std::uint64_t device;   // of the named file, with its inode; 0 where not known yet
  std::uint64_t inode;
  char name[NAME_MAX + 1];
};

constexpr std::uint32_t kCleanerSlots = 16;
int gCleaner = -1;          // our end of the socket pair
pid_t gCleanerOwner = 0;    // the process it watches: a child of ours starts its own
std::uint32_t gCleanerUsed = 0;
std::mutex gCleanerMutex;

// Runs in the forked child, which may use only async-signal-safe calls: the parent may
// have other threads, whose locks the child inherits held.
[[noreturn]] void ServeCleaner(int socket) {
  for (int signal = 1; signal < NSIG; ++signal) {
    if (signal != SIGKILL && signal != SIGSTOP) ::signal(signal, SIG_IGN);
  }
  // Nothing of the parent's stays open here: no pipe waits for us to end.
  if (socket > 0) ::close_range(0, static_cast<unsigned>(socket - 1), 0);
  ::close_range(static_cast<unsigned>(socket + 1), ~0u, 0);
  struct Entry {
    int folder = -1;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    char name[NAME_MAX + 1] = {};
  };
  static Entry entries[kCleanerSlots];
  for (;;) {
    CleanerMessage m {};
    iovec io{&m, sizeof m};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    msghdr msg {};
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(socket, &msg, MSG_CMSG_CLOEXEC);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    int fd = -1;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) std::memcpy(&fd, CMSG_DATA(c), sizeof fd);
    }
    if (n != static_cast<ssize_t>(sizeof m) || m.slot >= kCleanerSlots) {
      if (fd >= 0) ::close(fd);
      continue;
    }
    Entry& e = entries[m.slot];
    if (m.add == 0 || fd >= 0) {
      if (e.folder >= 0) ::close(e.folder);
      e.folder = m.add != 0 ? fd : -1;
    }
    e.device = m.device;
    e.inode = m.inode;
    std::memcpy(e.name, m.name, sizeof e.name);
    e.name[NAME_MAX] = '\0';
  }
  for (const Entry& e : entries) {
    if (e.folder < 0) continue;
    struct stat st {};
    if (::fstatat(e.folder, e.name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // renamed into place
    // Only the very file that was registered: never one that took its name since.
    const bool same = e.inode != 0 ? st.st_dev == e.device && st.st_ino == e.inode : st.st_uid == ::geteuid();
    if (same && S_ISREG(st.st_mode)) ::unlinkat(e.folder, e.name, 0);
  }
  ::_exit(0);
}

// Starts the helper once per process; false where it cannot be started.
bool CleanerRunning() {
  if (gCleaner >= 0 && gCleanerOwner == ::getpid()) return true;
  if (gCleaner >= 0) ::close(gCleaner);  // the one of the process we were forked from
  gCleaner = -1;
  gCleanerUsed = 0;
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return false;
  const pid_t pid = ::fork();
  if (pid == 0) ServeCleaner(pair[1]);
  ::close(pair[1]);
  if (pid < 0) {
    ::close(pair[0]);
    return false;
  }
  gCleaner = pair[0];
  gCleanerOwner = ::getpid();
  return true;
}

void SendToCleaner(std::uint32_t slot, bool add, int folder, const struct stat* file, const std::string& name) {
  CleanerMessage m {};
  m.slot = slot;
  m.add = add ? 1 : 0;
  if (file != nullptr) {
    m.device = file->st_dev;
    m.inode = file->st_ino;
  }
  std::memcpy(m.name, name.c_str(), std::min(name.size(), sizeof m.name - 1));
  iovec io{&m, sizeof m};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr msg {};
  msg.msg_iov = &io;
  msg.msg_iovlen = 1;
  if (folder >= 0) {
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &folder, sizeof folder);
  }
  while (::sendmsg(gCleaner, &msg, MSG_NOSIGNAL) < 0) {
    if (errno == EINTR) continue;
    ::close(gCleaner);  // it has gone: the next name starts a new one
    gCleaner = -1;
    return;
  }
}

}  // namespace

int RegisterName(int folder, const std::string& name, const struct stat* file) {
  const std::lock_guard lock(gCleanerMutex);
  if (!CleanerRunning()) return -1;
  for (std::uint32_t slot = 0; slot < kCleanerSlots; ++slot) {
    if ((gCleanerUsed & (1u << slot)) != 0) continue;
    gCleanerUsed |= 1u << slot;
    SendToCleaner(slot, true, folder, file, name);
    return static_cast<int>(slot);
  }
  return -1;
}

void UpdateName(int slot, const struct stat& file, const std::string& name) {
  const std::lock_guard lock(gCleanerMutex);
  if (slot >= 0 && gCleaner >= 0) SendToCleaner(static_cast<std::uint32_t>(slot), true, -1, &file, name);
}

void ForgetName(int& slot) noexcept {
  if (slot < 0) return;
  const std::lock_guard lock(gCleanerMutex);
  if (gCleaner >= 0 && gCleanerOwner == ::getpid()) {
    SendToCleaner(static_cast<std::uint32_t>(slot), false, -1, nullptr, {});
    gCleanerUsed &= ~(1u << slot);
  }
  slot = -1;
}

}  // namespace velkast
