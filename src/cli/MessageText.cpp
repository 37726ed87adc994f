#include "cli/MessageText.h"

#include <cstdio>

#include "cli/ExitCodes.h"
#include "platform/text/Cp1252.h"

namespace velkast::cli {
namespace {

[[noreturn]] void Refuse(const std::string& source, const std::string& what) {
  const std::string prefix = source.empty() ? std::string() : source + ": ";
  throw CliError(kExitUsage, prefix + "the message holds " + what + "; --binary stores bytes as they are");
}

}  // namespace

std::string MessageFromUtf8(std::string_view utf8, const std::string& source) {
  std::string stored;
  stored.reserve(utf8.size());
  std::size_t at = 0;
  while (at < utf8.size()) {
    // Most text is ASCII, one byte for one: a run of it is copied at once.
    std::size_t end = at;
    while (end < utf8.size() && static_cast<unsigned char>(utf8[end]) - 1u < 0x7Fu) ++end;
    stored.append(utf8.substr(at, end - at));
    at = end;
    if (at == utf8.size()) break;
    const auto place = [&stored] { return "at character " + std::to_string(stored.size() + 1); };
    const auto c = NextUtf8(utf8, at);
    if (!c) {
      char byte[8];
      std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned>(static_cast<unsigned char>(utf8[at])));
      Refuse(source, std::string("the byte ") + byte + " " + place() + " (byte " + std::to_string(at + 1) +
                         "), which is not UTF-8");
    }
    const auto b = MessageByte(*c);
    if (!b) Refuse(source, DescribeCharacter(*c) + " " + place() + ", which a message cannot store");
    stored.push_back(static_cast<char>(*b));
  }
  return stored;
}

}  // namespace velkast::cli
