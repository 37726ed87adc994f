#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cli/CommandLine.h"
#include "cli/ExitCodes.h"

namespace velkast::cli {

// Files carried with their names: hide --attach, capacity --attach, and extract of a
// message that is an attached file.

// The name hide --attach stores for `path`: its base name, refused (kExitUsage) where it
// is none (standard input, a folder's path) or could not name a file again.
std::string NameToAttach(const std::string& path);

// The largest file named `name` that `room` message bytes of the picture `cover` hold;
// refused (kExitUsage, naming the picture) when not even an empty one fits.
std::size_t LargestFileToAttach(const std::string& cover, const std::string& name, std::size_t room);

// Refuses the file `file` of `size` bytes (nothing: more than could be counted) that is
// larger than `largest`, the most the picture holds under its name (once sealed).
[[noreturn]] void RefuseTooLargeToAttach(const std::string& file, std::optional<std::uint64_t> size,
                                         std::size_t largest, bool sealed);

// extract of the carrier `path` whose message (opened, when sealed) is an attached file:
// its bytes exactly to `output`, or with -O to a new file of the stored name in the
// current folder, or to standard output; at a terminal, one line there tells what the
// picture carries instead. A damaged attachment, or a stored name -O cannot use, writes
// nothing (kExitUsage).
ExitCode ExtractAttachedFile(const Invocation& inv, const std::string& path, std::string_view message,
                             const std::optional<std::string>& output);

// Refuses -O for a message that is not an attached file.
void RefuseStoredNameWithout(const Invocation& inv, const std::string& path);

}  // namespace velkast::cli
