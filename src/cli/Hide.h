#pragma once

#include <string>

#include "cli/Picture.h"
#include "platform/file/SafeFile.h"

namespace velkast::cli {

// Writes the carrier of `message` (padded to triplets, within the cover's capacity) in the
// cover as a 24-bit BMP file, band by band: each band of the cover is read, converted to
// 24 bits, given its part of the marker row, length header and payload, and written, so
// that memory holds one band whatever the picture's size. The bytes are those of the
// whole picture loaded, written into and saved. Where the writer can start the file as a
// copy of the cover (laid out as the writer lays it out), only the rows the carrier
// changes are read and written. `bandRows` 0 takes bands of about 8 MiB. The cover must
// give bands (BandOrder()); one that gives them from the top only is read whole where the
// writer cannot write at offsets. Commits the writer. Reading throws EBitmapError or EFileError
// with FileAction::Read; writing throws the writer's EFileError.
void HideInBands(PictureFile& cover, const std::string& message, SafeFileWriter& writer, int bandRows = 0);
// The same as an 8-bit RGB PNG file, the bands read from the top down (a cover that gives
// them from the bottom only is not taken), the bytes those of a whole picture saved.
void HideInPngBands(PictureFile& cover, const std::string& message, SafeFileWriter& writer, int bandRows = 0);

}  // namespace velkast::cli
