// The passphrase prompt as an interactive shell runs it: signals at the prompt, a stop and
// a continue, a core dump asked for on purpose, and the process's dump state while it
// waits. Each run is a job of its own at a new pty, in the foreground of the pty's
// session, under a session leader that tells the test when the job stops or ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CliFixtures.h"
#include "codec/Carrier.h"
#include "platform/seal/Seal.h"
#include "seal/SealTestUtil.h"
#include "support/CoreFiles.h"

namespace velkast::clitest {
namespace {

namespace fs = std::filesystem;

const std::string kSealPrompt = "Passphrase to seal the message: ";
const std::string kAgainPrompt = "The same passphrase again: ";
const std::string kOpenPrompt = "Passphrase of the sealed message: ";

// velkast-cli as a job at a terminal of its own.
class TerminalJob {
 public:
  struct Options {
    std::string input;                  // on standard input through a pipe, then end of file
    bool stdinIsTerminal = false;       // or standard input the terminal itself
    std::string folder = "/";           // the working folder, where a core file goes
    bool coreDumps = false;             // the core size limit raised as far as it goes
    std::vector<std::string> launcher;  // a program and its arguments that run velkast-cli
  };

  TerminalJob(const Args& args, const Options& options) {
    ::signal(SIGPIPE, SIG_IGN);
    terminal_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_TRUE(terminal_ >= 0 && ::grantpt(terminal_) == 0 && ::unlockpt(terminal_) == 0);
    const std::string side = ::ptsname(terminal_);
    int in[2], out[2], err[2], status[2], go[2], control[2];
    for (int* p : {in, out, err, status, go, control}) EXPECT_EQ(::pipe2(p, O_CLOEXEC), 0);
    std::vector<std::string> command = options.launcher;
    command.push_back(CliProgram());
    command.insert(command.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : command) argv.push_back(a.data());
    argv.push_back(nullptr);
    // As far as the core limit goes: without end for root, up to the hard limit for others.
    rlimit core{};
    ::getrlimit(RLIMIT_CORE, &core);
    core.rlim_cur = core.rlim_max;
    const rlimit endless{RLIM_INFINITY, RLIM_INFINITY};

    // Only calls that are safe after fork from here to exec.
    const pid_t leader = ::fork();
    if (leader == 0) {
      // The test's ends stay with the test: standard input must see its end of file.
      for (int fd : {in[1], out[0], err[0], status[0], control[1], terminal_}) ::close(fd);
      ::setsid();
      ::signal(SIGTTOU, SIG_IGN);  // as a shell, which hands the terminal on and takes it back
      const int tty = ::open(side.c_str(), O_RDWR);  // the session's controlling terminal
      const pid_t job = ::fork();
      if (job == 0) {
        ::setpgid(0, 0);
        ::signal(SIGTTOU, SIG_DFL);
        char ready = 0;
        if (::read(go[0], &ready, 1) != 1) _exit(126);  // once it is the foreground job
        ::dup2(options.stdinIsTerminal ? tty : in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        if (::chdir(options.folder.c_str()) != 0) _exit(126);
        if (options.coreDumps && ::setrlimit(RLIMIT_CORE, &endless) != 0) ::setrlimit(RLIMIT_CORE, &core);
        ::execv(argv[0], argv.data());
        _exit(127);
      }
      ::setpgid(job, job);
      ::tcsetpgrp(tty, job);
      ::write(go[1], "g", 1);
      if (::write(status[1], &job, sizeof job) != sizeof job) _exit(1);
      for (;;) {
        int st = 0;
        const pid_t r = ::waitpid(job, &st, WUNTRACED);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 || ::write(status[1], &st, sizeof st) != sizeof st) _exit(1);
        if (!WIFSTOPPED(st)) _exit(0);
        // Stopped: the terminal comes back to the shell until the test says fg or bg.
        ::tcsetpgrp(tty, ::getpgrp());
        char what = 0;
        if (::read(control[0], &what, 1) != 1) _exit(1);
        if (what == 'f') ::tcsetpgrp(tty, job);
        ::kill(job, SIGCONT);
      }
    }
    leader_ = leader;
    for (int fd : {in[0], out[1], err[1], status[1], go[0], go[1], control[0]}) ::close(fd);
    command_ = control[1];
    if (!options.input.empty()) {
      EXPECT_EQ(::write(in[1], options.input.data(), options.input.size()), static_cast<ssize_t>(options.input.size()));
    }
    ::close(in[1]);
    out_ = out[0];
    err_ = err[0];
    status_ = status[0];
    Pump([this] { return job_ > 0; }, "the job's start");
  }

  ~TerminalJob() {
    if (!ended_ && job_ > 0) {
      ::kill(job_, SIGKILL);
      if (stopped_) Resume('b');
      Pump([this] { return ended_; }, "the job's end");
    }
    ::close(command_);
    int st = 0;
    if (leader_ > 0) ::waitpid(leader_, &st, 0);
    for (int fd : {terminal_, out_, err_, status_}) {
      if (fd >= 0) ::close(fd);
    }
  }

  pid_t Pid() const { return job_; }
  const std::string& Screen() const { return screen_; }
  const std::string& Err() const { return errText_; }
  const std::string& Out() const { return outText_; }

  // Reads on until the terminal shows `text` after what was found before.
  void WaitFor(const std::string& text) {
    Pump([&] { return screen_.find(text, seen_) != std::string::npos; }, "\"" + text + "\" on the terminal");
    seen_ = screen_.find(text, seen_) + text.size();
  }
  void WaitForError(const std::string& text) {
    Pump([&] { return errText_.find(text) != std::string::npos; }, "\"" + text + "\" on standard error");
  }
  void Type(const std::string& text) {
    EXPECT_EQ(::write(terminal_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void Signal(int signal) const { ::kill(job_, signal); }
  void WaitStopped() {
    Pump([this] { return stopped_; }, "the job's stop");
  }
  // Continues the stopped job as a shell's fg does, in the foreground, or its bg.
  void Foreground() { Resume('f'); }
  void Background() { Resume('b'); }
  // The exit status, or 128 + the signal that ended it.
  int Wait() {
    Pump([this] { return ended_ && out_ < 0 && err_ < 0; }, "the job's end");
    return exit_;
  }
  bool Echoes() const {
    termios mode{};
    EXPECT_EQ(::tcgetattr(terminal_, &mode), 0);
    return (mode.c_lflag & ECHO) != 0;
  }

 private:
  // Reads the terminal, the output streams and the leader's reports until `done`; a run
  // that never gets there fails the test after a minute rather than hang it.
  template <typename Done>
  void Pump(Done done, const std::string& what) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "waited in vain for " << what << "; the terminal shows: " << screen_ << "; stderr: " << errText_;
        if (job_ > 0) ::kill(job_, SIGKILL);
        return;
      }
      pollfd p[4] = {{terminal_, POLLIN, 0}, {out_, POLLIN, 0}, {err_, POLLIN, 0}, {status_, POLLIN, 0}};
      ::poll(p, 4, 100);
      char buffer[4096];
      if (p[0].revents & POLLIN) {
        const ssize_t n = ::read(terminal_, buffer, sizeof buffer);
        if (n > 0) screen_.append(buffer, static_cast<std::size_t>(n));
      }
      for (auto [fd, text] : {std::pair{&out_, &outText_}, std::pair{&err_, &errText_}}) {
        const int i = fd == &out_ ? 1 : 2;
        if (*fd < 0 || !(p[i].revents & (POLLIN | POLLHUP))) continue;
        const ssize_t n = ::read(*fd, buffer, sizeof buffer);
        if (n > 0) {
          text->append(buffer, static_cast<std::size_t>(n));
        } else {
          ::close(*fd);
          *fd = -1;
        }
      }
      if (status_ >= 0 && (p[3].revents & (POLLIN | POLLHUP))) ReadStatus();
    }
  }

  void ReadStatus() {
    if (job_ == 0) {
      if (::read(status_, &job_, sizeof job_) != sizeof job_) job_ = -1;
      return;
    }
    int st = 0;
    if (::read(status_, &st, sizeof st) != sizeof st) {
      ::close(status_);
      status_ = -1;
      return;
    }
    if (WIFSTOPPED(st)) {
      stopped_ = true;
      return;
    }
    ended_ = true;
    exit_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  }

  void Resume(char how) {
    stopped_ = false;
    EXPECT_EQ(::write(command_, &how, 1), 1);
  }

  int terminal_ = -1;
  int command_ = -1;
  int out_ = -1;
  int err_ = -1;
  int status_ = -1;
  pid_t leader_ = -1;
  pid_t job_ = 0;
  bool stopped_ = false;
  bool ended_ = false;
  int exit_ = -1;
  std::string screen_;
  std::string outText_;
  std::string errText_;
  std::size_t seen_ = 0;
};

class CliPromptTest : public CliFolderTest {
 protected:
  void SetUp() override {
    CliFolderTest::SetUp();
    cover_ = Save("cover.bmp", PatternBitmap(60, 40));
  }
  std::string SealedCarrier(const std::string& message, const std::string& passphrase) {
    const std::string block = SealMessage(message, sealtest::Passphrase(passphrase), std::nullopt, sealtest::kFast);
    return SaveCarrier("sealed.bmp", block, 60, 40);
  }
  std::string cover_;
};

// Ctrl+C, Ctrl+\, a kill and Ctrl+Z at the prompt: the terminal echoes again whenever the
// program is not reading the passphrase, and a stopped one asks again once continued.
TEST_F(CliPromptTest, EverySignalAtThePromptLeavesTheTerminalEchoing) {
  const std::string carrier = SealedCarrier("the plan", "velvet quarry 9 lantern");
  struct Case {
    const char* name;
    std::function<void(TerminalJob&)> act;
    int exitCode;
  };
  const Case cases[] = {
      {"Ctrl+C", [](TerminalJob& job) { job.Type("\x03"); }, 128 + SIGINT},
      {"Ctrl+\\", [](TerminalJob& job) { job.Type("\x1c"); }, 128 + SIGQUIT},
      {"SIGTERM", [](TerminalJob& job) { job.Signal(SIGTERM); }, 128 + SIGTERM},
      // Any other signal whose default ends the program: a hang-up, a timer, a user's.
      {"SIGHUP", [](TerminalJob& job) { job.Signal(SIGHUP); }, 128 + SIGHUP},
      {"SIGALRM", [](TerminalJob& job) { job.Signal(SIGALRM); }, 128 + SIGALRM},
      {"SIGUSR1", [](TerminalJob& job) { job.Signal(SIGUSR1); }, 128 + SIGUSR1},
      {"Ctrl+Z, then fg",
       [](TerminalJob& job) {
         job.Type("\x1a");
         job.WaitStopped();
         EXPECT_TRUE(job.Echoes()) << "stopped";
         job.Foreground();
         job.WaitFor(kOpenPrompt);  // asked again...
         EXPECT_FALSE(job.Echoes()) << "continued";  // ...without echo
         job.Type("velvet quarry 9 lantern\n");
       },
       0},
      {"Ctrl+Z, bg, then fg",
       [](TerminalJob& job) {
         job.Type("\x1a");
         job.WaitStopped();
         const std::size_t shown = job.Screen().size();
         job.Background();  // it leaves the shell's terminal alone and stops at its read
         job.WaitStopped();
         EXPECT_TRUE(job.Echoes()) << "in the background";
         EXPECT_EQ(job.Screen().size(), shown) << job.Screen();
         job.Foreground();
         job.WaitFor(kOpenPrompt);
         EXPECT_FALSE(job.Echoes()) << "back in the foreground";
         job.Type("velvet quarry 9 lantern\n");
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalJob job({"extract", carrier}, {});
    job.WaitFor(kOpenPrompt);
    EXPECT_FALSE(job.Echoes());
    c.act(job);
    EXPECT_EQ(job.Wait(), c.exitCode) << job.Err();
    EXPECT_TRUE(job.Echoes());
    EXPECT_EQ(job.Out(), c.exitCode == 0 ? "the plan" : "");
    EXPECT_EQ(job.Screen().find("velvet"), std::string::npos) << job.Screen();
  }
}

// The core file a shell's `ulimit -c unlimited` asks for: where this system writes one at
// all, the program at its passphrase prompt leaves none, nor anything holding the
// passphrase or the message.
TEST_F(CliPromptTest, QuitAtTheConfirmationLeavesNoCoreWithThePassphraseOrTheMessage) {
  if (const std::string elsewhere = test::CoreFilesElsewhere(); !elsewhere.empty()) GTEST_SKIP() << elsewhere;
  // The same request made of a shell shows that this system writes the core at all.
  {
    const fs::path folder = scratch_ / "control";
    fs::create_directory(folder);
    TerminalJob::Options options;
    options.folder = folder.string();
    options.coreDumps = true;
    options.launcher = {"/bin/sh", "-c", "kill -QUIT $$", "sh"};
    TerminalJob control({}, options);
    EXPECT_EQ(control.Wait(), 128 + SIGQUIT);
    bool cored = false;
    for (const auto& entry : fs::directory_iterator(folder)) cored |= entry.path().filename().string().starts_with("core");
    if (!cored) GTEST_SKIP() << "this system writes no core file for a process of this user";
  }
  // Built at run time, so that no copy sits in the test's own image either.
  const std::string message = std::string("ATTACK AT ") + "NOON-" + std::to_string(::getpid()) + "-msg";
  const std::string passphrase = std::string("zebra crossing ") + std::to_string(::getpid()) + " pass";
  const std::string messageFile = SaveBytes("message.txt", message);
  const fs::path folder = scratch_ / "job";
  fs::create_directory(folder);
  TerminalJob::Options options;
  options.folder = folder.string();
  options.coreDumps = true;
  TerminalJob job({"hide", "--seal", cover_, Path("out.bmp"), "--file", messageFile}, options);
  job.WaitFor(kSealPrompt);
  job.Type(passphrase + "\n");
  job.WaitFor(kAgainPrompt);
  // While it waits, its core limit is none at all.
  std::ifstream limits("/proc/" + std::to_string(job.Pid()) + "/limits");
  std::string line;
  bool limited = false;
  while (std::getline(limits, line)) {
    if (!line.starts_with("Max core file size")) continue;
    std::istringstream fields(line.substr(std::strlen("Max core file size")));
    std::string soft, hard;
    fields >> soft >> hard;
    limited = soft == "0" && hard == "0";
  }
  EXPECT_TRUE(limited) << "its core limit: " << line;
  job.Type("\x1c");
  EXPECT_EQ(job.Wait(), 128 + SIGQUIT);
  EXPECT_TRUE(job.Echoes());
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string bytes = ReadFile(entry.path());
    ADD_FAILURE() << "left " << entry.path() << " (" << bytes.size() << " bytes)";
    EXPECT_EQ(bytes.find(passphrase), std::string::npos);
    EXPECT_EQ(bytes.find(message), std::string::npos);
  }
  EXPECT_FALSE(fs::exists(Path("out.bmp")));
}

// A process's /proc/PID/mem belongs to root while it is not dumpable (and to its user
// while it is): so no other process of the user can read its memory or attach to it.
TEST_F(CliPromptTest, ProcessIsNotDumpableFromTheMomentItReadsASecret) {
  // Root's processes are root's either way: the program runs as nobody, on files it may read.
  std::vector<std::string> launcher;
  if (::geteuid() == 0) {
    launcher = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    if (!fs::exists(launcher[0])) GTEST_SKIP() << "no setpriv to run the program as another user";
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec);
    fs::permissions(cover_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  }
  const std::string block = SealMessage("x", sealtest::Passphrase("velvet quarry 9 lantern"), std::nullopt, sealtest::kFast);
  struct Case {
    const char* name;
    Args args;
    std::string input;     // on a pipe; none: standard input is the terminal
    std::string waitsFor;  // on the terminal, or else on standard error
    bool dumpable;
  };
  const std::string typing = "reading the message from standard input until end of file (Ctrl+D)";
  const Case cases[] = {
      {"a plain message typed", {"hide", cover_, Path("o.bmp")}, "", typing, true},
      {"a message to seal typed", {"hide", "--seal", cover_, Path("o.bmp")}, "", typing, false},
      {"unseal at its prompt", {"unseal"}, block, kOpenPrompt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalJob::Options options;
    options.input = c.input;
    options.stdinIsTerminal = c.input.empty();
    options.launcher = launcher;
    TerminalJob job(c.args, options);
    if (c.waitsFor == typing) {
      job.WaitForError(c.waitsFor);
    } else {
      job.WaitFor(c.waitsFor);
    }
    struct stat st {};
    ASSERT_EQ(::stat(("/proc/" + std::to_string(job.Pid()) + "/mem").c_str(), &st), 0);
    const uid_t user = launcher.empty() ? ::geteuid() : 65534;
    EXPECT_EQ(st.st_uid, c.dumpable ? user : 0u);
  }
}

}  // namespace
}  // namespace velkast::clitest
