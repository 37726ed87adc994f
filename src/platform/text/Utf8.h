#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velkast {

// UTF-8, the command line's text and a sealed message's inside, a character at a time.

// Decodes the UTF-8 character that starts at `at` and moves `at` past it. Nothing, with
// `at` unchanged, when the bytes there are not a well-formed UTF-8 sequence (a stray or
// missing continuation byte, an overlong form, a surrogate, a value above U+10FFFF).
std::optional<char32_t> NextUtf8(std::string_view text, std::size_t& at) noexcept;
// Appends the UTF-8 form of a character.
void AppendUtf8(std::string& out, char32_t c);

}  // namespace velkast
