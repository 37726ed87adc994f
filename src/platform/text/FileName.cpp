#include "platform/text/FileName.h"

#include "platform/text/Utf8.h"

namespace velkast {
namespace {

constexpr std::size_t kNameMax = 255;  // NAME_MAX: bytes of one name in a folder

bool IsControl(char32_t c) noexcept { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace

std::optional<NameFault> FileNameFault(std::string_view name) noexcept {
  if (name.empty()) return NameFault::Empty;
  if (name.size() > kNameMax) return NameFault::TooLong;
  if (name == "." || name == "..") return NameFault::Dots;
  for (std::size_t at = 0; at < name.size();) {
    const std::optional<char32_t> c = NextUtf8(name, at);
    if (!c) return NameFault::NotUtf8;
    if (*c == U'\0') return NameFault::Nul;
    if (*c == U'/') return NameFault::Slash;
    if (IsControl(*c)) return NameFault::Control;
  }
  return std::nullopt;
}

const char* DescribeNameFault(NameFault fault) noexcept {
  switch (fault) {
    case NameFault::Empty: return "is empty";
    case NameFault::TooLong: return "is longer than 255 bytes";
    case NameFault::NotUtf8: return "is not UTF-8";
    case NameFault::Slash: return "holds a '/'";
    case NameFault::Nul: return "holds a NUL";
    case NameFault::Control: return "holds a control character";
    case NameFault::Dots: return "is '.' or '..'";
  }
  return "cannot name a file";
}

}  // namespace velkast
