#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "cli/Picture.h"
#include "codec/Carrier.h"
#include "platform/file/SafeFile.h"

namespace velkast::cli {

// How hide writes its carrier. Every way writes the bytes of the whole cover loaded,
// converted to 24 bits, written into and saved; they differ in what they read and hold.
enum class HideWay {
  WholeBmp,  // the cover read whole, then saved as a 24-bit BMP
  WholePng,  // the cover read whole, then saved as an 8-bit RGB PNG
  BmpBands,  // a 24-bit BMP written band by band as the cover gives them: bottom band
             // first where it gives any order, so that a stream takes them in order
  BmpClone,  // a 24-bit BMP started as a copy of the cover, which is laid out as the
             // writer lays it out: only the rows the carrier changes or looks at (its
             // NeighbourRows) are read and written
             // (every band, as BmpBands, where the file system can neither share nor copy)
  PngBands,  // an 8-bit RGB PNG written band by band from the top down
};

// What decides the way. `seekable` (the writer writes at offsets, which opens it) and
// `laidOut` (the cover is laid out as the BMP writer lays it out, which reads its rows'
// padding) are asked only where they decide.
struct HideFacts {
  PictureFile::Bands bands = PictureFile::Bands::None;  // how the cover gives its rows
  bool png = false;        // the carrier is a PNG file
  bool toStdout = false;   // the carrier goes to standard output
  bool intoCover = false;  // the output is the cover itself
  std::function<bool()> seekable;
  std::function<bool()> laidOut;
};

// The one rule for how hide writes: the cover is read whole where it gives no bands, where
// it is the output (it is read before the carrier replaces it), where standard output
// would take bands that can fail half way (only a cover whose rows were checked against
// the file's length streams there, so that a cover refused half way writes nothing), where
// a PNG carrier would take bands from the bottom, and where a BMP carrier would take bands
// from the top but cannot be written at offsets.
HideWay ChooseHideWay(const HideFacts& facts);

// How many bytes the carrier file takes (for a PNG, at most), for the writer to reserve.
// Throws EBitmapError for a picture too large for a BMP file.
std::uint64_t CarrierFileSize(bool png, int width, int height);

// Writes the carrier of `message` (padded to triplets, within the cover's capacity) in the
// cover the way says, each value by `rule`, and commits the writer, which `writer` opens when first called: a
// whole way only once the cover is read. Memory holds one band of about 8 MiB, or of
// `bandRows` rows, where the way reads bands. Reading throws EBitmapError or EFileError
// with FileAction::Read; writing throws EFileError with another action, the writer's own
// or FileAction::Write for the encoder's failures.
void WriteHidden(HideWay way, PictureFile& cover, const std::string& message, WriteRule rule,
                 const std::function<SafeFileWriter&()>& writer, int bandRows = 0);

}  // namespace velkast::cli
