#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/bitmap/TBitmap.h"
#include "platform/file/SafeFile.h"

namespace velkast {

// The size of the headers of the BMP files we write, and where their pixel rows start.
inline constexpr std::size_t kBmpHeadersSize = 54;

// The size of the uncompressed 24-bit BMP file we write for a picture of that size: the
// headers and the rows, each padded to a multiple of 4 bytes. Throws EBitmapError for an
// empty picture or one too large for a BMP file.
std::uint64_t BmpFileSize(int width, int height);

// Fills `headers` with the 14-byte file header and the 40-byte information header of an
// uncompressed 24-bit bottom-up file of that size, and returns the whole file's size, as
// BmpFileSize gives it. Throws EBitmapError as BmpFileSize does.
std::uint64_t BmpHeaders(int width, int height, std::uint8_t* headers);

// Writes the bitmap as an uncompressed 24-bit BMP: 54-byte headers, positive height, rows
// bottom-up. SaveBmpFile goes through SafeFileWriter, so a failed save leaves an existing
// file as it was; `targets` says what the path may name. SaveBmp writes the same bytes to
// a writer and leaves the commit to the caller. Throws EFileError for the file,
// EBitmapError for an empty bitmap or a lack of memory.
void SaveBmpFile(const TBitmap& bitmap, const std::string& path, SaveTargets targets = SaveTargets::Any);
// The same, but where `source` (an open BMP file, or -1) can start the file as a copy
// (StartOverCopy), only the bitmap's rows [first, end) are written over that copy: the
// caller vouches that its other rows are the file's. Elsewhere every row is written.
void SaveBmpOverFile(const TBitmap& bitmap, const std::string& path, SaveTargets targets, int source, int first,
                     int end);
void SaveBmp(const TBitmap& bitmap, SafeFileWriter& writer);
std::vector<std::uint8_t> SaveBmpMemory(const TBitmap& bitmap);

// Writes an uncompressed 24-bit BMP file through a SafeFileWriter, band by band: a band
// is rows [first, first + count) of the picture (0 at the top), held in rows 0 to
// count - 1 of a 24-bit bitmap at least as wide. The file holds the rows bottom-up, each
// padded with zeros whatever the band's padding holds. Bands that follow each other in the
// file (the bottom band first) go to any writer; others are written at their offsets,
// which a Seekable() writer allows. Nothing is allocated. Throws EFileError from the
// writer, EBitmapError for a picture no BMP file can hold; the commit is the caller's.
class BmpBandWriter {
 public:
  // Writes the headers, unless the file holds them already (`overCopy`: it was started as
  // a copy of a file of this layout, whose rows the bands then replace).
  BmpBandWriter(SafeFileWriter& writer, int width, int height, bool overCopy = false);

  // Rows [first, first + count) of the picture, held in the band from its row `bandRow` on
  // (a whole picture's rows are written with `bandRow` = `first`).
  void WriteRows(const TBitmap& band, int first, int count, int bandRow = 0);

 private:
  SafeFileWriter& writer_;
  int width_;
  int height_;
  std::size_t stride_;
  std::uint64_t next_;  // the offset after the bytes written in file order so far
};

// Whether the open file `fd` is laid out byte for byte as this writer writes a picture of
// width x height, but for the pixels: its headers, bottom-up rows with zero padding, and
// nothing after them. A copy of such a file needs only the rows that differ.
bool LaidOutAsWritten(int fd, int width, int height);

// Starts `writer` (a new file, written aside) as a copy of the open BMP file `source`
// where that file is LaidOutAsWritten for width x height and the file system shares or
// copies its blocks: true then, and the BmpBandWriter over it (`overCopy`) writes only the
// rows that are to differ from the file's. False where it cannot, leaving the writer as
// it was, for every byte to be written. Throws EFileError as StartAsCopyOf does.
bool StartOverCopy(SafeFileWriter& writer, int source, int width, int height);

}  // namespace velkast
