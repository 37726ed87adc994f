#pragma once

#include <sys/stat.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/bitmap/TBitmap.h"
#include "platform/file/File.h"

namespace velkast {

// What a BMP file's headers say, checked against each other, the input's length and the
// load options: all it takes to decode the pixels, or to fetch rows of them later.
struct BmpHeader {
  int width = 0;
  int height = 0;  // positive; `topDown` tells the order of the stored rows
  bool topDown = false;
  int bits = 0;                   // 1, 2, 4, 8, 16, 24 or 32
  std::uint32_t compression = 0;  // 0 none, 1 RLE8, 2 RLE4, 3 bit fields, 6 bit fields with alpha
  TPixelFormat format = TPixelFormat::pfDevice;
  std::array<std::uint32_t, 3> masks{};         // red, green, blue, for 16 and 32 bits
  std::array<std::uint8_t, 256 * 3> palette{};  // blue, green, red; missing entries black
  std::uint64_t dataOffset = 0;  // where the pixel data starts
  // How many bytes of pixel data the picture can use, no more than the input holds from
  // dataOffset on: the stored rows, or the longest run-length stream that still changes
  // the picture.
  std::uint64_t dataBytes = 0;
  std::uint64_t rowBytes = 0;   // uncompressed: stored bytes of one row without its padding
  std::uint64_t rowStride = 0;  // uncompressed: stored bytes of one row with its padding

  bool Rle() const noexcept { return compression == 1 || compression == 2; }
};

// Loads a BMP file or BMP bytes in memory into `bitmap`, replacing its size, pixels and
// pixel-format class; a 0-byte input gives an empty 0 x 0 bitmap. The headers are read
// first, then only the pixel data the picture can use, from its offset. A failed load
// leaves the bitmap as it was (but see LoadOptions::intoOwnMemory). Throws EBitmapError,
// or EFileError for the file itself.
void LoadBmpFile(TBitmap& bitmap, const std::string& path, const LoadOptions& options = {});
void LoadBmpMemory(TBitmap& bitmap, const std::uint8_t* data, std::size_t size, const LoadOptions& options = {});

class BmpReader;
// The same from a reader made already, whose headers are read.
void LoadBmp(BmpReader& reader, TBitmap& bitmap, const LoadOptions& options = {});

// Whether the first `size` bytes agree with a BMP file's signature "BM" as far as they go.
bool StartsLikeBmp(const std::uint8_t* data, std::size_t size) noexcept;

// Parses and checks the headers. `head` holds the input's first `available` bytes; the
// whole input is `total` bytes long (for a stream of unknown length, the largest value).
// Throws EBitmapError.
BmpHeader ParseBmpHeader(const std::uint8_t* head, std::size_t available, std::uint64_t total,
                         const LoadOptions& options);

// Reads a BMP input in the same three steps whether it is a file, a stream or memory:
// the headers when it is made, then the pixel data from its offset (no more than the
// picture can use), then the decoding; or, from memory or a regular file, only the rows
// asked for. Throws EBitmapError, also when memory runs out, and EFileError for the file.
class BmpReader {
 public:
  // Opens the file; without options.streams anything but a regular file is refused at
  // once, and nothing is opened that could block.
  BmpReader(const std::string& path, const LoadOptions& options);
  // Reads an open file: a regular one from its start, a stream from where it stands.
  BmpReader(FileDescriptor fd, const std::string& path, const LoadOptions& options);
  // The bytes must stay in place while the reader lives.
  BmpReader(const std::uint8_t* data, std::size_t size, const LoadOptions& options);
  ~BmpReader();
  BmpReader(const BmpReader&) = delete;
  BmpReader& operator=(const BmpReader&) = delete;

  // A 0-byte input: it has no headers and decodes to an empty bitmap.
  bool Empty() const noexcept { return empty_; }
  // The checked headers; all zero for an empty input.
  const BmpHeader& Header() const noexcept { return header_; }

  // Refuses, as Decode would, a picture whose pixel data the input is too short for,
  // judged from the input's length alone: where that is known (memory, a regular file).
  // A stream's is known only at its end, so Decode checks it as it reads.
  void CheckLength() const;

  // Reads the pixel data and decodes it into a new bitmap. From a stream, call once.
  TBitmap Decode();
  // The same into `out`, in its own memory where that holds the picture (TBitmap::Reuse).
  // Failing, it leaves `out` with the picture's size and undefined pixels.
  void DecodeInto(TBitmap& out);

  // Memory or a regular file: any offset can be read at any time, and the length is known.
  bool RandomAccess() const noexcept;
  // The picture's rows [first, first + count), 0 at the top, read from their offsets and
  // nothing else (a bottom-up file holds the top row last): a bitmap of the picture's
  // width and first + count rows, those above `first` black. Refuses first what Decode
  // would refuse for the input's length. For an uncompressed picture with RandomAccess();
  // may be called any number of times.
  TBitmap DecodeRows(int first, int count);

  // The picture sampled to width x height pixels (each the pixel under its centre), made
  // without the picture: only the rows it samples are read (an uncompressed picture with
  // RandomAccess()), or run-length data once, a row at a time (DecodeRunLengthBands). Its
  // memory follows the sampled picture and a row, not the picture's size.
  TBitmap DecodeSampled(int width, int height);
  // The same rows into rows 0 to count - 1 of `band`, a bitmap at least as wide as the
  // picture and count rows high, which a picture streamed band by band reuses.
  void ReadRows(int first, int count, TBitmap& band);
  // A run-length picture in memory or a regular file, decoded band by band from the
  // bottom: `band` (at least as wide as the picture) takes band.Height() rows at a time,
  // and done(first, count) is called with each band's picture rows [first, first +
  // count), held in its rows 0 to count - 1, once they are decoded, the bottom band
  // first. The compressed data is read a piece at a time; the pixels are those Decode
  // gives. Refuses first what Decode would refuse for the input's length. Where `wanted`
  // is given, a picture row it answers false for is not written into the band (which
  // keeps what it held there); its codes are only followed, which costs next to nothing.
  void DecodeRunLengthBands(TBitmap& band, const std::function<void(int first, int count)>& done,
                            const std::function<bool(int row)>& wanted = {});
  // The open file read, or -1 for memory.
  int Descriptor() const noexcept;

 private:
  class Input;
  // Reads the headers of an opened file; `st` tells a regular file from a stream.
  void ReadFrom(FileDescriptor fd, const struct stat& st, const std::string& path, const LoadOptions& options);
  void ReadHeader(const LoadOptions& options);
  void CheckData(std::uint64_t bytes) const;
  void ReadStoredRows(int first, int count, TBitmap& out, int outFirst = 0);
  void DecodeRunLengths(TBitmap& out);

  std::unique_ptr<Input> input_;
  BmpHeader header_;
  bool empty_ = false;
};

}  // namespace velkast
