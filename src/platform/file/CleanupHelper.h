#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <string>

namespace velkast {

// The helper process. Where the new content has a name before its rename (a named
// temporary file, or an unnamed one linked under a hidden name to be renamed over the
// target), that name is registered with a small process forked for this purpose. It holds
// one end of a socket pair; when ours closes, as it does however this process ends
// (kill -9 and crashes included), it removes every name still registered. So signals can
// keep their usual course, and one ends a save at once even while a write waits on a
// mount that does not answer, where a handler of ours would never run.
//
// The helper knows each file itself, by a descriptor of it that it holds, from before the
// file has the name: a named temporary file is made by the helper, and an unnamed one is
// handed to it before it is linked. So it removes the very file registered, never one
// that took the name since, on any file system and whoever the files are shown to belong
// to (FAT and exFAT mounted with uid=).

// What the calls below answer where no helper can be had.
constexpr int kNoHelper = ECHILD;

// A name the helper removes if this process ends before the name is forgotten.
class WatchedName {
 public:
  WatchedName() = default;
  ~WatchedName() { Forget(); }
  WatchedName(const WatchedName&) = delete;
  WatchedName& operator=(const WatchedName&) = delete;

  bool Registered() const noexcept { return slot_ >= 0; }
  // Whether the helper still watches it; false once the helper has gone.
  bool Watched() const;
  // The name is gone or renamed into place: the helper leaves it alone.
  void Forget() noexcept;

 private:
  friend int CreateWatched(int, const std::string&, mode_t, WatchedName&);
  friend int WatchName(int, const std::string&, int, WatchedName&);
  int slot_ = -1;
  std::uint64_t helper_ = 0;  // which helper: a new one starts where one has gone
};

// Makes `name` in `folder` (O_CREAT | O_EXCL, `mode` under our umask) through the helper,
// which watches it from the moment it exists. Returns a descriptor open for writing, or
// minus the errno (-kNoHelper where no helper can be had).
int CreateWatched(int folder, const std::string& name, mode_t mode, WatchedName& watch);

// Registers `name` in `folder` for the open file `file`, before the file is linked under
// it. Returns 0, or kNoHelper.
int WatchName(int folder, const std::string& name, int file, WatchedName& watch);

}  // namespace velkast
