#pragma once

#include <sys/stat.h>

#include <string>

namespace velkast {

// The helper process. Where the new content has a name before its rename (a named
// temporary file, or an unnamed one linked under a hidden name to be renamed over the
// target), that name is registered with a small process forked for this purpose. It holds
// one end of a socket pair; when ours closes, as it does however this process ends
// (kill -9 and crashes included), it removes every name still registered. So signals can
// keep their usual course, and one ends a save at once even while a write waits on a
// mount that does not answer, where a handler of ours would never run.

// Registers `name` in `folder` before the file gets it; `file`, where known, is the file
// it will name. Returns the slot, or -1 where there is no helper.
int RegisterName(int folder, const std::string& name, const struct stat* file);
// Tells the helper which file a registered name now holds.
void UpdateName(int slot, const struct stat& file, const std::string& name);
// The name is gone or renamed into place: the helper leaves it alone. Sets `slot` to -1.
void ForgetName(int& slot) noexcept;

}  // namespace velkast
