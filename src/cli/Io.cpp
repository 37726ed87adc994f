#include "cli/Io.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cli/ExitCodes.h"
#include "platform/bitmap/SafeFile.h"

namespace velkast::cli {

void WriteStdout(std::string_view data) {
  if (const int error = WriteFully(STDOUT_FILENO, data.data(), data.size()); error != 0) {
    throw CliError(kExitWrite, "cannot write to standard output: " + ErrorText(error));
  }
}

void ReportError(std::string_view message) {
  std::string line = "velkast-cli: ";
  line.append(message);
  // Keep the report on one line whatever a file name or system message holds.
  std::replace(line.begin(), line.end(), '\n', ' ');
  std::replace(line.begin(), line.end(), '\r', ' ');
  line += '\n';
  WriteFully(STDERR_FILENO, line.data(), line.size());
}

BoundedRead ReadBounded(int fd, std::size_t limit, int& error) {
  BoundedRead result;
  error = 0;
  constexpr std::size_t kChunk = 64 * 1024;
  while (result.bytes.size() <= limit) {
    const std::size_t want = std::min(kChunk, limit + 1 - result.bytes.size());
    const std::size_t old = result.bytes.size();
    result.bytes.resize(old + want);
    const ssize_t n = ::read(fd, result.bytes.data() + old, want);
    if (n < 0) {
      result.bytes.resize(old);
      if (errno == EINTR) continue;
      error = errno;
      return result;
    }
    result.bytes.resize(old + static_cast<std::size_t>(n));
    if (n == 0) return result;
  }
  result.exceeded = true;
  return result;
}

std::uint64_t CountRest(int fd, int& error) {
  error = 0;
  std::uint64_t count = 0;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return count;
    }
    if (n == 0) return count;
    count += static_cast<std::uint64_t>(n);
  }
}

std::string ErrorText(int errorNumber) { return std::strerror(errorNumber); }

}  // namespace velkast::cli
