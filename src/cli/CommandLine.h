#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velkast::cli {

enum class Command { None, Probe, Hide, Extract, Capacity };

struct Invocation {
  Command command = Command::None;
  bool help = false;  // --help / -h: usage of the program, or of `command`
  bool json = false;
  std::vector<std::string> files;  // the positional arguments, in order
  std::optional<std::string> text;
  std::optional<std::string> messageFile;
  std::optional<std::string> output;
};

// Parses argv[1..]. Throws CliError (kExitUsage) for an unknown command or option, a
// missing option value, a missing or extra argument, or both --text and --file.
Invocation ParseCommandLine(int argc, const char* const* argv);

const char* CommandName(Command command) noexcept;

}  // namespace velkast::cli
