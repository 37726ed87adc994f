#pragma once

#include <string>
#include <string_view>

namespace velkast::cli {

// `text` as a quoted JSON string. '"' and '\' are escaped with a backslash, every byte
// below 0x20 as \u00XX; valid UTF-8 is kept as it is, and each byte that is not part of a
// valid UTF-8 sequence (a file name in another encoding) becomes \ufffd, so the line is
// always valid UTF-8 JSON.
std::string JsonString(std::string_view text);

}  // namespace velkast::cli
