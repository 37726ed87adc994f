#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

// Declared only, so that the byte table below can be used without Qt.
class QString;

namespace velkast {

// Message text is 8-bit Windows-1252. The five positions that code page leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the C1 control characters of the same number,
// so every byte value has exactly one character and every byte round-trips.
// 0x00-0x7F and 0xA0-0xFF are the code points of the same number.
inline constexpr std::array<char32_t, 32> kAnsiHighTable = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 0x98
};

// The character a message byte stands for.
constexpr char32_t AnsiToCodePoint(unsigned char byte) {
  if (byte >= 0x80 && byte <= 0x9F) return kAnsiHighTable[byte - 0x80u];
  return byte;
}

// The byte that stands for a character, or nothing when Windows-1252 cannot hold it.
constexpr std::optional<unsigned char> CodePointToAnsi(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<unsigned char>(c);
  for (unsigned i = 0; i < kAnsiHighTable.size(); ++i)
    if (kAnsiHighTable[i] == c) return static_cast<unsigned char>(0x80u + i);
  return std::nullopt;
}

// Message bytes as text, one character per byte; no byte is treated as a line break.
QString AnsiToQString(std::string_view bytes);
// Text as message bytes, one per character; nothing when a character cannot be held
// (it is never replaced). Line breaks are not converted here.
std::optional<std::string> QStringToAnsi(const QString& text);
// Whether one UTF-16 unit is a character Windows-1252 holds.
bool IsAnsiChar(char16_t c);

}  // namespace velkast
