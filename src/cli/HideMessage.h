#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "cli/CommandLine.h"

namespace velkast::cli {

// The message of `hide` as given.
struct GivenMessage {
  std::string bytes;                  // the message, when `whole`
  bool whole = true;                  // false: longer than the limit, not (all) read
  std::optional<std::uint64_t> size;  // its length in bytes, where known
  std::string file;                   // the message file's name; empty for --text and standard input
};

// The message as given: --text, --file (standard input for "-") or standard input. One
// longer than `limit` bytes is not kept: a regular file is measured by its size, unread;
// a stream is read no further than limit + 1 bytes, so that an endless one (/dev/zero,
// `yes |`) ends at once. Throws CliError (kExitUsage) when it cannot be opened or read.
GivenMessage ReadMessage(const Invocation& inv, std::size_t limit);

// The bytes `hide` stores, read, checked and padded to triplets: with --attach the file's
// envelope (sealed with --seal), with --seal the block
// that seals the message as given, with --binary the message as given, otherwise its
// UTF-8 text in Windows-1252. Refuses (CliError, kExitUsage) a message longer than
// `capacity` bytes, or than what fits once sealed, naming the picture `cover`, and one
// that text cannot store.
std::string MessageToStore(const Invocation& inv, std::int32_t capacity, const std::string& cover);

}  // namespace velkast::cli
