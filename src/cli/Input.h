#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "cli/CommandLine.h"

namespace velkast::cli {

// The one reader of a command's input: hide's message or file to attach, unseal's text.

// What the input is called in errors and notes: "message" / "message file", "sealed
// message" / "file".
struct InputWords {
  const char* thing;
  const char* file;
};
inline constexpr InputWords kMessageWords{"message", "message file"};
inline constexpr InputWords kSealedTextWords{"sealed message", "file"};

// What a read found.
struct InputRead {
  bool whole = true;                  // false: longer than the limit, not (all) read
  std::optional<std::uint64_t> size;  // its length in bytes, where known
  std::size_t bytes = 0;              // how many `buffer` holds
  std::string name;                   // the input's name in errors: its path, or "standard input"
};

// Reads `inv.input` (standard input for nothing) up to `limit` bytes into a buffer that
// `allocate(n)` gives, of n bytes, once the input was opened and sized. An input longer
// than the limit is not kept: a regular file is measured by its size, unread; a stream is
// read no further than limit + 1 bytes, so that an endless one (/dev/zero, `yes |`) ends
// at once. At a terminal, one line says that it is read until end of file. Throws CliError
// (kExitUsage) when it cannot be opened or read, or a regular file grew while it was read.
InputRead ReadInput(const Invocation& inv, std::size_t limit, const InputWords& words,
                    const std::function<char*(std::size_t)>& allocate);

}  // namespace velkast::cli
