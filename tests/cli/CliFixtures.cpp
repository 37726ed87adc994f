#include "cli/CliFixtures.h"

#include <fcntl.h>
#include <stdlib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "bitmap/BmpBuilder.h"
#include "codec/Carrier.h"
#include "platform/bitmap/BmpReader.h"

extern char** environ;

namespace velkast::clitest {
namespace {

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

pid_t Spawn(const std::string& program, const std::vector<std::string>& args, posix_spawn_file_actions_t& actions,
            bool newSession = false) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (newSession) posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  const int spawnError = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (spawnError != 0) throw std::runtime_error("posix_spawn " + program + ": " + std::strerror(spawnError));
  return pid;
}

}  // namespace

void CliFolderTest::SetUp() {
  dir_ = folders_[0].emplace("velkast-cli").Path();
  scratch_ = folders_[1].emplace("velkast-cli").Path();
}

void CliFolderTest::TearDown() {
  for (auto& folder : folders_) folder.reset();
}

std::string CliFolderTest::SaveCarrier(const std::string& name, const std::string& stored, int width,
                                       int height) const {
  TBitmap bitmap = PatternBitmap(width, height);
  WriteCarrier(bitmap, width, height, PadToTriplets(stored));
  return Save(name, bitmap);
}

RunResult RunCli(const std::vector<std::string>& args, const std::string& input,
                 const std::optional<std::string>& stdoutPath) {
  RunSetup setup;
  setup.input = input;
  setup.stdoutPath = stdoutPath;
  return RunCli(args, setup);
}

RunResult RunCli(const std::vector<std::string>& args, const RunSetup& setup) {
  // The program may exit before it has read all of its input.
  ::signal(SIGPIPE, SIG_IGN);
  int in[2], out[2], err[2];
  Check(::pipe2(in, O_CLOEXEC) == 0 && ::pipe2(out, O_CLOEXEC) == 0 && ::pipe2(err, O_CLOEXEC) == 0, "pipe2");

  // The terminal's master side; it stays open until the program has ended, since closing
  // it would hang up the terminal before the program has read from it.
  int terminal = -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (setup.stdinPath) {
    posix_spawn_file_actions_addopen(&actions, 0, setup.stdinPath->c_str(), O_RDONLY, 0);
  } else if (setup.onTerminal) {
    terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    Check(terminal >= 0 && ::grantpt(terminal) == 0 && ::unlockpt(terminal) == 0, "posix_openpt");
    termios mode {};
    Check(::tcgetattr(terminal, &mode) == 0, "tcgetattr");
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);  // nobody reads the echo
    Check(::tcsetattr(terminal, TCSANOW, &mode) == 0, "tcsetattr");
    posix_spawn_file_actions_addopen(&actions, 0, ::ptsname(terminal), O_RDWR | O_NOCTTY, 0);
  } else {
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  }
  // A terminal for standard output passes the bytes on as written (no CR before LF).
  int outputTerminal = -1;
  if (setup.outputOnTerminal) {
    outputTerminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    Check(outputTerminal >= 0 && ::grantpt(outputTerminal) == 0 && ::unlockpt(outputTerminal) == 0, "posix_openpt");
    termios mode {};
    Check(::tcgetattr(outputTerminal, &mode) == 0, "tcgetattr");
    mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    Check(::tcsetattr(outputTerminal, TCSANOW, &mode) == 0, "tcsetattr");
    posix_spawn_file_actions_addopen(&actions, 1, ::ptsname(outputTerminal), O_RDWR | O_NOCTTY, 0);
  } else if (setup.stdoutPath) {
    const int mode = setup.appendStdout ? O_APPEND : O_TRUNC;
    posix_spawn_file_actions_addopen(&actions, 1, setup.stdoutPath->c_str(), O_WRONLY | O_CREAT | mode, 0644);
  } else {
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  }
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  std::vector<std::string> command = setup.launcher;
  command.push_back(CliProgram());
  command.insert(command.end(), args.begin(), args.end());
  const pid_t pid = Spawn(command.front(), {command.begin() + 1, command.end()}, actions, setup.newSession);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);

  RunResult result;
  std::size_t written = 0;
  const std::string input = setup.onTerminal ? setup.input + "\x04" : setup.input;
  int inFd = in[1];
  if (terminal >= 0) {
    ::close(in[1]);
    inFd = terminal;
  }
  if (input.empty()) {
    ::close(inFd);
    inFd = -1;
  }
  int outFd = out[0];
  if (outputTerminal >= 0) {
    // Read until the program's side is closed, which the terminal tells as EIO.
    ::close(out[0]);
    outFd = outputTerminal;
  }
  int errFd = err[0];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(setup.timeoutSeconds);
  bool killed = false;
  while (inFd >= 0 || outFd >= 0 || errFd >= 0) {
    pollfd fds[3] = {{inFd, POLLOUT, 0}, {outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    const int ready = ::poll(fds, 3, setup.timeoutSeconds > 0 && !killed ? 100 : -1);
    if (ready < 0) {
      Check(errno == EINTR, "poll");
      continue;
    }
    if (setup.timeoutSeconds > 0 && !killed && std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      killed = true;
    }
    if (inFd >= 0 && fds[0].revents != 0) {
      const ssize_t n = ::write(inFd, input.data() + written, std::min<std::size_t>(input.size() - written, 65536));
      if (n > 0) written += static_cast<std::size_t>(n);
      if (n < 0 || written == input.size()) {
        if (inFd != terminal) ::close(inFd);
        inFd = -1;
      }
    }
    const auto drain = [](pollfd& p, int& fd, std::string& into) {
      if (fd < 0 || p.revents == 0) return;
      char buffer[65536];
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0) {
        into.append(buffer, static_cast<std::size_t>(n));
      } else {
        ::close(fd);
        fd = -1;
      }
    };
    drain(fds[1], outFd, result.out);
    drain(fds[2], errFd, result.err);
  }
  result.exitCode = WaitCli(pid);
  if (terminal >= 0) ::close(terminal);
  return result;
}

std::string CliProgram() { return VELKAST_BINARY_DIR "/src/cli/velkast-cli"; }

pid_t Start(const std::string& program, const std::vector<std::string>& args) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  return Spawn(program, args, actions);
}

int WaitCli(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) Check(errno == EINTR, "waitpid");
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(file), {});
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) throw std::runtime_error("cannot write " + path.string());
}

TBitmap PatternBitmap(int width, int height) {
  TBitmap bitmap;
  bitmap.SetSize(width, height);
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t r = static_cast<std::uint32_t>(x * 37 + y * 11) & 0xFF;
      const std::uint32_t g = static_cast<std::uint32_t>(x * 5 + y * 71 + 3) & 0xFF;
      const std::uint32_t b = static_cast<std::uint32_t>(x * y * 13 + 7) & 0xFF;
      bitmap.SetPixel(x, y, r | (g << 8) | (b << 16));
    }
  }
  return bitmap;
}

std::string Stored(const std::string& path) {
  TBitmap bitmap;
  LoadBmpFile(bitmap, path);
  return ExtractPayload(bitmap, bitmap.Width(), bitmap.Height(), ReadLengthHeader(bitmap));
}

std::string RawBmp(int width, int height, int bitsPerPixel, const std::vector<std::uint32_t>& palette,
                   const std::function<std::uint32_t(int x, int y)>& pixel) {
  std::vector<std::vector<std::uint32_t>> rows;  // stored order: bottom row first
  for (int y = height - 1; y >= 0; --y) {
    std::vector<std::uint32_t>& row = rows.emplace_back();
    for (int x = 0; x < width; ++x) row.push_back(bitsPerPixel == 8 ? pixel(x, y) & 0xFF : test::Bgr(pixel(x, y)));
  }
  test::BmpFields fields =
      test::Fields(40, width, height, bitsPerPixel, 0, palette, {}, test::PackRows(bitsPerPixel, rows));
  fields.clrUsed = static_cast<std::uint32_t>(palette.size());
  fields.pelsPerMeter = 2835;
  const std::vector<std::uint8_t> bytes = test::BuildBmp(fields);
  return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

}  // namespace velkast::clitest
