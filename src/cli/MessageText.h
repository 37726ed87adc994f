#pragma once

#include <string>
#include <string_view>

namespace velkast::cli {

// The message as a carrier stores it: each UTF-8 character of `utf8` as its one
// Windows-1252 byte, line breaks and everything else as they are. Throws CliError
// (kExitUsage) naming the first character that cannot be stored and its place: one that
// Windows-1252 has no byte for, a NUL (the windows show nothing after it), or a byte that
// is not UTF-8. `source` prefixes the message when not empty (the message file's name).
std::string MessageFromUtf8(std::string_view utf8, const std::string& source);

// Refuses, in the same words, the first byte of `utf8` that is not UTF-8; every character
// passes, as a sealed message stores the UTF-8 itself.
void CheckUtf8(std::string_view utf8, const std::string& source);

}  // namespace velkast::cli
