#include <spng.h>

#include <cstring>
#include <exception>
#include <memory>
#include <new>

#include "platform/file/SafeFile.h"
#include "platform/png/Png.h"
#include "platform/png/Spng.h"

namespace velkast {
namespace {

// The encoder's output; a failure to keep it (out of memory) is rethrown once libspng
// has returned.
struct Output {
  std::vector<std::uint8_t> bytes;
  std::exception_ptr error;
};

int WriteStream(spng_ctx*, void* user, void* src, std::size_t length) {
  auto& out = *static_cast<Output*>(user);
  try {
    const auto* p = static_cast<const std::uint8_t*>(src);
    out.bytes.insert(out.bytes.end(), p, p + length);
    return 0;
  } catch (...) {
    out.error = std::current_exception();
    return SPNG_IO_ERROR;
  }
}

}  // namespace

// Encodes row by row as 8-bit truecolour.
std::vector<std::uint8_t> SavePngToMemory(const TBitmap& bitmap) {
  if (bitmap.Empty()) throw EBitmapError("cannot save an empty bitmap");
  Output output;
  const auto check = [&output](int result) {
    if (result == 0) return;
    if (output.error) std::rethrow_exception(output.error);
    if (result == SPNG_EMEM) throw std::bad_alloc();
    throw EBitmapError(std::string("cannot write the PNG file: ") + spng_strerror(result));
  };
  SpngContext ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!ctx) throw std::bad_alloc();
  check(spng_set_png_stream(ctx.get(), WriteStream, &output));
  // zlib's fastest level: about 4 times as fast as its default for a 4000 x 3000 photo,
  // for files about 15 % larger; a carrier is written once, and waited for.
  check(spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, 1));
  spng_ihdr ihdr{};
  ihdr.width = static_cast<std::uint32_t>(bitmap.Width());
  ihdr.height = static_cast<std::uint32_t>(bitmap.Height());
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
  check(spng_set_ihdr(ctx.get(), &ihdr));
  check(spng_encode_image(ctx.get(), nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE));

  const std::size_t rowBytes = 3 * static_cast<std::size_t>(bitmap.Width());
  std::unique_ptr<std::uint8_t[]> row(new std::uint8_t[rowBytes]);
  for (int y = 0; y < bitmap.Height(); ++y) {
    const std::uint8_t* p = bitmap.ScanLine(y);
    for (std::size_t i = 0; i < rowBytes; i += 3) {
      row[i] = p[i + 2];
      row[i + 1] = p[i + 1];
      row[i + 2] = p[i];
    }
    // The last row finishes the file and answers SPNG_EOI.
    const int result = spng_encode_row(ctx.get(), row.get(), rowBytes);
    if (result != SPNG_EOI || y != bitmap.Height() - 1) check(result);
  }
  return std::move(output.bytes);
}

// The file is encoded in memory first, so that the safe writer knows its size and can
// reserve it (a full disk then fails before an old file is touched). Errors of the
// writer come out as they are.
void SavePngToFile(const TBitmap& bitmap, const std::string& path) {
  OrNoMemory("save", [&] {
    const std::vector<std::uint8_t> png = SavePngToMemory(bitmap);
    WriteFileSafely(path, png.data(), png.size());
  });
}

}  // namespace velkast
