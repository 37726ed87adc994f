#include "cli/CommandLine.h"

#include <string_view>

#include "cli/ExitCodes.h"

namespace velkast::cli {
namespace {

[[noreturn]] void Usage(const std::string& message) {
  throw CliError(kExitUsage, message + " (see 'velkast-cli --help')");
}

Command CommandFromName(std::string_view name) {
  if (name == "probe") return Command::Probe;
  if (name == "hide") return Command::Hide;
  if (name == "extract") return Command::Extract;
  if (name == "capacity") return Command::Capacity;
  return Command::None;
}

// The options that take a value, and where each is kept.
std::optional<std::string>* ValueSlot(Invocation& inv, std::string_view name) {
  switch (inv.command) {
    case Command::Hide:
      if (name == "--text") return &inv.text;
      if (name == "--file") return &inv.messageFile;
      break;
    case Command::Extract:
      if (name == "--output") return &inv.output;
      break;
    default:
      break;
  }
  return nullptr;
}

void CheckArgumentCount(const Invocation& inv) {
  const std::string cmd = CommandName(inv.command);
  const std::size_t count = inv.files.size();
  switch (inv.command) {
    case Command::Probe:
      if (count == 0) Usage(cmd + ": missing FILE");
      return;
    case Command::Hide:
      if (count == 0) Usage(cmd + ": missing COVER");
      if (count == 1) Usage(cmd + ": missing OUT");
      if (count > 2) Usage(cmd + ": unexpected argument '" + inv.files[2] + "'");
      if (inv.text && inv.messageFile) Usage(cmd + ": give either --text or --file, not both");
      return;
    case Command::Extract:
      if (count == 0) Usage(cmd + ": missing CARRIER");
      if (count > 1) Usage(cmd + ": unexpected argument '" + inv.files[1] + "'");
      return;
    case Command::Capacity:
      if (count == 0) Usage(cmd + ": missing FILE");
      if (count > 1) Usage(cmd + ": unexpected argument '" + inv.files[1] + "'");
      return;
    case Command::None:
      return;
  }
}

}  // namespace

const char* CommandName(Command command) noexcept {
  switch (command) {
    case Command::Probe: return "probe";
    case Command::Hide: return "hide";
    case Command::Extract: return "extract";
    case Command::Capacity: return "capacity";
    case Command::None: break;
  }
  return "velkast-cli";
}

Invocation ParseCommandLine(int argc, const char* const* argv) {
  Invocation inv;
  if (argc < 2) Usage("missing command");
  const std::string_view first = argv[1];
  if (first == "--help" || first == "-h") {
    inv.help = true;
    return inv;
  }
  inv.command = CommandFromName(first);
  if (inv.command == Command::None) {
    if (first.size() > 1 && first[0] == '-') Usage("unknown option '" + std::string(first) + "'");
    Usage("unknown command '" + std::string(first) + "'");
  }
  const std::string cmd = CommandName(inv.command);

  bool optionsEnded = false;
  for (int i = 2; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      inv.files.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      inv.help = true;
      return inv;
    }
    const std::size_t eq = arg.find('=');
    const std::string_view name = arg.substr(0, eq);
    if (inv.command == Command::Probe && name == "--json") {
      if (eq != std::string_view::npos) Usage(cmd + ": option '--json' takes no value");
      inv.json = true;
      continue;
    }
    std::optional<std::string>* slot = ValueSlot(inv, name);
    if (slot == nullptr) Usage(cmd + ": unknown option '" + std::string(name) + "'");
    if (slot->has_value()) Usage(cmd + ": option '" + std::string(name) + "' given twice");
    if (eq != std::string_view::npos) {
      slot->emplace(arg.substr(eq + 1));
    } else if (i + 1 < argc) {
      slot->emplace(argv[++i]);
    } else {
      Usage(cmd + ": option '" + std::string(name) + "' needs a value");
    }
  }
  CheckArgumentCount(inv);
  return inv;
}

}  // namespace velkast::cli
