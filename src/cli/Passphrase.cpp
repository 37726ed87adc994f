#include "cli/Passphrase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sodium.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>

#include "cli/ExitCodes.h"
#include "cli/Io.h"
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

// The terminal's settings, as found and with echo off, and the prompt on show, for the
// handlers: one that puts the settings back when a signal ends the program at the prompt,
// and one that puts them back for a stop (Ctrl+Z) and, once continued, turns echo off
// again and shows the prompt again, as ssh and sudo do.
int gTerminal = -1;
termios gSaved{};
termios gQuiet{};
std::string_view gPrompt;
// Every signal whose default action ends the program, but those no handler can catch.
constexpr int kEndingSignals[] = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGALRM, SIGUSR1,
                                  SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGPOLL};
constexpr int kStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

extern "C" void RestoreTerminal(int signal) {
  ::tcsetattr(gTerminal, TCSANOW, &gSaved);
  ::raise(signal);  // the handler was reset to the default, which now ends the program
}

// Runs with every stop signal blocked, so that no terminal call here stops or re-enters it.
// The terminal is touched only while this job is in its foreground: continued in the
// background (bg), the program stops again at its next read, and asks once it is back.
extern "C" void StopAtPrompt(int signal) {
  const int savedErrno = errno;
  const auto foreground = [] { return ::tcgetpgrp(gTerminal) == ::getpgrp(); };
  if (foreground()) ::tcsetattr(gTerminal, TCSANOW, &gSaved);
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  struct sigaction mine {};
  ::sigaction(signal, &standard, &mine);
  sigset_t just;
  sigemptyset(&just);
  sigaddset(&just, signal);
  ::raise(signal);  // pending while blocked; unblocked, it stops the program here
  ::sigprocmask(SIG_UNBLOCK, &just, nullptr);
  ::sigprocmask(SIG_BLOCK, &just, nullptr);
  ::sigaction(signal, &mine, nullptr);
  if (foreground()) {
    ::tcsetattr(gTerminal, TCSAFLUSH, &gQuiet);
    [[maybe_unused]] const ssize_t shown = ::write(gTerminal, gPrompt.data(), gPrompt.size());
  }
  errno = savedErrno;
}

// Turns the terminal's echo off for its lifetime.
class EchoOff {
 public:
  explicit EchoOff(int terminal) {
    if (::tcgetattr(terminal, &gSaved) != 0) Refuse("cannot ask for the passphrase on the terminal: " + ErrorText(errno));
    gTerminal = terminal;
    gQuiet = gSaved;
    gQuiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
    struct sigaction ending {};
    ending.sa_handler = RestoreTerminal;
    ending.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&ending.sa_mask);
    struct sigaction stop {};
    stop.sa_handler = StopAtPrompt;
    sigemptyset(&stop.sa_mask);
    for (const int s : kStopSignals) sigaddset(&stop.sa_mask, s);
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
      const bool ends = i < std::size(kEndingSignals);
      installed_[i] = ::sigaction(kSignals[i], nullptr, &old_[i]) == 0 &&
                      // A signal the program ignores (nohup) stays ignored.
                      !((old_[i].sa_flags & SA_SIGINFO) == 0 && old_[i].sa_handler == SIG_IGN) &&
                      ::sigaction(kSignals[i], ends ? &ending : &stop, nullptr) == 0;
    }
    // Typing ahead of the prompt is dropped, as every password prompt does.
    ::tcsetattr(terminal, TCSAFLUSH, &gQuiet);
  }
  ~EchoOff() {
    ::tcsetattr(gTerminal, TCSANOW, &gSaved);
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
      if (installed_[i]) ::sigaction(kSignals[i], &old_[i], nullptr);
    }
    gTerminal = -1;
    gPrompt = {};
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  // The ending signals first, then the stops.
  static constexpr int kSignals[] = {SIGINT,    SIGTERM, SIGHUP,  SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2,
                                     SIGVTALRM, SIGPROF, SIGXCPU, SIGPOLL, SIGTSTP, SIGTTIN, SIGTTOU};
  static_assert(std::size(kSignals) == std::size(kEndingSignals) + std::size(kStopSignals));
  struct sigaction old_[std::size(kSignals)] {};
  bool installed_[std::size(kSignals)] = {};
};

// Writes to the terminal; a prompt is kept to be shown again after a stop.
void Say(int terminal, std::string_view text, bool prompt = false) {
  if (prompt) gPrompt = text;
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
  Say(terminal.Get(), confirm ? "Passphrase to seal the message: " : "Passphrase of the sealed message: ", true);
  Secret passphrase = Taken("the terminal", [&] { return ReadPassphraseLine(terminal.Get()); });
  Say(terminal.Get(), "\n");  // the Enter key was not echoed either
  Taken("", [&] { CheckPassphrase(passphrase); });
  if (confirm) {
    Say(terminal.Get(), "The same passphrase again: ", true);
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

// A file as the system names it: its device and inode.
struct Identity {
  dev_t device;
  ino_t inode;
  friend bool operator==(const Identity&, const Identity&) = default;
};
std::optional<Identity> IdentityOfDescriptor(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? std::optional(Identity{st.st_dev, st.st_ino}) : std::nullopt;
}
std::optional<Identity> IdentityOfPath(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? std::optional(Identity{st.st_dev, st.st_ino}) : std::nullopt;
}

// Refuses a passphrase source that is the command's own input: standard input when that
// carries the input, or the input's file, whatever name or descriptor reaches it
// (/dev/stdin, /proc/self/fd/0, a FIFO's path, a copy of the descriptor).
void RefuseOwnInput(const Invocation& inv, const std::optional<Identity>& source, const std::string& shown) {
  if (!source) return;
  const std::string cmd = CommandName(inv.command);
  if (!inv.stdinHolds.empty() && source == IdentityOfDescriptor(STDIN_FILENO)) {
    Refuse(cmd + ": " + inv.stdinHolds + " and the passphrase cannot both come from standard input (" + shown +
           " is standard input)");
  }
  if (inv.input && source == IdentityOfPath(*inv.input)) {
    Refuse(cmd + ": " + shown + " is the file '" + *inv.input + "' that " + cmd +
           " reads; the passphrase cannot come from it too");
  }
  // The file the command writes would replace the passphrase, which nothing gives back.
  const std::optional<std::string>& output =
      inv.command == Command::Hide ? (inv.files.size() > 1 ? std::optional(inv.files[1]) : std::nullopt) : inv.output;
  if (output && *output != "-" && source == IdentityOfPath(*output)) {
    Refuse(cmd + ": " + shown + " is the file '" + *output + "' that " + cmd +
           " writes; the passphrase cannot come from it too");
  }
}

// One line when a passphrase file is one that others may read; it is used all the same.
void WarnIfOthersRead(int fd, const std::string& path) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & (S_IRGRP | S_IROTH)) == 0) return;
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  ReportError("warning: " + path + ": the passphrase file can be read by " +
              ((st.st_mode & S_IROTH) ? "every user" : "its group") + " (mode " + mode +
              "); keep it to yourself with chmod 600");
}

}  // namespace

Secret ReadPassphrase(const Invocation& inv, bool confirm) {
  if (!inv.passphraseFile && !inv.passphraseFd) return AskTerminal(confirm);
  if (inv.passphraseFile && *inv.passphraseFile != "-") {
    const std::string& path = *inv.passphraseFile;
    // Asked by name first, as opening a FIFO whose writer has gone would wait for ever.
    RefuseOwnInput(inv, IdentityOfPath(path), "--passphrase-file " + path);
    FileDescriptor file;
    try {
      file = OpenFile(path, O_RDONLY);
    } catch (const EFileError& e) {
      Refuse(path + ": cannot open the passphrase file: " + e.Reason());
    }
    RefuseOwnInput(inv, IdentityOfDescriptor(file.Get()), "--passphrase-file " + path);
    WarnIfOthersRead(file.Get(), path);
    return Taken(path, [&] { return ReadPassphraseFrom(file.Get()); });
  }
  const int fd = inv.passphraseFd ? DescriptorNumber(*inv.passphraseFd) : STDIN_FILENO;
  const std::string source = inv.passphraseFd ? "descriptor " + std::to_string(fd) : "standard input";
  RefuseOwnInput(inv, IdentityOfDescriptor(fd), inv.passphraseFd ? "--passphrase-fd " + *inv.passphraseFd : "-");
  return Taken(source, [&] { return ReadPassphraseFrom(fd); });
}

}  // namespace velkast::cli
