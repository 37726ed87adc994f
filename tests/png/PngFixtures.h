#pragma once

// Small PNG files of every colour type and bit depth, encoded by libspng from samples
// that follow a fixed pattern, and the 8-bit RGB colour each pixel must decode to,
// worked out from the PNG standard's rules rather than by a decoder.

#include <spng.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace velkast::test {

struct PngPicture {
  std::string name;
  int colourType = SPNG_COLOR_TYPE_TRUECOLOR;
  int bitDepth = 8;
  bool interlaced = false;
  int width = 13;  // odd sizes: row padding, partly filled interlace passes
  int height = 7;
  bool transparency = false;  // a tRNS chunk, which decoding ignores
  std::uint32_t seed = 1;
};

inline void PrintTo(const PngPicture& s, std::ostream* os) { *os << s.name; }

inline int Channels(int colourType) {
  switch (colourType) {
    case SPNG_COLOR_TYPE_GRAYSCALE: return 1;
    case SPNG_COLOR_TYPE_TRUECOLOR: return 3;
    case SPNG_COLOR_TYPE_INDEXED: return 1;
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA: return 2;
    default: return 4;
  }
}

// Entries of the palette of an indexed-colour fixture: fewer than 2^depth for depths
// above 1, so that indices stay inside it.
inline int PaletteSize(const PngPicture& s) { return s.bitDepth == 1 ? 2 : (1 << s.bitDepth) - 1; }

inline std::uint32_t PaletteColour(int index) {  // 0x00BBGGRR
  const auto v = static_cast<std::uint32_t>(index);
  return ((v * 37 + 11) & 0xFF) | (((v * 91 + 3) & 0xFF) << 8) | (((255 - v * 53) & 0xFF) << 16);
}

// Sample `channel` of pixel (x, y), any value of the bit depth (a palette index for
// indexed colour); alpha samples include fully transparent ones.
inline std::uint32_t Sample(const PngPicture& s, int x, int y, int channel) {
  const auto u = [](int v) { return static_cast<std::uint32_t>(v); };
  std::uint32_t h = s.seed * 0x9E3779B9u ^ u(x) * 73856093u ^ u(y) * 19349663u ^ u(channel) * 83492791u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  if (s.colourType == SPNG_COLOR_TYPE_INDEXED) return h % static_cast<std::uint32_t>(PaletteSize(s));
  const bool alpha = (s.colourType == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA || s.colourType == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA) &&
                     channel == Channels(s.colourType) - 1;
  if (alpha && (x + y) % 3 == 0) return 0;  // fully transparent: its colour must survive
  return h & ((1u << s.bitDepth) - 1);
}

// A sample scaled to 8 bits: low depths by bit replication (the PNG standard's exact
// scaling), 16 bits by taking the high byte, as libspng's 8-bit output does.
inline std::uint32_t To8(std::uint32_t v, int depth) {
  if (depth == 16) return v >> 8;
  return v * 255 / ((1u << depth) - 1);
}

// The colour pixel (x, y) decodes to: alpha dropped, transparency ignored.
inline std::uint32_t ExpectedColour(const PngPicture& s, int x, int y) {
  if (s.colourType == SPNG_COLOR_TYPE_INDEXED) return PaletteColour(static_cast<int>(Sample(s, x, y, 0)));
  if (s.colourType == SPNG_COLOR_TYPE_GRAYSCALE || s.colourType == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA) {
    const std::uint32_t g = To8(Sample(s, x, y, 0), s.bitDepth);
    return g | g << 8 | g << 16;
  }
  return To8(Sample(s, x, y, 0), s.bitDepth) | To8(Sample(s, x, y, 1), s.bitDepth) << 8 |
         To8(Sample(s, x, y, 2), s.bitDepth) << 16;
}

// The samples in the PNG's own layout (rows of packed samples, 16-bit ones in host byte
// order, as libspng's encoder takes them).
inline std::vector<std::uint8_t> RawImage(const PngPicture& s) {
  const int channels = Channels(s.colourType);
  const std::size_t rowBytes = (static_cast<std::size_t>(s.width) * channels * s.bitDepth + 7) / 8;
  std::vector<std::uint8_t> raw(rowBytes * s.height, 0);
  for (int y = 0; y < s.height; ++y) {
    std::uint8_t* row = raw.data() + rowBytes * y;
    std::size_t bit = 0;
    for (int x = 0; x < s.width; ++x) {
      for (int c = 0; c < channels; ++c, bit += s.bitDepth) {
        const std::uint32_t v = Sample(s, x, y, c);
        if (s.bitDepth == 16) {
          const auto sample = static_cast<std::uint16_t>(v);
          std::memcpy(row + bit / 8, &sample, 2);
        } else if (s.bitDepth == 8) {
          row[bit / 8] = static_cast<std::uint8_t>(v);
        } else {
          row[bit / 8] |= static_cast<std::uint8_t>(v << (8 - s.bitDepth - bit % 8));
        }
      }
    }
  }
  return raw;
}

// Encodes raw samples in the PNG's own layout with libspng, with a palette and a tRNS
// chunk where given.
inline std::vector<std::uint8_t> EncodeRaw(const std::string& name, const spng_ihdr& header,
                                           std::vector<std::uint8_t> raw, spng_plte* plte = nullptr,
                                           spng_trns* trns = nullptr) {
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  if (!ctx) throw std::runtime_error("spng_ctx_new failed");
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr = header;
  int r = spng_set_ihdr(ctx, &ihdr);
  if (r == 0 && plte) r = spng_set_plte(ctx, plte);
  if (r == 0 && trns) r = spng_set_trns(ctx, trns);
  if (r == 0) r = spng_encode_image(ctx, raw.data(), raw.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  std::vector<std::uint8_t> png;
  if (r == 0) {
    std::size_t size = 0;
    void* buffer = spng_get_png_buffer(ctx, &size, &r);
    if (buffer) {
      const auto* p = static_cast<const std::uint8_t*>(buffer);
      png.assign(p, p + size);
      std::free(buffer);
    }
  }
  spng_ctx_free(ctx);
  if (r != 0) throw std::runtime_error("encoding " + name + ": " + spng_strerror(r));
  return png;
}

inline spng_ihdr Header(int width, int height, int colourType, int bitDepth, bool interlaced) {
  spng_ihdr ihdr{};
  ihdr.width = static_cast<std::uint32_t>(width);
  ihdr.height = static_cast<std::uint32_t>(height);
  ihdr.bit_depth = static_cast<std::uint8_t>(bitDepth);
  ihdr.color_type = static_cast<std::uint8_t>(colourType);
  ihdr.interlace_method = interlaced ? 1 : 0;
  return ihdr;
}

inline std::vector<std::uint8_t> EncodePng(const PngPicture& s) {
  spng_plte plte{};
  if (s.colourType == SPNG_COLOR_TYPE_INDEXED) {
    plte.n_entries = static_cast<std::uint32_t>(PaletteSize(s));
    for (int i = 0; i < PaletteSize(s); ++i) {
      const std::uint32_t c = PaletteColour(i);
      plte.entries[i] = {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
                         static_cast<std::uint8_t>(c >> 16), 255};
    }
  }
  spng_trns trns{};
  if (s.colourType == SPNG_COLOR_TYPE_INDEXED) {
    trns.n_type3_entries = 1;  // the first palette entry fully transparent
  } else {
    trns.gray = static_cast<std::uint16_t>(Sample(s, 0, 0, 0));
    trns.red = static_cast<std::uint16_t>(Sample(s, 0, 0, 0));
    trns.green = static_cast<std::uint16_t>(Sample(s, 0, 0, 1));
    trns.blue = static_cast<std::uint16_t>(Sample(s, 0, 0, 2));
  }
  return EncodeRaw(s.name, Header(s.width, s.height, s.colourType, s.bitDepth, s.interlaced), RawImage(s),
                   s.colourType == SPNG_COLOR_TYPE_INDEXED ? &plte : nullptr, s.transparency ? &trns : nullptr);
}

// Colours 0x00BBGGRR as a truecolour PNG of 8 or 16 bits, with alpha for colour type 6
// (varying, fully transparent pixels among them). A 16-bit sample is the colour's value
// times 257, which scales back to it exactly.
inline std::vector<std::uint8_t> EncodeColours(int width, int height, const std::function<std::uint32_t(int, int)>& colour,
                                               int colourType, int bitDepth, bool interlaced) {
  const int channels = Channels(colourType);
  const int bytes = bitDepth / 8;
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(width) * height * channels * bytes);
  std::size_t at = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t c = colour(x, y);
      std::uint32_t samples[4] = {c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, static_cast<std::uint32_t>((x * 37 + y * 11) % 256)};
      for (int k = 0; k < channels; ++k) {
        if (bytes == 1) {
          raw[at++] = static_cast<std::uint8_t>(samples[k]);
        } else {
          const auto v = static_cast<std::uint16_t>(samples[k] * 257);
          std::memcpy(&raw[at], &v, 2);
          at += 2;
        }
      }
    }
  }
  return EncodeRaw("colours", Header(width, height, colourType, bitDepth, interlaced), std::move(raw));
}

// The CRC of a chunk's type and data, for files changed on purpose.
inline std::uint32_t Crc32(const std::uint8_t* p, std::size_t n) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

inline void PutBig32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// A PNG file with another width and height in its header, and a header CRC that fits.
inline std::vector<std::uint8_t> WithSize(std::vector<std::uint8_t> png, std::uint32_t w, std::uint32_t h) {
  PutBig32(&png[16], w);
  PutBig32(&png[20], h);
  PutBig32(&png[29], Crc32(&png[12], 17));
  return png;
}

// One fixture of every colour type, interlaced ones, 16-bit ones, ones with alpha.
inline std::vector<PngPicture> PngFixtures() {
  using P = PngPicture;
  return {
      P{"grey1", SPNG_COLOR_TYPE_GRAYSCALE, 1},
      P{"grey2", SPNG_COLOR_TYPE_GRAYSCALE, 2},
      P{"grey4_interlaced", SPNG_COLOR_TYPE_GRAYSCALE, 4, true},
      P{"grey8_trns", SPNG_COLOR_TYPE_GRAYSCALE, 8, false, 13, 7, true},
      P{"grey16", SPNG_COLOR_TYPE_GRAYSCALE, 16},
      P{"rgb8", SPNG_COLOR_TYPE_TRUECOLOR, 8},
      P{"rgb8_interlaced", SPNG_COLOR_TYPE_TRUECOLOR, 8, true, 29, 17},
      P{"rgb8_trns", SPNG_COLOR_TYPE_TRUECOLOR, 8, false, 13, 7, true},
      P{"rgb16", SPNG_COLOR_TYPE_TRUECOLOR, 16},
      P{"rgb16_interlaced", SPNG_COLOR_TYPE_TRUECOLOR, 16, true},
      P{"palette1", SPNG_COLOR_TYPE_INDEXED, 1},
      P{"palette2", SPNG_COLOR_TYPE_INDEXED, 2},
      P{"palette4_interlaced", SPNG_COLOR_TYPE_INDEXED, 4, true},
      P{"palette8_trns", SPNG_COLOR_TYPE_INDEXED, 8, false, 13, 7, true},
      P{"grey_alpha8", SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, 8},
      P{"grey_alpha16_interlaced", SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, 16, true},
      P{"rgba8", SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 8},
      P{"rgba8_interlaced", SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 8, true, 10, 4},
      P{"rgba16", SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 16},
  };
}

}  // namespace velkast::test
