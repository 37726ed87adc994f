#include "platform/text/Cp1252.h"
#include "platform/text/Utf8.h"

#include <array>
#include <cstdio>

namespace velkast {
namespace {

// 0x80-0x9F; the undefined places hold the C1 control of their own number.
constexpr std::array<char32_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 0x98
};

// Controls, surrogates, and characters that format the text around them rather than show.
bool ShowsNothing(char32_t c) noexcept {
  struct Range {
    char32_t first, last;
  };
  static constexpr Range kInvisible[] = {
      {0x0000, 0x001F}, {0x007F, 0x009F}, {0x034F, 0x034F}, {0x061C, 0x061C}, {0x180E, 0x180E},
      {0x200B, 0x200F}, {0x2028, 0x202E}, {0x2060, 0x206F}, {0xD800, 0xDFFF}, {0xFE00, 0xFE0F},
      {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB}, {0xE0000, 0xE0FFF},
  };
  for (const Range& r : kInvisible)
    if (c >= r.first && c <= r.last) return true;
  return false;
}

}  // namespace

char32_t Cp1252Char(unsigned char byte) noexcept {
  if (byte >= 0x80 && byte <= 0x9F) return kHigh[byte - 0x80u];
  return byte;
}

std::optional<unsigned char> Cp1252Byte(char32_t c) noexcept {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<unsigned char>(c);
  for (unsigned i = 0; i < kHigh.size(); ++i)
    if (kHigh[i] == c) return static_cast<unsigned char>(0x80u + i);
  return std::nullopt;
}

bool IsAscii(std::string_view bytes) noexcept {
  // One pass over every byte, without an early exit, so that it runs many bytes a step.
  unsigned char high = 0;
  for (char b : bytes) high |= static_cast<unsigned char>(b);
  return high < 0x80;
}

std::optional<unsigned char> MessageByte(char32_t c) noexcept {
  if (c == 0) return std::nullopt;
  return Cp1252Byte(c);
}

std::string Cp1252ToUtf8(std::string_view bytes) {
  if (IsAscii(bytes)) return std::string(bytes);
  // The UTF-8 of every byte, worked out once: a message may be a megabyte long.
  struct Encoded {
    char bytes[3];
    std::size_t length;
  };
  static const std::array<Encoded, 256> kUtf8 = [] {
    std::array<Encoded, 256> table{};
    for (unsigned b = 0; b < 256; ++b) {
      std::string one;
      AppendUtf8(one, Cp1252Char(static_cast<unsigned char>(b)));
      table[b].length = one.copy(table[b].bytes, sizeof table[b].bytes);
    }
    return table;
  }();
  std::size_t length = 0;
  for (char b : bytes) length += kUtf8[static_cast<unsigned char>(b)].length;
  std::string out(length, '\0');
  char* to = out.data();
  for (char b : bytes) {
    const Encoded& e = kUtf8[static_cast<unsigned char>(b)];
    for (std::size_t i = 0; i < e.length; ++i) *to++ = e.bytes[i];
  }
  return out;
}

std::string DescribeCharacter(char32_t c) {
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
  if (c == 0) return std::string("NUL (") + code + ")";
  if (ShowsNothing(c)) return code;
  std::string shown = "\"";
  AppendUtf8(shown, c);
  return shown + "\" (" + code + ")";
}

}  // namespace velkast
