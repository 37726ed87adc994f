#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velkast::cli {

// Writes to standard output; a failure ends the program with kExitWrite.
void WriteStdout(std::string_view data);

// One line "velkast-cli: <message>" on standard error.
void ReportError(std::string_view message);

struct BoundedRead {
  std::string bytes;  // at most limit + 1 bytes
  bool exceeded = false;  // more than `limit` bytes were there; reading stopped
};

// Reads the descriptor to its end, but stops as soon as more than `limit` bytes have
// arrived, so an endless input costs no more than limit + 1 bytes. Returns the errno of a
// failed read through `error` (0 when none).
BoundedRead ReadBounded(int fd, std::size_t limit, int& error);

// Reads the descriptor to its end, keeping nothing, and returns how many bytes there were.
// Returns the errno of a failed read through `error` (0 when none).
std::uint64_t CountRest(int fd, int& error);

std::string ErrorText(int errorNumber);

}  // namespace velkast::cli
