#include "cli/MessageText.h"

#include <cstdio>

#include "cli/ExitCodes.h"
#include "platform/text/Cp1252.h"
#include "platform/text/Utf8.h"

namespace velkast::cli {
namespace {

[[noreturn]] void Refuse(const std::string& source, const std::string& what) {
  const std::string prefix = source.empty() ? std::string() : source + ": ";
  throw CliError(kExitUsage, prefix + "the message holds " + what + "; --binary stores bytes as they are");
}

// Walks the UTF-8 text a character at a time and refuses the first byte that is not
// UTF-8; with `stored` each character is appended as its Windows-1252 byte, and one that
// a message cannot store is refused too.
void WalkUtf8(std::string_view utf8, const std::string& source, std::string* stored) {
  std::size_t at = 0;
  std::size_t characters = 0;
  while (at < utf8.size()) {
    // Most text is ASCII, one byte for one: a run of it is taken at once.
    std::size_t end = at;
    while (end < utf8.size() && static_cast<unsigned char>(utf8[end]) - 1u < 0x7Fu) ++end;
    if (stored) stored->append(utf8.substr(at, end - at));
    characters += end - at;
    at = end;
    if (at == utf8.size()) break;
    const auto place = [&characters] { return "at character " + std::to_string(characters + 1); };
    const auto c = NextUtf8(utf8, at);
    if (!c) {
      char byte[8];
      std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned>(static_cast<unsigned char>(utf8[at])));
      Refuse(source, std::string("the byte ") + byte + " " + place() + " (byte " + std::to_string(at + 1) +
                         "), which is not UTF-8");
    }
    if (stored) {
      const auto b = MessageByte(*c);
      if (!b) Refuse(source, DescribeCharacter(*c) + " " + place() + ", which a message cannot store");
      stored->push_back(static_cast<char>(*b));
    }
    ++characters;
  }
}

}  // namespace

std::string MessageFromUtf8(std::string_view utf8, const std::string& source) {
  std::string stored;
  stored.reserve(utf8.size());
  WalkUtf8(utf8, source, &stored);
  return stored;
}

void CheckUtf8(std::string_view utf8, const std::string& source) { WalkUtf8(utf8, source, nullptr); }

}  // namespace velkast::cli
