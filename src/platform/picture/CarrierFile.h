#pragma once

#include <string>
#include <string_view>

namespace velkast {

// The kinds of file a carrier is written as: both keep every pixel as it is.
enum class TCarrierFile { Bmp, Png };

// The kind of file a carrier named `path` is written as: PNG for a name ending in ".png",
// BMP for any other. A name ending in ".jpg", ".jpeg", ".gif" or ".webp" (in any letter
// case) is refused with EBitmapError, whose reason says why: the message would not
// survive that kind of file.
TCarrierFile CarrierFileFor(const std::string& path);

// Whether `name` ends in `suffix`, which is in lower case, in any letter case.
bool EndsInAnyCase(std::string_view name, std::string_view suffix);

}  // namespace velkast
