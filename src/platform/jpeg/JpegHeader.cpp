#include <algorithm>
#include <cstring>
#include <string>

#include "platform/jpeg/Jpeg.h"

namespace velkast {
namespace {

[[noreturn]] void Fail(const std::string& message) { throw EBitmapError(message); }

std::uint32_t Be16(const std::uint8_t* p) { return std::uint32_t{p[0]} << 8 | p[1]; }

// Markers (the byte after 0xFF) that the file's structure needs.
enum Marker : std::uint8_t {
  kSoi = 0xD8,
  kEoi = 0xD9,
  kSos = 0xDA,
  kApp1 = 0xE1,
};

// Start-of-frame markers: C0 to CF but for DHT (C4), JPG (C8) and DAC (CC).
bool IsFrame(std::uint8_t m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }
// Markers that stand alone, without a length: TEM and the restart markers.
bool StandsAlone(std::uint8_t m) { return m == 0x01 || (m >= 0xD0 && m <= 0xD7); }

// The frame header's contents after its length:
//   offset  size  field
//        0     1  sample precision
//        1     2  number of lines (0: given later by a DNL marker)
//        3     2  samples per line
//        5     1  number of components, then 3 bytes for each
void ParseFrame(std::uint8_t marker, const std::uint8_t* p, std::size_t length, TJpegFormat& f) {
  if (length < 6) Fail("the JPEG file's frame header is truncated");
  const std::uint8_t kind = marker & 0x0F;
  if (kind == 3 || kind == 7 || kind == 11 || kind == 15) Fail("the JPEG file is lossless, which is not supported");
  if (kind >= 5 && kind != 9 && kind != 10) Fail("the JPEG file is hierarchical, which is not supported");
  f.precision = p[0];
  f.height = static_cast<int>(Be16(p + 1));
  f.width = static_cast<int>(Be16(p + 3));
  f.components = p[5];
  f.progressive = kind == 2 || kind == 10;
  if (length < 6 + 3 * std::size_t{p[5]}) Fail("the JPEG file's frame header is truncated");
}

}  // namespace

bool HasJpegSignature(const std::uint8_t* data, std::size_t size) noexcept {
  return size >= kJpegSignatureSize && data[0] == 0xFF && data[1] == kSoi && data[2] == 0xFF;
}

// A TIFF header, then the first directory: a count of 12-byte entries of tag, type,
// count and a value that fits 4 bytes in place. Every offset is checked against the size.
int ExifOrientation(const std::uint8_t* data, std::size_t size) noexcept {
  static constexpr std::uint8_t kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
  if (size < sizeof kExif + 8 || std::memcmp(data, kExif, sizeof kExif) != 0) return 1;
  const std::uint8_t* t = data + sizeof kExif;
  const std::size_t n = size - sizeof kExif;
  const bool little = t[0] == 'I' && t[1] == 'I';
  if (!little && !(t[0] == 'M' && t[1] == 'M')) return 1;
  const auto u16 = [&](std::size_t at) {
    return little ? std::uint32_t{t[at]} | std::uint32_t{t[at + 1]} << 8 : std::uint32_t{t[at]} << 8 | t[at + 1];
  };
  const auto u32 = [&](std::size_t at) {
    return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2);
  };
  if (u16(2) != 42) return 1;
  const std::uint32_t ifd = u32(4);
  if (ifd > n || n - ifd < 2) return 1;
  const std::size_t entries = u16(ifd);
  const std::size_t room = (n - ifd - 2) / 12;
  for (std::size_t i = 0; i < std::min(entries, room); ++i) {
    const std::size_t e = ifd + 2 + 12 * i;
    constexpr std::uint32_t kOrientation = 0x0112;
    constexpr std::uint32_t kShort = 3;
    if (u16(e) != kOrientation) continue;
    if (u16(e + 2) != kShort || u32(e + 4) != 1) return 1;
    const std::uint32_t v = u16(e + 8);
    return v >= 1 && v <= 8 ? static_cast<int>(v) : 1;
  }
  return 1;
}

TJpegFormat ParseJpegHeader(const std::uint8_t* data, std::size_t size, const LoadOptions& options) {
  if (!HasJpegSignature(data, size)) Fail("the file is not a JPEG file");
  TJpegFormat f;
  bool orientationSeen = false;
  std::size_t at = 2;
  for (;;) {
    // A marker is 0xFF and its code; any number of 0xFF bytes may fill in before the code.
    if (at >= size) Fail("the JPEG file is truncated");
    if (data[at] != 0xFF) Fail("the JPEG file is damaged: a marker was expected");
    while (at < size && data[at] == 0xFF) ++at;
    if (at >= size) Fail("the JPEG file is truncated");
    const std::uint8_t marker = data[at++];
    if (StandsAlone(marker)) continue;
    if (marker == kSoi || marker == kEoi || marker == kSos) Fail("the JPEG file has no frame header");
    if (size - at < 2) Fail("the JPEG file is truncated");
    const std::size_t length = Be16(data + at);
    if (length < 2) Fail("the JPEG file is damaged: a marker's length is too short");
    if (size - at < length) Fail("the JPEG file is truncated");
    const std::uint8_t* contents = data + at + 2;
    // The first EXIF block is the one that counts.
    if (marker == kApp1 && !orientationSeen && length - 2 >= 6 && std::memcmp(contents, "Exif\0", 6) == 0) {
      f.orientation = ExifOrientation(contents, length - 2);
      orientationSeen = true;
    }
    if (IsFrame(marker)) {
      ParseFrame(marker, contents, length - 2, f);
      break;
    }
    at += length;
  }
  if (f.precision != 8) {
    Fail("the JPEG file has " + std::to_string(f.precision) + "-bit samples; only 8-bit ones are supported");
  }
  if (f.components == 4) Fail("the JPEG file holds CMYK colour, which is not supported");
  if (f.components != 1 && f.components != 3) {
    Fail("the JPEG file has " + std::to_string(f.components) + " colour components, which is not supported");
  }
  if (f.width == 0 || f.height == 0) Fail("the JPEG file gives no picture size");
  const std::uint64_t decoded =
      std::uint64_t{TBitmap::StrideFor(f.ShownWidth())} * static_cast<std::uint64_t>(f.ShownHeight());
  if (decoded > options.maxDecodedBytes) {
    Fail("the picture is too large: " + std::to_string(f.ShownWidth()) + " x " + std::to_string(f.ShownHeight()) +
         " pixels");
  }
  return f;
}

}  // namespace velkast
