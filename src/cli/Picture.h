#pragma once

#include <optional>
#include <string>

#include "platform/bitmap/TBitmap.h"
#include "platform/png/Png.h"

namespace velkast::cli {

// Loads a BMP or a PNG file, the kind chosen by the file's first bytes, never by its
// name. Returns the PNG's header for a PNG file, nothing for a BMP one. Throws
// EBitmapError.
std::optional<TPngFormat> LoadPicture(const std::string& path, TBitmap& bitmap);

// Saves a carrier as an 8-bit RGB PNG when the name ends in ".png" (any letter case),
// otherwise as a 24-bit BMP. Throws EBitmapError.
void SavePicture(const TBitmap& bitmap, const std::string& path);

}  // namespace velkast::cli
