#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velkast::cli {

enum class Command { None, Probe, Hide, Extract, Capacity, Unseal, Exposure };

struct Invocation {
  Command command = Command::None;
  bool help = false;     // --help / -h: usage of the program, or of `command`
  bool version = false;  // --version / -V
  bool json = false;
  bool recursive = false;  // probe: walk the folders among the arguments
  bool binary = false;  // the message as bytes, not UTF-8 text
  bool seal = false;    // hide, capacity: the message sealed with a passphrase
  bool sealed = false;  // extract: a sealed message's block as stored, not opened
  bool fill = false;    // hide, capacity with --seal: the block as large as the picture holds
  bool storedName = false;  // extract -O: an attached file under its stored name
  bool force = false;       // extract -O: replacing a file of that name
  bool keepHighBits = false;  // hide: every value keeps its bits above the fields, as the windows write
  bool report = false;        // hide: the carrier's exposure, read back from it, on standard output
  std::vector<std::string> files;  // the positional arguments, in order
  std::optional<std::string> text;
  std::optional<std::string> messageFile;  // "-": standard input
  std::optional<std::string> attach;  // hide: the file to attach; capacity: its name
  std::optional<std::string> output;
  std::optional<std::string> passphraseFile;  // "-": standard input
  std::optional<std::string> passphraseFd;

  // Worked out once the command line is parsed, for every step that reads:
  // where hide's message or file to attach, or unseal's text, comes from (nothing:
  // standard input), and what standard input carries in words ("the message", "the file
  // to attach", "the sealed message"; empty when the command reads nothing there).
  std::optional<std::string> input;
  std::string stdinHolds;
};

// Parses argv[1..]. Options have a long form (--text TEXT, --text=TEXT) and a short one
// (-t TEXT, -tTEXT; flags may be bundled, -bo FILE). Throws CliError (kExitUsage) for an
// unknown command or option, a missing option value, a missing or extra argument, or both
// two of --text, --file and --attach, --text with --seal, --fill without --seal, or a
// passphrase option where no passphrase is read.
Invocation ParseCommandLine(int argc, const char* const* argv);

const char* CommandName(Command command) noexcept;

}  // namespace velkast::cli
