#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velkast::cli {

// The file an output path names; "-" stands for standard output. An empty path is refused
// before anything is read or written.
std::optional<std::string> OutputFile(const std::string& path);

// Writes a command's result to the file `output` (safely, replacing it whole) or, for
// nothing, to standard output; a failure ends the command with kExitWrite.
void WriteOutput(const std::optional<std::string>& output, std::string_view data);

// A regular file that a command reads must not be the one it writes: refused before
// anything is written, as cp does. No path means the standard stream.
void RefuseSameFile(const std::optional<std::string>& input, const std::optional<std::string>& output);

// Whether the two paths name one file (a hide into its own cover).
bool SameFile(const std::string& a, const std::string& b);

}  // namespace velkast::cli
