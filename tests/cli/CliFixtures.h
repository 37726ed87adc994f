#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "platform/bitmap/BmpWriter.h"
#include "platform/bitmap/TBitmap.h"
#include "support/TempFolder.h"

namespace velkast::clitest {

// A command line's arguments; `a + b` is a followed by b.
using Args = std::vector<std::string>;
inline Args operator+(Args a, const Args& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct RunResult {
  int exitCode = -1;  // the exit status, or 128 + signal number
  std::string out;
  std::string err;
};

// Where a run's standard streams come from and go.
struct RunSetup {
  std::string input;                      // fed to standard input through a pipe
  std::optional<std::string> stdinPath;   // or standard input opened from this file
  std::optional<std::string> stdoutPath;  // standard output to this file instead of captured
  bool appendStdout = false;              // that file opened in append mode, not emptied
  int timeoutSeconds = 0;                 // killed with SIGKILL after this long; 0: no limit
  bool onTerminal = false;                // standard input a terminal: `input` is typed, then Ctrl+D
  bool outputOnTerminal = false;          // standard output a terminal, read back into `out`
  std::vector<std::string> launcher;      // a program and its arguments that run velkast-cli
  bool newSession = false;                // in a session of its own, without a controlling terminal
};

// Runs velkast-cli with `args`, capturing its standard output and standard error.
RunResult RunCli(const std::vector<std::string>& args, const RunSetup& setup);
RunResult RunCli(const std::vector<std::string>& args, const std::string& input = {},
                 const std::optional<std::string>& stdoutPath = std::nullopt);

std::string CliProgram();
// Starts `program` with `args` and its standard streams on /dev/null; returns its pid.
pid_t Start(const std::string& program, const std::vector<std::string>& args);
// Waits for a started run; its exit status, or 128 + signal number.
int WaitCli(pid_t pid);

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

// A 24-bit bitmap whose pixels all differ in their low and high bits.
TBitmap PatternBitmap(int width, int height);

// A raw uncompressed BMP file, rows bottom-up. For 8 bits per pixel `pixel` gives the
// palette index, for 24 or 32 bits the colour value 0x00BBGGRR.
std::string RawBmp(int width, int height, int bitsPerPixel, const std::vector<std::uint32_t>& palette,
                   const std::function<std::uint32_t(int x, int y)>& pixel);

// Whether each channel of the colour values a and b (0x00BBGGRR) differs by at most
// `most`: how far hide moves a value that takes a field (3, from 0 or 255).
inline bool ChannelsWithin(std::uint32_t a, std::uint32_t b, int most) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xFFu) - static_cast<int>((b >> shift) & 0xFFu);
    if (d > most || d < -most) return false;
  }
  return true;
}

// The message a carrier stores, padding included, as the codec reads it.
std::string Stored(const std::string& path);

// The lines of `text`, without their line feeds.
std::vector<std::string> Lines(const std::string& text);

// A test with two new folders of its own, removed with all they hold when it ends, skipped
// or not: `dir_` for the files the program works on, `scratch_` for what the test keeps
// apart from them.
class CliFolderTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  // Writes a file in `dir_` and returns its path.
  std::string Save(const std::string& name, const TBitmap& bitmap) const {
    SaveBmpFile(bitmap, Path(name));
    return Path(name);
  }
  std::string SaveBytes(const std::string& name, const std::string& bytes) const {
    WriteFile(Path(name), bytes);
    return Path(name);
  }
  // Writes a carrier of `stored`, padded to whole pixels, in a pattern picture of
  // width x height, as the codec writes one; returns its path.
  std::string SaveCarrier(const std::string& name, const std::string& stored, int width, int height) const;

  std::filesystem::path dir_;
  std::filesystem::path scratch_;

 private:
  std::array<std::optional<test::TempFolder>, 2> folders_;
};

}  // namespace velkast::clitest
