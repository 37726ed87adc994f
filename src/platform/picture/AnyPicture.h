#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/bitmap/TBitmap.h"
#include "platform/file/File.h"
#include "platform/jpeg/Jpeg.h"
#include "platform/png/Png.h"

namespace velkast {

// The kinds of picture file we read, told apart by their first bytes, never by the name.
enum class TPictureKind { Bmp, Png, Jpeg };

// "BMP", "PNG", "JPEG".
const char* PictureKindName(TPictureKind kind) noexcept;

// The kind the first `size` bytes of a file show, or nothing for none of them. An empty
// file counts as a BMP one (it loads as the empty bitmap).
std::optional<TPictureKind> PictureKindOf(const std::uint8_t* start, std::size_t size) noexcept;
// The reason a file of none of the three kinds is refused with.
inline constexpr const char* kNotAPicture = "the file is not a picture: neither a BMP, a PNG nor a JPEG file";
// How many first bytes PictureKindOf needs.
inline constexpr std::size_t kPictureKindBytes = kPngSignatureSize;

// What a picture file held, once loaded.
struct TPictureInfo {
  TPictureKind kind = TPictureKind::Bmp;
  // The pixel-format class its samples amount to: a BMP file's own; a PNG file's by its
  // bits per pixel (palette and grey of 1, 4 and 8 bits as 1-, 4- and 8-bit colour, grey
  // with alpha as 16, truecolour as 24 and with alpha as 32, any other as custom); a JPEG
  // file's 24-bit (grey is decoded as colour).
  TPixelFormat formatClass = TPixelFormat::pfDevice;
  std::optional<TPngFormat> png;
  std::optional<TJpegFormat> jpeg;
  // The file it was loaded from, still open, and its status when it was opened: a carrier
  // of the same picture can start as a copy of it while it is unchanged (Unchanged).
  FileDescriptor file;
  struct stat opened {};

  // Whether the file is still the one loaded: the same size, and neither its content nor
  // its status changed since it was opened.
  bool Unchanged() const;
};

// The class a PNG file's samples amount to (see TPictureInfo::formatClass).
TPixelFormat PngFormatClass(const TPngFormat& format) noexcept;

// Loads a BMP, PNG or JPEG file into `bitmap`, the reader chosen by its first bytes, as
// LoadBmpFile, LoadPngFromFile and LoadJpegFromFile load (a PNG or JPEG picture as 24-bit
// pixels). `accept`, where given, is told the kind before anything else is read and may
// refuse it by throwing. A file of none of the three kinds is refused. Throws EBitmapError
// or EFileError.
TPictureInfo LoadPictureFile(const std::string& path, TBitmap& bitmap, const LoadOptions& options = {},
                             const std::function<void(TPictureKind)>& accept = {});

}  // namespace velkast
