#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cli/CommandLine.h"
#include "platform/seal/Secret.h"

namespace velkast::cli {

// The message of `hide` as given.
struct GivenMessage {
  std::string bytes;                  // the message, when `whole` and not `secret`
  std::optional<Secret> secret;       // the message to seal, in secret memory
  bool whole = true;                  // false: longer than the limit, not (all) read
  std::optional<std::uint64_t> size;  // its length in bytes, where known
  std::string file;                   // the message file's name; empty for --text and standard input
  std::string_view View() const noexcept { return secret ? secret->View() : std::string_view(bytes); }
};

// The message as given: --text, or the input (ReadInput) of --file, --attach or standard
// input, into secret memory when `secret`; `room` bytes before it are left for the caller
// (an envelope's header) and `after` after it. Throws CliError (kExitUsage) when it cannot
// be opened or read.
GivenMessage ReadMessage(const Invocation& inv, std::size_t limit, bool secret = false, std::size_t room = 0,
                         std::size_t after = 0);

// The bytes `hide` stores, read, checked and padded to triplets: with --attach the file's
// envelope (sealed with --seal), with --seal the block
// that seals the message as given, with --binary the message as given, otherwise its
// UTF-8 text in Windows-1252. Refuses (CliError, kExitUsage) a message longer than
// `capacity` bytes, or than what fits once sealed, naming the picture `cover`, and one
// that text cannot store.
std::string MessageToStore(const Invocation& inv, std::int32_t capacity, const std::string& cover);

}  // namespace velkast::cli
