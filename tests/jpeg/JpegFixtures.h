#pragma once

// Small JPEG files made by libjpeg's encoder for the tests: colour, grey or CMYK,
// baseline or progressive, with an EXIF block of a chosen orientation placed after the
// start-of-image marker as cameras place it.

#include <cstdio>
#include <jpeglib.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velkast::test {

struct JpegPicture {
  int width = 48;
  int height = 32;
  J_COLOR_SPACE space = JCS_RGB;  // JCS_RGB, JCS_GRAYSCALE or JCS_CMYK
  bool progressive = false;
  int quality = 100;
  // Red, green, blue of pixel (x, y), y from the top (CMYK: its ink, 255 - each).
  std::function<std::uint32_t(int x, int y)> colour = [](int, int) { return 0x808080u; };
};

inline std::string EncodeJpeg(const JpegPicture& p) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = static_cast<JDIMENSION>(p.width);
  c.image_height = static_cast<JDIMENSION>(p.height);
  c.input_components = p.space == JCS_GRAYSCALE ? 1 : p.space == JCS_CMYK ? 4 : 3;
  c.in_color_space = p.space;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, p.quality, TRUE);
  if (p.space == JCS_RGB) {
    // Full-resolution colour, so that the blocks of colour come back as they went in.
    for (int i = 0; i < 3; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
  }
  if (p.progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<unsigned char> row(static_cast<std::size_t>(p.width * c.input_components));
  while (c.next_scanline < c.image_height) {
    const int y = static_cast<int>(c.next_scanline);
    for (int x = 0; x < p.width; ++x) {
      const std::uint32_t v = p.colour(x, y);
      const unsigned char r = v >> 16 & 0xFF, g = v >> 8 & 0xFF, b = v & 0xFF;
      unsigned char* d = &row[static_cast<std::size_t>(x * c.input_components)];
      if (p.space == JCS_GRAYSCALE) {
        d[0] = g;
      } else if (p.space == JCS_CMYK) {
        d[0] = 255 - r, d[1] = 255 - g, d[2] = 255 - b, d[3] = 255;
      } else {
        d[0] = r, d[1] = g, d[2] = b;
      }
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::string file(reinterpret_cast<const char*>(out), size);
  std::free(out);
  return file;
}

// An APP1 segment holding an EXIF block with one entry, the orientation, in the given
// byte order, and `extra` bytes after the directory (a GPS-like payload to look for).
inline std::string ExifSegment(int orientation, bool bigEndian = false, const std::string& extra = {}) {
  std::string tiff;
  const auto put16 = [&](std::uint32_t v) {
    if (bigEndian) tiff += {static_cast<char>(v >> 8), static_cast<char>(v)};
    else tiff += {static_cast<char>(v), static_cast<char>(v >> 8)};
  };
  const auto put32 = [&](std::uint32_t v) {
    if (bigEndian) put16(v >> 16), put16(v & 0xFFFF);
    else put16(v & 0xFFFF), put16(v >> 16);
  };
  tiff += bigEndian ? "MM" : "II";
  put16(42);
  put32(8);  // the first directory follows the header
  put16(1);  // one entry: orientation, SHORT, count 1, value in place
  put16(0x0112), put16(3), put32(1), put16(static_cast<std::uint32_t>(orientation)), put16(0);
  put32(0);  // no next directory
  tiff += extra;
  const std::string contents = std::string("Exif\0\0", 6) + tiff;
  const std::size_t length = contents.size() + 2;
  return std::string{'\xFF', '\xE1', static_cast<char>(length >> 8), static_cast<char>(length & 0xFF)} + contents;
}

// The file with `segment` placed right after its start-of-image marker.
inline std::string WithSegment(const std::string& jpeg, const std::string& segment) {
  return jpeg.substr(0, 2) + segment + jpeg.substr(2);
}

// Where the file's frame header begins (its marker), or npos.
inline std::size_t FrameHeaderAt(const std::string& jpeg) {
  for (std::size_t at = 2; at + 4 <= jpeg.size();) {
    const auto m = static_cast<unsigned char>(jpeg[at + 1]);
    if (m == 0xC0 || m == 0xC1 || m == 0xC2) return at;
    at += 2 + (static_cast<std::size_t>(static_cast<unsigned char>(jpeg[at + 2])) << 8 |
               static_cast<unsigned char>(jpeg[at + 3]));
  }
  return std::string::npos;
}

}  // namespace velkast::test
