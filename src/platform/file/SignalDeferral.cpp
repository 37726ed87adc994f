#include "platform/file/SignalDeferral.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace velkast {
namespace {

int gGuarded = 0;
struct sigaction gOldFileSize {};
bool gIgnoringFileSize = false;

// The signals that end a process by default and are sent to it from outside; faults
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT) are the program's own.
std::vector<int> OutsideSignals() {
  std::vector<int> list = {SIGHUP, SIGINT,    SIGQUIT, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM,
                           SIGTERM, SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,  SIGPWR};
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) list.push_back(s);
  return list;
}

constexpr auto kStallLimit = std::chrono::seconds(5);

struct Deferral {
  int depth = 0;
  std::vector<int> taken;
  struct sigaction old[NSIG] = {};
  std::thread watcher;
  std::mutex mutex;
  std::condition_variable wake;
  bool stop = false;
};
Deferral gDeferral;
std::atomic<int> gDeferred{0};
std::atomic<std::uint64_t> gProgress{0};

extern "C" void OnDeferredSignal(int signal) {
  int none = 0;
  gDeferred.compare_exchange_strong(none, signal);
}

void RestoreDeferred() {
  for (const int signal : gDeferral.taken) ::sigaction(signal, &gDeferral.old[signal], nullptr);
}

// Lets a signal that came meanwhile take its course once the writes stall.
void WatchProgress() {
  std::unique_lock lock(gDeferral.mutex);
  std::uint64_t last = gProgress.load();
  auto since = std::chrono::steady_clock::now();
  while (!gDeferral.stop) {
    gDeferral.wake.wait_for(lock, std::chrono::milliseconds(100));
    const std::uint64_t now = gProgress.load();
    if (now != last) {
      last = now;
      since = std::chrono::steady_clock::now();
      continue;
    }
    const int signal = gDeferred.load();
    if (signal != 0 && std::chrono::steady_clock::now() - since >= kStallLimit) {
      RestoreDeferred();
      ::kill(::getpid(), signal);  // without our handler it ends the process, stuck write and all
      return;
    }
  }
}

}  // namespace

void GuardSignals() {
  if (gGuarded++ > 0) return;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  gIgnoringFileSize = ::sigaction(SIGXFSZ, nullptr, &gOldFileSize) == 0 &&
                      (gOldFileSize.sa_flags & SA_SIGINFO) == 0 && gOldFileSize.sa_handler == SIG_DFL &&
                      ::sigaction(SIGXFSZ, &ignore, nullptr) == 0;
}

void UnguardSignals() {
  if (--gGuarded > 0) return;
  if (gIgnoringFileSize) ::sigaction(SIGXFSZ, &gOldFileSize, nullptr);
  gIgnoringFileSize = false;
}

void BeginDeferring() {
  if (gDeferral.depth++ > 0) return;
  struct sigaction action {};
  action.sa_handler = OnDeferredSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  gDeferral.taken.clear();
  for (const int signal : OutsideSignals()) {
    struct sigaction& old = gDeferral.old[signal];
    if (::sigaction(signal, nullptr, &old) != 0) continue;
    if ((old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL) continue;
    if (::sigaction(signal, &action, nullptr) == 0) gDeferral.taken.push_back(signal);
  }
  gDeferral.stop = false;
  try {
    gDeferral.watcher = std::thread(WatchProgress);
  } catch (const std::system_error&) {
    // Without a watcher, a signal waits for the save to end, stalled or not.
  }
}

// Delivers a signal that came while the file was being written in place.
void EndDeferring() {
  if (--gDeferral.depth > 0) return;
  if (gDeferral.watcher.joinable()) {
    {
      const std::lock_guard lock(gDeferral.mutex);
      gDeferral.stop = true;
    }
    gDeferral.wake.notify_all();
    gDeferral.watcher.join();
  }
  RestoreDeferred();
  gDeferral.taken.clear();
  if (const int signal = gDeferred.exchange(0); signal != 0) ::raise(signal);
}

void NoteProgress(std::uint64_t bytes) noexcept { gProgress.fetch_add(bytes); }

}  // namespace velkast
