#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bitmap/TBitmap.h"
#include "platform/file/SafeFile.h"

namespace velkast {

// What a PNG file's header says of its pixels.
struct TPngFormat {
  int colourType = 0;  // 0 greyscale, 2 truecolour, 3 indexed-colour, 4 and 6 the same two with alpha
  int bitDepth = 0;    // bits per sample, or per palette index: 1, 2, 4, 8 or 16
  bool interlaced = false;
};

// The colour type's name as the PNG standard gives it, in lower case: "greyscale",
// "truecolour", "indexed-colour", "greyscale with alpha", "truecolour with alpha".
const char* PngColourTypeName(int colourType) noexcept;

// True when the bytes start with the 8-byte PNG signature.
inline constexpr std::size_t kPngSignatureSize = 8;
bool HasPngSignature(const std::uint8_t* data, std::size_t size) noexcept;

// Loading decodes any PNG (every colour type and bit depth, interlaced or not) to 8-bit
// RGB exactly as libspng's 8-bit RGB output gives it: 16-bit samples scaled to 8 bits,
// palettes and grey expanded, alpha and transparency dropped, not composited, and no
// gamma applied, so that the pixels of a carrier written as PNG come back unchanged.
// The bitmap holds those 24-bit pixels and reports the 24-bit class. A picture larger
// than options.maxDecodedBytes is refused from its header, before anything is decoded,
// as a BMP file is. Throws EBitmapError, or EFileError for the file itself; a failed load
// leaves the bitmap as it was.
TPngFormat LoadPngFromMemory(const std::uint8_t* data, std::size_t size, TBitmap& out,
                             const LoadOptions& options = {});
// Opens the file as LoadBmpFile does (options.streams for anything but a
// regular file).
TPngFormat LoadPngFromFile(const std::string& path, TBitmap& out, const LoadOptions& options = {});
// From an open descriptor, read from where it stands to where the picture ends;
// `consumed` holds the bytes already read from it (such as a signature looked at to
// choose the reader), which are taken as the file's first bytes. `path` names the file in
// messages.
TPngFormat LoadPngFromDescriptor(int fd, const std::string& path, std::string_view consumed, TBitmap& out,
                                 const LoadOptions& options = {});

// Reads a PNG picture's rows as those loads give them, top row first, only as far as they
// are asked for, so that a few top rows cost only their own decoding and a picture can
// be streamed. An interlaced picture needs every pass for any of its rows, so it is
// decoded whole when its first rows are asked for. Throws EBitmapError, as the loads do.
class PngRowReader {
 public:
  // Reads the header. From a descriptor as LoadPngFromDescriptor reads it (it stays open
  // and the caller's); from memory, whose bytes stay in place while the reader lives.
  PngRowReader(int fd, const std::string& path, std::string_view consumed, const LoadOptions& options = {});
  PngRowReader(const std::uint8_t* data, std::size_t size, const LoadOptions& options = {});
  ~PngRowReader();
  PngRowReader(const PngRowReader&) = delete;
  PngRowReader& operator=(const PngRowReader&) = delete;

  int Width() const noexcept;
  int Height() const noexcept;
  const TPngFormat& Format() const noexcept;
  // The next `count` rows into rows outRow to outRow + count - 1 of `out`, a bitmap at
  // least as wide as the picture. A file that ends or is damaged before them is refused.
  void ReadRows(TBitmap& out, int outRow, int count);

 private:
  struct State;
  std::unique_ptr<State> state_;
  std::string path_;
};

// Encodes an 8-bit RGB PNG without alpha row by row, top row first, from 24-bit rows,
// handing the file's bytes to `out` as they come; the file is complete after its last
// row. Throws EBitmapError, std::bad_alloc, or what `out` throws.
class PngRowWriter {
 public:
  PngRowWriter(int width, int height, std::function<void(const std::uint8_t*, std::size_t)> out);
  ~PngRowWriter();
  PngRowWriter(const PngRowWriter&) = delete;
  PngRowWriter& operator=(const PngRowWriter&) = delete;

  // The next `count` rows, held in rows 0 to count - 1 of `band`.
  void WriteRows(const TBitmap& band, int count);
  // No file of that picture is larger: what a writer reserves before the size is known.
  static std::uint64_t SizeBound(int width, int height);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// Writes the bitmap as an 8-bit RGB PNG without alpha, and without any other chunk than
// the picture's own. The file goes through the safe writer, as a BMP file does: a failed
// save leaves an existing file as it was; `targets` says what the path may name. Throws
// EFileError for the file, EBitmapError otherwise; an empty bitmap is refused.
void SavePngToFile(const TBitmap& bitmap, const std::string& path, SaveTargets targets = SaveTargets::Any);
std::vector<std::uint8_t> SavePngToMemory(const TBitmap& bitmap);

}  // namespace velkast
