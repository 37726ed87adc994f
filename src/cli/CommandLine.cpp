#include "cli/CommandLine.h"

#include <string_view>

#include "cli/ExitCodes.h"

namespace velkast::cli {
namespace {

// A usage error of `command` ("hide: missing OUT") points to its own help, of none
// ("missing command") to the program's.
[[noreturn]] void Usage(Command command, const std::string& message) {
  if (command == Command::None) throw CliError(kExitUsage, message + " (see 'velkast-cli --help')");
  const std::string name = CommandName(command);
  throw CliError(kExitUsage, name + ": " + message + " (see 'velkast-cli " + name + " --help')");
}

Command CommandFromName(std::string_view name) {
  if (name == "probe") return Command::Probe;
  if (name == "hide") return Command::Hide;
  if (name == "extract") return Command::Extract;
  if (name == "capacity") return Command::Capacity;
  if (name == "unseal") return Command::Unseal;
  if (name == "exposure") return Command::Exposure;
  return Command::None;
}

// An option of one command (or of every command for kAny): where its value or flag is kept.
struct Option {
  char shortName;
  const char* longName;
  Command command;
  std::optional<std::string> Invocation::*value;  // nullptr for a flag
  bool Invocation::*flag;
};

constexpr Command kAny = Command::None;

constexpr Option kOptions[] = {
    {'h', "--help", kAny, nullptr, &Invocation::help},
    {'V', "--version", kAny, nullptr, &Invocation::version},
    {'j', "--json", Command::Probe, nullptr, &Invocation::json},
    {'j', "--json", Command::Exposure, nullptr, &Invocation::json},
    {'r', "--recursive", Command::Probe, nullptr, &Invocation::recursive},
    {'t', "--text", Command::Hide, &Invocation::text, nullptr},
    {'f', "--file", Command::Hide, &Invocation::messageFile, nullptr},
    {'b', "--binary", Command::Hide, nullptr, &Invocation::binary},
    {'a', "--attach", Command::Hide, &Invocation::attach, nullptr},
    {'a', "--attach", Command::Capacity, &Invocation::attach, nullptr},
    {0, "--keep-high-bits", Command::Hide, nullptr, &Invocation::keepHighBits},
    {0, "--report", Command::Hide, nullptr, &Invocation::report},
    {'o', "--output", Command::Extract, &Invocation::output, nullptr},
    {'b', "--binary", Command::Extract, nullptr, &Invocation::binary},
    {'O', "--stored-name", Command::Extract, nullptr, &Invocation::storedName},
    {0, "--force", Command::Extract, nullptr, &Invocation::force},
    {'s', "--seal", Command::Hide, nullptr, &Invocation::seal},
    {'s', "--seal", Command::Capacity, nullptr, &Invocation::seal},
    {0, "--fill", Command::Hide, nullptr, &Invocation::fill},
    {0, "--fill", Command::Capacity, nullptr, &Invocation::fill},
    {'s', "--sealed", Command::Extract, nullptr, &Invocation::sealed},
    {'o', "--output", Command::Unseal, &Invocation::output, nullptr},
    {0, "--passphrase-file", Command::Hide, &Invocation::passphraseFile, nullptr},
    {0, "--passphrase-file", Command::Extract, &Invocation::passphraseFile, nullptr},
    {0, "--passphrase-file", Command::Unseal, &Invocation::passphraseFile, nullptr},
    {0, "--passphrase-fd", Command::Hide, &Invocation::passphraseFd, nullptr},
    {0, "--passphrase-fd", Command::Extract, &Invocation::passphraseFd, nullptr},
    {0, "--passphrase-fd", Command::Unseal, &Invocation::passphraseFd, nullptr},
};

const Option* FindOption(Command command, std::string_view longName, char shortName) {
  for (const Option& o : kOptions) {
    if (o.command != kAny && o.command != command) continue;
    if (longName.empty() ? o.shortName == shortName : longName == o.longName) return &o;
  }
  return nullptr;
}

// A passphrase comes from one place, and only where one is read.
void CheckPassphraseOptions(const Invocation& inv) {
  if (inv.passphraseFile && inv.passphraseFd) Usage(inv.command, "give either --passphrase-file or --passphrase-fd, not both");
  const char* given = inv.passphraseFile ? "--passphrase-file" : "--passphrase-fd";
  if (!inv.passphraseFile && !inv.passphraseFd) return;
  if (inv.command == Command::Hide && !inv.seal) Usage(inv.command, std::string(given) + " needs --seal");
  if (inv.command == Command::Extract && inv.sealed) Usage(inv.command, std::string("--sealed asks for no passphrase; drop ") + given);
}

void CheckArgumentCount(const Invocation& inv) {
  const std::size_t count = inv.files.size();
  CheckPassphraseOptions(inv);
  switch (inv.command) {
    case Command::Probe:
    case Command::Exposure:
      if (count == 0) Usage(inv.command, "missing FILE");
      return;
    case Command::Hide:
      if (count == 0) Usage(inv.command, "missing COVER");
      if (count == 1) Usage(inv.command, "missing OUT");
      if (count > 2) Usage(inv.command, "unexpected argument '" + inv.files[2] + "'");
      if (inv.text && inv.messageFile) Usage(inv.command, "give either --text or --file, not both");
      if (inv.attach && (inv.text || inv.messageFile)) {
        Usage(inv.command, std::string("--attach hides a file in place of a message; drop ") +
                               (inv.text ? "--text" : "--file"));
      }
      if (inv.attach && inv.binary) Usage(inv.command, "--attach keeps the file's bytes as they are; drop --binary");
      // Any user reads a process's arguments (ps, /proc/PID/cmdline) while it waits for
      // the passphrase.
      if (inv.text && inv.seal) {
        Usage(inv.command, "--text would show the message to every user of this computer (ps) while the passphrase "
                           "is asked; give it with --file FILE or on standard input");
      }
      if (inv.fill && !inv.seal) Usage(inv.command, "--fill needs --seal");
      if (inv.report && inv.files[1] == "-") Usage(inv.command, "--report reads the carrier back from OUT, which must be a file");
      return;
    case Command::Extract:
      if (count == 0) Usage(inv.command, "missing CARRIER");
      if (count > 1) Usage(inv.command, "unexpected argument '" + inv.files[1] + "'");
      if (inv.storedName && inv.output) Usage(inv.command, "give either --output or --stored-name (-O), not both");
      if (inv.storedName && inv.sealed) Usage(inv.command, "--sealed writes the block as stored; drop --stored-name (-O)");
      if (inv.force && !inv.storedName) Usage(inv.command, "--force goes with --stored-name (-O)");
      return;
    case Command::Capacity:
      if (count == 0) Usage(inv.command, "missing FILE");
      if (count > 1) Usage(inv.command, "unexpected argument '" + inv.files[1] + "'");
      if (inv.fill && !inv.seal) Usage(inv.command, "--fill needs --seal");
      return;
    case Command::Unseal:
      if (count > 1) Usage(inv.command, "unexpected argument '" + inv.files[1] + "'");
      return;
    case Command::None:
      return;
  }
}

// Where the command's input comes from, and what standard input carries.
void DecideInput(Invocation& inv) {
  const auto from = [&inv](const std::optional<std::string>& path, const char* words) {
    if (path && *path != "-") {
      inv.input = *path;
    } else {
      inv.stdinHolds = words;
    }
  };
  if (inv.command == Command::Hide && inv.attach) from(inv.attach, "the file to attach");
  if (inv.command == Command::Hide && !inv.attach && !inv.text) from(inv.messageFile, "the message");
  if (inv.command == Command::Unseal) {
    from(inv.files.empty() ? std::nullopt : std::optional<std::string>(inv.files[0]), "the sealed message");
  }
}

}  // namespace

const char* CommandName(Command command) noexcept {
  switch (command) {
    case Command::Probe: return "probe";
    case Command::Hide: return "hide";
    case Command::Extract: return "extract";
    case Command::Capacity: return "capacity";
    case Command::Unseal: return "unseal";
    case Command::Exposure: return "exposure";
    case Command::None: break;
  }
  return "velkast-cli";
}

Invocation ParseCommandLine(int argc, const char* const* argv) {
  Invocation inv;
  if (argc < 2) Usage(Command::None, "missing command");
  int first = 1;
  const std::string_view name = argv[1];
  if (name.size() < 2 || name[0] != '-') {
    inv.command = CommandFromName(name);
    if (inv.command == Command::None) Usage(Command::None, "unknown command '" + std::string(name) + "'");
    first = 2;
  }
  const auto unknown = [&](const std::string& option) { Usage(inv.command, "unknown option '" + option + "'"); };
  // Keeps the flag or the value of `o`, which messages name `shown`.
  const auto take = [&](const Option& o, const std::string& shown, std::optional<std::string_view> value, int& i) {
    if (o.flag) {
      if (value) Usage(inv.command, "option '" + shown + "' takes no value");
      inv.*o.flag = true;
      return;
    }
    std::optional<std::string>& slot = inv.*o.value;
    if (slot) Usage(inv.command, "option '" + shown + "' given twice");
    if (!value) {
      if (i + 1 >= argc) Usage(inv.command, "option '" + shown + "' needs a value");
      value = argv[++i];
    }
    slot.emplace(*value);
  };

  bool optionsEnded = false;
  for (int i = first; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // A lone "-" is an argument: standard input or output where a command allows it.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      inv.files.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg[1] == '-') {
      const std::size_t eq = arg.find('=');
      const std::string longName(arg.substr(0, eq));
      const Option* o = FindOption(inv.command, longName, 0);
      if (!o) unknown(longName);
      take(*o, longName, eq == std::string_view::npos ? std::nullopt : std::optional(arg.substr(eq + 1)), i);
    } else {
      // Flags bundle; an option with a value takes the rest of the word, or the next one.
      for (std::size_t j = 1; j < arg.size(); ++j) {
        const std::string shown = std::string("-") + arg[j];
        const Option* o = FindOption(inv.command, {}, arg[j]);
        if (!o) unknown(shown);
        if (o->flag) {
          take(*o, shown, std::nullopt, i);
          continue;
        }
        take(*o, shown, j + 1 < arg.size() ? std::optional(arg.substr(j + 1)) : std::nullopt, i);
        break;
      }
    }
    if (inv.help || inv.version) return inv;
  }
  if (inv.command == Command::None) Usage(Command::None, "missing command");
  CheckArgumentCount(inv);
  DecideInput(inv);
  const bool passphraseOnStdin = inv.passphraseFile == "-" || inv.passphraseFd == "0";
  if (passphraseOnStdin && !inv.stdinHolds.empty()) {
    throw CliError(kExitUsage, std::string(CommandName(inv.command)) + ": " + inv.stdinHolds +
                                   " and the passphrase cannot both come from standard input");
  }
  return inv;
}

}  // namespace velkast::cli
