#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cli/CommandLine.h"
#include "cli/ExitCodes.h"
#include "platform/seal/Secret.h"

namespace velkast::cli {

// The sealed messages of hide --seal, extract, unseal and capacity --seal.

// The longest message hide --seal takes for the picture `cover`, whose capacity is
// `capacity`: what fits once its block is made, padded the least or, with --fill, to the
// largest block. Throws CliError (kExitUsage), naming the picture, when not even an empty
// one fits.
std::size_t LongestMessageToSeal(const Invocation& inv, std::int32_t capacity, const std::string& cover);

// Refuses a message of `size` bytes (nothing: more than could be counted) that is too long
// to seal into the picture `cover` of `capacity`.
[[noreturn]] void RefuseTooLongToSeal(const Invocation& inv, std::optional<std::uint64_t> size, std::int32_t capacity,
                                      const std::string& cover);

// The block hide --seal stores for the message as given: its UTF-8 text (refused when it
// is not UTF-8), or with --binary its bytes, sealed with a passphrase asked twice on the
// terminal or read once from where the options say, into a picture of `capacity`. A weak
// passphrase is said so in one line first. `source` names the message file in errors,
// empty for standard input.
std::string SealGivenMessage(const Invocation& inv, std::string_view given, const std::string& source,
                             std::int32_t capacity);

// Whether extract opens the carrier's message `stored` as a sealed one (or writes its
// block, with --sealed): it starts with the block, or, with a passphrase option, holds
// one after other text, as unseal would open it.
bool OpensSealed(const Invocation& inv, std::string_view stored) noexcept;

// What extract writes of a carrier whose message, `stored`, OpensSealed: the opened
// message, kept in `opened`, or with --sealed the block as stored. `path` names the
// carrier in errors.
std::string_view SealedMessageToWrite(const Invocation& inv, const std::string& path, std::string_view stored,
                                      std::optional<Secret>& opened);

ExitCode RunUnseal(const Invocation& inv);

}  // namespace velkast::cli
