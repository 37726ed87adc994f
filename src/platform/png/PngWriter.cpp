#include <spng.h>

#include <cstring>
#include <exception>
#include <functional>
#include <stdexcept>
#include <memory>
#include <new>

#include "platform/file/SafeFile.h"
#include "platform/png/Png.h"
#include "platform/png/Spng.h"

namespace velkast {
namespace {

int WriteStream(spng_ctx*, void* user, void* src, std::size_t length);

}  // namespace

// The encoder, its output and a failure of the output (a full disk, out of memory),
// which is rethrown once libspng has returned.
struct PngRowWriter::State {
  SpngContext ctx{spng_ctx_new(SPNG_CTX_ENCODER)};
  std::function<void(const std::uint8_t*, std::size_t)> out;
  std::exception_ptr error;
  int width = 0;
  int height = 0;
  int next = 0;
  std::unique_ptr<std::uint8_t[]> row;

  void Check(int result) const {
    if (result == 0) return;
    if (error) std::rethrow_exception(error);
    if (result == SPNG_EMEM) throw std::bad_alloc();
    throw EBitmapError(std::string("cannot write the PNG file: ") + spng_strerror(result));
  }
};

namespace {

int WriteStream(spng_ctx*, void* user, void* src, std::size_t length) {
  auto& state = *static_cast<PngRowWriter::State*>(user);
  try {
    state.out(static_cast<const std::uint8_t*>(src), length);
    return 0;
  } catch (...) {
    state.error = std::current_exception();
    return SPNG_IO_ERROR;
  }
}

}  // namespace

PngRowWriter::PngRowWriter(int width, int height, std::function<void(const std::uint8_t*, std::size_t)> out)
    : state_(std::make_unique<State>()) {
  if (width <= 0 || height <= 0) throw EBitmapError("cannot save an empty bitmap");
  State& s = *state_;
  if (!s.ctx) throw std::bad_alloc();
  s.out = std::move(out);
  s.width = width;
  s.height = height;
  s.row.reset(new std::uint8_t[3 * static_cast<std::size_t>(width)]);
  s.Check(spng_set_png_stream(s.ctx.get(), WriteStream, &s));
  // zlib's fastest level: about 4 times as fast as its default for a 4000 x 3000 photo,
  // for files about 15 % larger; a carrier is written once, and waited for.
  s.Check(spng_set_option(s.ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, 1));
  spng_ihdr ihdr{};
  ihdr.width = static_cast<std::uint32_t>(width);
  ihdr.height = static_cast<std::uint32_t>(height);
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
  s.Check(spng_set_ihdr(s.ctx.get(), &ihdr));
  s.Check(spng_encode_image(s.ctx.get(), nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE));
}

PngRowWriter::~PngRowWriter() = default;

void PngRowWriter::WriteRows(const TBitmap& band, int count) {
  State& s = *state_;
  if (count < 0 || count > s.height - s.next || count > band.Height() || band.Width() < s.width) {
    throw std::logic_error("PNG rows handed over past the picture or outside the band");
  }
  const std::size_t rowBytes = 3 * static_cast<std::size_t>(s.width);
  for (int k = 0; k < count; ++k) {
    const std::uint8_t* p = band.ScanLine(k);
    for (std::size_t i = 0; i < rowBytes; i += 3) {
      s.row[i] = p[i + 2];
      s.row[i + 1] = p[i + 1];
      s.row[i + 2] = p[i];
    }
    // The last row finishes the file and answers SPNG_EOI.
    const int result = spng_encode_row(s.ctx.get(), s.row.get(), rowBytes);
    if (result != SPNG_EOI || s.next != s.height - 1) s.Check(result);
    ++s.next;
  }
}

std::uint64_t PngRowWriter::SizeBound(int width, int height) {
  // The rows with their filter bytes, what zlib adds at worst (its deflateBound), a
  // chunk's 12 bytes for each 8 KiB of data the encoder writes at a time, and room for
  // the file's other chunks.
  const std::uint64_t raw = (3 * std::uint64_t(width) + 1) * std::uint64_t(height);
  return raw + (raw >> 12) + (raw >> 14) + (raw >> 9) + (64u << 10);
}

// Encodes row by row as 8-bit truecolour.
std::vector<std::uint8_t> SavePngToMemory(const TBitmap& bitmap) {
  if (bitmap.Empty()) throw EBitmapError("cannot save an empty bitmap");
  std::vector<std::uint8_t> bytes;
  PngRowWriter png(bitmap.Width(), bitmap.Height(),
                   [&bytes](const std::uint8_t* p, std::size_t n) { bytes.insert(bytes.end(), p, p + n); });
  png.WriteRows(bitmap, bitmap.Height());
  return bytes;
}

// The file is encoded in memory first, so that the safe writer knows its size and can
// reserve it (a full disk then fails before an old file is touched). Errors of the
// writer come out as they are.
void SavePngToFile(const TBitmap& bitmap, const std::string& path, SaveTargets targets) {
  OrNoMemory("save", [&] {
    const std::vector<std::uint8_t> png = SavePngToMemory(bitmap);
    WriteFileSafely(path, png.data(), png.size(), targets);
  });
}

}  // namespace velkast
