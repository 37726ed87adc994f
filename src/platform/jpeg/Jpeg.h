#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/bitmap/TBitmap.h"

namespace velkast {

// What a JPEG file's markers say of its picture, read up to its frame header.
struct TJpegFormat {
  int width = 0;  // as stored, before the orientation is applied
  int height = 0;
  int components = 0;  // 1 grey, 3 colour, 4 CMYK or YCCK
  int precision = 0;   // bits per sample
  bool progressive = false;
  // The EXIF orientation, 1 to 8 (1: stored upright); 1 where there is none or it is not
  // one of the eight.
  int orientation = 1;

  // The picture's size as displayed, once the orientation is applied.
  int ShownWidth() const noexcept { return orientation >= 5 ? height : width; }
  int ShownHeight() const noexcept { return orientation >= 5 ? width : height; }
};

// True when the bytes start as every JPEG file does: a start-of-image marker and the
// next marker's first byte.
inline constexpr std::size_t kJpegSignatureSize = 3;
bool HasJpegSignature(const std::uint8_t* data, std::size_t size) noexcept;

// Reads the markers from the start of the file to its frame header, checking every
// length against the bytes there are, and the EXIF orientation on the way. Refuses, with
// EBitmapError, what we do not decode: 12-bit samples, CMYK, lossless and hierarchical
// files, and a picture larger than options.maxDecodedBytes.
TJpegFormat ParseJpegHeader(const std::uint8_t* data, std::size_t size, const LoadOptions& options = {});

// The orientation an EXIF block gives (the APP1 segment's contents after its length:
// "Exif", two zero bytes, then a TIFF header and its first directory), or 1.
int ExifOrientation(const std::uint8_t* data, std::size_t size) noexcept;

// Decodes a baseline or progressive JPEG of grey or colour samples into 24-bit pixels,
// turned upright by its EXIF orientation. The bitmap then reports the 24-bit class. A
// file that ends before its picture does is refused as truncated, not shown half grey.
// Throws EBitmapError, or EFileError for the file itself; a failed load leaves the bitmap
// as it was, unless options.intoOwnMemory (then empty).
TJpegFormat LoadJpegFromMemory(const std::uint8_t* data, std::size_t size, TBitmap& out,
                               const LoadOptions& options = {});
// Reads the file whole first (options.streams for anything but a regular file); from an
// open descriptor, from where it stands (it stays open and the caller's). `path` names
// the file in messages.
TJpegFormat LoadJpegFromFile(const std::string& path, TBitmap& out, const LoadOptions& options = {});
TJpegFormat LoadJpegFromDescriptor(int fd, const std::string& path, TBitmap& out, const LoadOptions& options = {});

}  // namespace velkast
