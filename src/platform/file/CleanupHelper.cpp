#include "platform/file/CleanupHelper.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>

#include "platform/file/File.h"

namespace velkast {
namespace {

enum class Request : std::uint32_t { Create, Watch, Forget };

struct CleanerMessage {
  Request request;
  std::uint32_t slot;
  std::uint32_t mode;   // Create: the new file's mode
  std::uint32_t umask;  // Create: ours, which the helper's may no longer be
  char name[NAME_MAX + 1];
};

// The answer to Create, with the new file's descriptor where it was made.
struct CleanerReply {
  std::int32_t error;
};

constexpr std::uint32_t kCleanerSlots = 16;
int gCleaner = -1;          // our end of the socket pair
pid_t gCleanerOwner = 0;    // the process it watches: a child of ours starts its own
std::uint64_t gHelper = 0;  // counts the helpers started
std::uint32_t gCleanerUsed = 0;
std::mutex gCleanerMutex;

// Sends `data` with up to two descriptors; false where the other end has gone.
bool Send(int socket, const void* data, std::size_t size, const int* fds, std::size_t count) {
  iovec io{const_cast<void*>(data), size};
  alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))] = {};
  msghdr msg {};
  msg.msg_iov = &io;
  msg.msg_iovlen = 1;
  if (count > 0) {
    msg.msg_control = control;
    msg.msg_controllen = CMSG_SPACE(count * sizeof(int));
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(count * sizeof(int));
    std::memcpy(CMSG_DATA(c), fds, count * sizeof(int));
  }
  for (;;) {
    if (::sendmsg(socket, &msg, MSG_NOSIGNAL) == static_cast<ssize_t>(size)) return true;
    if (errno != EINTR) return false;
  }
}

// Receives one message of `size` bytes and the descriptors that came with it (closed
// where there are more than `room`). Returns the bytes, 0 at the end, -1 on failure.
ssize_t Receive(int socket, void* data, std::size_t size, int* fds, std::size_t room, std::size_t& count) {
  iovec io{data, size};
  alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))];
  msghdr msg {};
  msg.msg_iov = &io;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  ssize_t n = 0;
  do {
    n = ::recvmsg(socket, &msg, MSG_CMSG_CLOEXEC);
  } while (n < 0 && errno == EINTR);
  count = 0;
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); n >= 0 && c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    const std::size_t got = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (std::size_t i = 0; i < got; ++i) {
      int fd = -1;
      std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
      if (count < room) {
        fds[count++] = fd;
      } else {
        ::close(fd);
      }
    }
  }
  return n;
}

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
    int file = -1;  // held open, so that its inode cannot pass to another file
    char name[NAME_MAX + 1] = {};
  };
  Entry entries[kCleanerSlots];
  for (;;) {
    CleanerMessage m {};
    int fds[2] = {-1, -1};
    std::size_t count = 0;
    const ssize_t n = Receive(socket, &m, sizeof m, fds, 2, count);
    if (n <= 0) break;
    if (n != static_cast<ssize_t>(sizeof m) || m.slot >= kCleanerSlots) {
      for (std::size_t i = 0; i < count; ++i) ::close(fds[i]);
      continue;
    }
    m.name[NAME_MAX] = '\0';
    Entry& e = entries[m.slot];
    if (e.folder >= 0) ::close(e.folder);
    if (e.file >= 0) ::close(e.file);
    e = Entry{};
    if (m.request == Request::Watch && count == 2) {
      e.folder = fds[0];
      e.file = fds[1];
      std::memcpy(e.name, m.name, sizeof e.name);
      continue;
    }
    if (m.request == Request::Create && count == 1) {
      ::umask(static_cast<mode_t>(m.umask));
      const int file = ::openat(fds[0], m.name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                                static_cast<mode_t>(m.mode));
      const CleanerReply reply{file < 0 ? errno : 0};
      if (file >= 0) {
        // Watched before the saver hears of it: the saver may end at any moment.
        e.folder = fds[0];
        e.file = file;
        std::memcpy(e.name, m.name, sizeof e.name);
      } else {
        ::close(fds[0]);
      }
      Send(socket, &reply, sizeof reply, &file, file >= 0 ? 1 : 0);
      continue;
    }
    for (std::size_t i = 0; i < count; ++i) ::close(fds[i]);
  }
  for (const Entry& e : entries) {
    if (e.folder < 0) continue;
    struct stat named {};
    struct stat held {};
    if (::fstatat(e.folder, e.name, &named, AT_SYMLINK_NOFOLLOW) != 0) continue;  // renamed into place
    if (::fstat(e.file, &held) != 0) continue;
    // Only the very file that was registered: never one that took its name since.
    if (S_ISREG(named.st_mode) && named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
      ::unlinkat(e.folder, e.name, 0);
    }
  }
  ::_exit(0);
}

// Whether the helper has ended: its end of the pair is closed.
bool CleanerGone() {
  pollfd p{gCleaner, 0, 0};
  return ::poll(&p, 1, 0) != 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// Starts the helper where this process has none or it has gone; false where it cannot be
// started.
bool CleanerRunning() {
  if (gCleaner >= 0 && gCleanerOwner == ::getpid() && !CleanerGone()) return true;
  if (gCleaner >= 0) ::close(gCleaner);  // a helper that has gone, or the one of the process we were forked from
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
  ++gHelper;
  return true;
}

// A free slot of the helper's, or -1.
int FreeSlot() {
  for (std::uint32_t slot = 0; slot < kCleanerSlots; ++slot) {
    if ((gCleanerUsed & (1u << slot)) == 0) return static_cast<int>(slot);
  }
  return -1;
}

CleanerMessage Message(Request request, int slot, const std::string& name) {
  CleanerMessage m {};
  m.request = request;
  m.slot = static_cast<std::uint32_t>(slot);
  std::memcpy(m.name, name.c_str(), std::min(name.size(), sizeof m.name - 1));
  return m;
}

}  // namespace

int CreateWatched(int folder, const std::string& name, mode_t mode, WatchedName& watch) {
  watch.Forget();
  const std::lock_guard lock(gCleanerMutex);
  if (!CleanerRunning()) return -kNoHelper;
  const int slot = FreeSlot();
  if (slot < 0) return -EMFILE;
  CleanerMessage m = Message(Request::Create, slot, name);
  m.mode = mode;
  m.umask = CurrentUmask();
  if (!Send(gCleaner, &m, sizeof m, &folder, 1)) return -kNoHelper;
  CleanerReply reply {};
  int fd = -1;
  std::size_t count = 0;
  if (Receive(gCleaner, &reply, sizeof reply, &fd, 1, count) != static_cast<ssize_t>(sizeof reply)) {
    if (count > 0) ::close(fd);
    return -kNoHelper;
  }
  if (reply.error != 0 || count == 0) return -(reply.error != 0 ? reply.error : kNoHelper);
  gCleanerUsed |= 1u << slot;
  watch.slot_ = slot;
  watch.helper_ = gHelper;
  return fd;
}

int WatchName(int folder, const std::string& name, int file, WatchedName& watch) {
  watch.Forget();
  const std::lock_guard lock(gCleanerMutex);
  if (!CleanerRunning()) return kNoHelper;
  const int slot = FreeSlot();
  if (slot < 0) return EMFILE;
  const CleanerMessage m = Message(Request::Watch, slot, name);
  const int fds[2] = {folder, file};
  if (!Send(gCleaner, &m, sizeof m, fds, 2)) return kNoHelper;
  gCleanerUsed |= 1u << slot;
  watch.slot_ = slot;
  watch.helper_ = gHelper;
  return 0;
}

bool WatchedName::Watched() const {
  const std::lock_guard lock(gCleanerMutex);
  return slot_ >= 0 && helper_ == gHelper && gCleaner >= 0 && gCleanerOwner == ::getpid() && !CleanerGone();
}

void WatchedName::Forget() noexcept {
  if (slot_ < 0) return;
  const std::lock_guard lock(gCleanerMutex);
  if (helper_ == gHelper && gCleaner >= 0 && gCleanerOwner == ::getpid()) {
    const CleanerMessage m = Message(Request::Forget, slot_, {});
    Send(gCleaner, &m, sizeof m, nullptr, 0);
    gCleanerUsed &= ~(1u << slot_);
  }
  slot_ = -1;
}

}  // namespace velkast
