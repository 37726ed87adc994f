#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velkast {

// Message text is 8-bit Windows-1252, one byte per character. This is the one mapping
// between those bytes and Unicode characters; the windows and the command line both use
// it. 0x00-0x7F and 0xA0-0xFF stand for the code points of the same number, 0x80-0x9F
// for the characters Windows-1252 puts there. The five places that code page leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the C1 control characters of the
// same number, so every byte has exactly one character and every byte round-trips.

// The character a message byte stands for.
char32_t Cp1252Char(unsigned char byte) noexcept;
// The byte that stands for a character, or nothing when Windows-1252 has none for it.
std::optional<unsigned char> Cp1252Byte(char32_t c) noexcept;
// The byte a character of the user's text is stored as, or nothing for one that a message
// cannot store: one Windows-1252 lacks, or NUL, at which a shown message would end. The
// windows and the command line both ask this.
std::optional<unsigned char> MessageByte(char32_t c) noexcept;

// Message bytes as UTF-8, each byte one character. Never fails.
std::string Cp1252ToUtf8(std::string_view bytes);
// Whether every byte is ASCII, which is its own UTF-8.
bool IsAscii(std::string_view bytes) noexcept;

// A character as a message names it, in UTF-8: "Ω" (U+03A9); one that shows nothing or
// would upset the line it stands in only by its number, U+200B; NUL as NUL (U+0000).
std::string DescribeCharacter(char32_t c);

}  // namespace velkast
