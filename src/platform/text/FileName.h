#pragma once

#include <optional>
#include <string_view>

namespace velkast {

// Whether a name from outside (one a carrier stores) can be given to a new file in a
// folder as it is: it must be UTF-8, 1 to 255 bytes, hold no '/', NUL or other control
// character (C0, DEL, C1), and be neither "." nor "..". Nothing for a name that can;
// otherwise the first fault from its start.
enum class NameFault { Empty, TooLong, NotUtf8, Slash, Nul, Control, Dots };
std::optional<NameFault> FileNameFault(std::string_view name) noexcept;

// The fault in words, to follow "the name ... ".
const char* DescribeNameFault(NameFault fault) noexcept;

}  // namespace velkast
