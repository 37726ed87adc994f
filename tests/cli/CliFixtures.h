#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/bitmap/TBitmap.h"

namespace velkast::clitest {

struct RunResult {
  int exitCode = -1;  // the exit status, or 128 + signal number
  std::string out;
  std::string err;
};

// Runs velkast-cli with `args`, feeding `input` to its standard input and capturing its
// standard output (or sending it to the file `stdoutPath`) and standard error.
RunResult RunCli(const std::vector<std::string>& args, const std::string& input = {},
                 const std::optional<std::string>& stdoutPath = std::nullopt);

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

// A 24-bit bitmap whose pixels all differ in their low and high bits.
TBitmap PatternBitmap(int width, int height);

// A raw uncompressed BMP file, rows bottom-up. For 8 bits per pixel `pixel` gives the
// palette index, for 24 or 32 bits the colour value 0x00BBGGRR.
std::string RawBmp(int width, int height, int bitsPerPixel, const std::vector<std::uint32_t>& palette,
                   const std::function<std::uint32_t(int x, int y)>& pixel);

// The lines of `text`, without their line feeds.
std::vector<std::string> Lines(const std::string& text);

}  // namespace velkast::clitest
