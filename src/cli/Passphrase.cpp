#include "cli/Passphrase.h"

#include <fcntl.h>
#include <sodium.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "cli/ExitCodes.h"
#include "platform/file/File.h"
#include "platform/seal/PassphraseInput.h"

namespace velkast::cli {
namespace {

[[noreturn]] void Refuse(const std::string& message) { throw CliError(kExitUsage, message); }

// Runs `read`, a step of taking the passphrase; its refusal names `source` (nothing for
// the terminal's first line, which the prompt names).
template <typename Read>
auto Taken(const std::string& source, Read read) -> decltype(read()) {
  try {
    return read();
  } catch (const PassphraseError& e) {
    Refuse(source.empty() ? std::string(e.what()) : source + ": " + e.what());
  }
}

// The terminal's settings while echo is off, for the handler that puts them back when a
// signal ends the program at the prompt.
int gTerminal = -1;
termios gSaved{};
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void RestoreTerminal(int signal) {
  ::tcsetattr(gTerminal, TCSANOW, &gSaved);
  ::raise(signal);  // the handler was reset to the default, which now ends the program
}

// Turns the terminal's echo off for its lifetime.
class EchoOff {
 public:
  explicit EchoOff(int terminal) {
    if (::tcgetattr(terminal, &gSaved) != 0) Refuse("cannot ask for the passphrase on the terminal: " + ErrorText(errno));
    gTerminal = terminal;
    struct sigaction action {};
    action.sa_handler = RestoreTerminal;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
      installed_[i] = ::sigaction(kEndingSignals[i], nullptr, &old_[i]) == 0 &&
                      // A signal the program ignores (nohup) stays ignored.
                      !((old_[i].sa_flags & SA_SIGINFO) == 0 && old_[i].sa_handler == SIG_IGN) &&
                      ::sigaction(kEndingSignals[i], &action, nullptr) == 0;
    }
    termios quiet = gSaved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
    // Typing ahead of the prompt is dropped, as every password prompt does.
    ::tcsetattr(terminal, TCSAFLUSH, &quiet);
  }
  ~EchoOff() {
    ::tcsetattr(gTerminal, TCSANOW, &gSaved);
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
      if (installed_[i]) ::sigaction(kEndingSignals[i], &old_[i], nullptr);
    }
    gTerminal = -1;
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  struct sigaction old_[std::size(kEndingSignals)] {};
  bool installed_[std::size(kEndingSignals)] = {};
};

void Say(int terminal, std::string_view text) {
  try {
    WriteFully(terminal, text.data(), text.size(), "the terminal");
  } catch (const EFileError& e) {
    Refuse("cannot ask for the passphrase on the terminal: " + e.Reason());
  }
}

Secret AskTerminal(bool confirm) {
  FileDescriptor terminal(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!terminal.Valid()) {
    Refuse("there is no terminal to ask for the passphrase on; give it with --passphrase-file or --passphrase-fd");
  }
  const EchoOff echoOff(terminal.Get());
  Say(terminal.Get(), confirm ? "Passphrase to seal the message: " : "Passphrase of the sealed message: ");
  Secret passphrase = Taken("the terminal", [&] { return ReadPassphraseLine(terminal.Get()); });
  Say(terminal.Get(), "\n");  // the Enter key was not echoed either
  Taken("", [&] { CheckPassphrase(passphrase); });
  if (confirm) {
    Say(terminal.Get(), "The same passphrase again: ");
    const Secret again = Taken("the terminal", [&] { return ReadPassphraseLine(terminal.Get()); });
    Say(terminal.Get(), "\n");
    if (again.Size() != passphrase.Size() || sodium_memcmp(again.Data(), passphrase.Data(), again.Size()) != 0) {
      Refuse("the two passphrases differ; nothing was written");
    }
  }
  return passphrase;
}

int DescriptorNumber(const std::string& text) {
  int fd = 0;
  for (const char c : text) {
    if (c < '0' || c > '9' || fd > 1'000'000) fd = -1;
    if (fd < 0) break;
    fd = fd * 10 + (c - '0');
  }
  if (text.empty() || fd < 0) Refuse("--passphrase-fd takes the number of an open descriptor, not '" + text + "'");
  return fd;
}

}  // namespace

Secret ReadPassphrase(const Invocation& inv, bool confirm, std::string_view stdinHolds) {
  if (!inv.passphraseFile && !inv.passphraseFd) return AskTerminal(confirm);
  if (inv.passphraseFile && *inv.passphraseFile != "-") {
    return Taken(*inv.passphraseFile, [&] { return ReadPassphraseFile(*inv.passphraseFile); });
  }
  const int fd = inv.passphraseFd ? DescriptorNumber(*inv.passphraseFd) : STDIN_FILENO;
  if (fd == STDIN_FILENO && !stdinHolds.empty()) {
    Refuse(std::string(CommandName(inv.command)) + ": " + std::string(stdinHolds) +
           " and the passphrase cannot both come from standard input");
  }
  const std::string source = inv.passphraseFd ? "descriptor " + std::to_string(fd) : "standard input";
  return Taken(source, [&] { return ReadPassphraseFrom(fd); });
}

}  // namespace velkast::cli
