#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cli/CommandLine.h"
#include "cli/ExitCodes.h"

namespace velkast::cli {

// Each command writes its results to standard output and returns the exit code; a
// failure that ends it is thrown as CliError.
ExitCode RunProbe(const Invocation& inv);
ExitCode RunHide(const Invocation& inv);
ExitCode RunExtract(const Invocation& inv);
ExitCode RunCapacity(const Invocation& inv);

// The file an output path names; "-" stands for standard output. An empty path is refused
// before anything is read or written.
std::optional<std::string> OutputFile(const std::string& path);
// Writes a command's result to the file `output` (safely, replacing it whole) or, for
// nothing, to standard output; a failure ends the command with kExitWrite.
void WriteOutput(const std::optional<std::string>& output, std::string_view data);

}  // namespace velkast::cli
