#pragma once

#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace velkast::test {

// A test waits for a process that its child left behind (the helper that removes a killed
// save's copy) by becoming its reaper: the orphan then becomes its child, and it waits for
// that child to end.

// The children of the calling thread, the orphans it reaps among them.
inline std::vector<pid_t> Children() {
  std::ifstream in("/proc/self/task/" + std::to_string(::gettid()) + "/children");
  std::vector<pid_t> pids;
  for (long pid = 0; in >> pid;) pids.push_back(static_cast<pid_t>(pid));
  return pids;
}

// From now on this process reaps the orphans of its descendants. Returns the children it
// has, for ReapAllBut to leave alone (a helper of its own).
inline std::vector<pid_t> ReapOrphans() {
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  return Children();
}
inline void StopReapingOrphans() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }

// Waits until every child but those in `keep` has ended.
inline void ReapAllBut(const std::vector<pid_t>& keep) {
  for (;;) {
    std::vector<pid_t> left = Children();
    std::erase_if(left, [&](pid_t pid) { return std::find(keep.begin(), keep.end(), pid) != keep.end(); });
    if (left.empty()) return;
    int status = 0;
    ::waitpid(left.front(), &status, 0);
  }
}

}  // namespace velkast::test
