// Loads the input as a PNG file through our glue the ways the command line does, from
// memory, from a file and from a stream whose first bytes were consumed, and checks
// what a loaded picture promises: the same picture and header every way, the pixels
// that libspng's own one-shot 8-bit RGB decode gives, zero row padding, and a saved
// copy that loads back as the same 8-bit truecolour picture.

#include <fcntl.h>
#include <spng.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "platform/png/Png.h"

const char* const velkast::fuzz::kTarget = "png_fuzzer";

namespace {

using velkast::EBitmapError;
using velkast::LoadOptions;
using velkast::TBitmap;
using velkast::TPngFormat;

using velkast::fuzz::Broken;
using velkast::fuzz::CheckRowPadding;
using velkast::fuzz::MemoryFile;
using velkast::fuzz::SamePixels;

constexpr LoadOptions kOptions{.maxDecodedBytes = velkast::fuzz::kMaxDecodedBytes};

bool SameFormat(const TPngFormat& a, const TPngFormat& b) {
  return a.colourType == b.colourType && a.bitDepth == b.bitDepth && a.interlaced == b.interlaced;
}

// Loads through LoadPngFromFile, or from the descriptor after `consumed` bytes were
// read from it; false when the file is refused.
bool LoadOther(const std::uint8_t* data, std::size_t size, std::size_t consumed, TBitmap& out, TPngFormat& format) {
  const int fd = MemoryFile(data, size);
  bool loaded = true;
  try {
    if (consumed == 0) {
      format = velkast::LoadPngFromFile("/proc/self/fd/" + std::to_string(fd), out, kOptions);
    } else {
      ::lseek(fd, static_cast<off_t>(consumed), SEEK_SET);
      const std::string_view first(reinterpret_cast<const char*>(data), consumed);
      format = velkast::LoadPngFromDescriptor(fd, "stream", first, out, kOptions);
    }
  } catch (const EBitmapError&) {
    if (!out.Empty()) Broken("a refused file changed the bitmap");
    loaded = false;
  }
  ::close(fd);
  return loaded;
}

// libspng's own decode of the whole picture at once, under the same limits, in the
// bitmap's blue, green, red order; false when it refuses the file.
bool OneShot(const std::uint8_t* data, std::size_t size, const TBitmap& like, TBitmap& out) {
  spng_ctx* ctx = spng_ctx_new(0);
  if (!ctx) Broken("spng_ctx_new failed");
  spng_set_image_limits(ctx, static_cast<std::uint32_t>(like.Width()), static_cast<std::uint32_t>(like.Height()));
  spng_set_chunk_limits(ctx, std::size_t{64} << 20, std::size_t{64} << 20);
  spng_set_png_buffer(ctx, data, size);
  const std::size_t rowBytes = 3 * static_cast<std::size_t>(like.Width());
  std::vector<std::uint8_t> rgb(rowBytes * static_cast<std::size_t>(like.Height()));
  const bool ok = spng_decode_image(ctx, rgb.data(), rgb.size(), SPNG_FMT_RGB8, 0) == 0;
  spng_ctx_free(ctx);
  if (!ok) return false;
  out.SetSize(like.Width(), like.Height());
  for (int y = 0; y < like.Height(); ++y) {
    const std::uint8_t* s = rgb.data() + rowBytes * static_cast<std::size_t>(y);
    std::uint8_t* d = out.ScanLine(y);
    for (std::size_t i = 0; i < rowBytes; i += 3) {
      d[i] = s[i + 2];
      d[i + 1] = s[i + 1];
      d[i + 2] = s[i];
    }
  }
  return true;
}

void CheckLoaded(const std::uint8_t* data, std::size_t size, const TBitmap& png) {
  if (png.Empty()) Broken("a PNG loaded as an empty picture");
  if (png.PixelFormat() != velkast::TPixelFormat::pf24bit) Broken("a PNG does not report 24-bit pixels");
  CheckRowPadding(png);

  TBitmap whole;
  if (OneShot(data, size, png, whole) && !SamePixels(whole, png)) Broken("libspng's one-shot decode differs");

  const std::vector<std::uint8_t> saved = velkast::SavePngToMemory(png);
  TBitmap again;
  const TPngFormat format = velkast::LoadPngFromMemory(saved.data(), saved.size(), again);
  if (format.colourType != SPNG_COLOR_TYPE_TRUECOLOR || format.bitDepth != 8 || format.interlaced) {
    Broken("the saved picture is not 8-bit truecolour");
  }
  if (!SamePixels(again, png)) Broken("the saved picture loads back different");
}

// Rows read from the top a few at a time, as probe, extract and hide read them: every row
// read is the whole load's, and reading them all takes exactly what the whole load takes.
void CheckRowsInPieces(const std::uint8_t* data, std::size_t size, const TBitmap* png) {
  std::optional<velkast::PngRowReader> reader;
  TBitmap rows;
  int at = 0;
  try {
    reader.emplace(data, size, kOptions);
    rows.Allocate(reader->Width(), reader->Height(), velkast::TPixelFormat::pf24bit);
    for (int step = 1; at < reader->Height(); step *= 2) {
      const int count = std::min(step, reader->Height() - at);
      reader->ReadRows(rows, at, count);
      at += count;
    }
  } catch (const EBitmapError&) {
    if (png) Broken("rows read in pieces refuse a file that loads whole");
    return;
  }
  if (!png) Broken("rows read in pieces take a file that is refused whole");
  if (!SamePixels(rows, *png)) Broken("rows read in pieces differ from the whole load");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TBitmap png;
  TPngFormat format;
  bool loaded = true;
  try {
    format = velkast::LoadPngFromMemory(data, size, png, kOptions);
  } catch (const EBitmapError& e) {
    if (!png.Empty()) Broken("a refused file changed the bitmap");
    const std::string message = e.what();
    if (message.size() < 10 || message.back() != '.') Broken("an error without a sentence");
    loaded = false;
  }

  // A file, and a stream whose first bytes (some of the signature, or more) were read.
  for (const std::size_t consumed : {std::size_t{0}, std::min<std::size_t>(size, 3), std::min<std::size_t>(size, 41)}) {
    TBitmap other;
    TPngFormat otherFormat;
    if (LoadOther(data, size, consumed, other, otherFormat) != loaded) Broken("file, stream and memory loads disagree");
    if (loaded && (!SameFormat(otherFormat, format) || !SamePixels(other, png))) {
      Broken("file, stream and memory loads give different pictures");
    }
  }
  CheckRowsInPieces(data, size, loaded ? &png : nullptr);
  if (loaded) CheckLoaded(data, size, png);
  return 0;
}
