#include <spng.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <utility>

#include "platform/file/File.h"
#include "platform/png/Png.h"
#include "platform/png/Spng.h"

namespace velkast {
namespace {

constexpr std::uint8_t kSignature[kPngSignatureSize] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The largest width or height that can fit the decoded-size cap at all (the other side
// being 1 pixel); libspng refuses a larger one while it reads the header.
std::uint32_t SideLimit(const LoadOptions& options) {
  return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(options.maxDecodedBytes / 3, 1, 0x7FFFFFFF));
}

// The decoder keeps text, colour profiles and other metadata chunks; this bounds what
// they may cost, whatever sizes a file claims for them.
constexpr std::size_t kChunkLimit = std::size_t{64} << 20;

[[noreturn]] void Fail(const std::string& message) { throw EBitmapError(message); }

[[noreturn]] void FailDecode(int error, const LoadOptions& options) {
  const std::string side = std::to_string(SideLimit(options));
  switch (error) {
    case SPNG_ESIGNATURE: Fail("The file is not a PNG file.");
    case SPNG_IO_EOF:
    case SPNG_EOF:
    case SPNG_EIDAT_TOO_SHORT: Fail("The PNG file is truncated.");
    case SPNG_EUSER_WIDTH:
      Fail("The picture is too large: it is more than " + side + " pixels wide.");
    case SPNG_EUSER_HEIGHT:
      Fail("The picture is too large: it is more than " + side + " pixels high.");
    case SPNG_EMEM: Fail("There is not enough memory to load the picture.");
    default: Fail(std::string("The PNG file is damaged: ") + spng_strerror(error) + ".");
  }
}

// Input through a descriptor: the bytes already consumed first, then the descriptor. A
// read error is kept here and rethrown once libspng has returned.
struct Stream {
  int fd = -1;
  const std::string* path = nullptr;
  std::string_view consumed;
  std::exception_ptr error;
};

int ReadStream(spng_ctx*, void* user, void* dest, std::size_t length) {
  auto& stream = *static_cast<Stream*>(user);
  auto* out = static_cast<std::uint8_t*>(dest);
  const std::size_t early = std::min(length, stream.consumed.size());
  if (early > 0) {
    std::memcpy(out, stream.consumed.data(), early);
    stream.consumed.remove_prefix(early);
  }
  if (early == length) return 0;
  try {
    return ReadUpTo(stream.fd, out + early, length - early, *stream.path) == length - early ? 0 : SPNG_IO_EOF;
  } catch (...) {
    stream.error = std::current_exception();
    return SPNG_IO_ERROR;
  }
}

// Decodes the picture that `ctx` reads into `out`. Rows are decoded straight into the
// bitmap's rows (an interlaced picture fills them pass by pass), then turned from
// libspng's red, green, blue into the bitmap's blue, green, red.
TPngFormat Decode(spng_ctx* ctx, const Stream* stream, TBitmap& out, const LoadOptions& options) {
  const auto check = [stream, &options](int result) {
    if (result == 0) return;
    if (stream && stream->error) {
      try {
        std::rethrow_exception(stream->error);
      } catch (const EFileError& e) {
        Fail(e.what());
      }
    }
    FailDecode(result, options);
  };
  check(spng_set_image_limits(ctx, SideLimit(options), SideLimit(options)));
  check(spng_set_chunk_limits(ctx, kChunkLimit, kChunkLimit));
  spng_ihdr ihdr{};
  check(spng_get_ihdr(ctx, &ihdr));
  const int width = static_cast<int>(ihdr.width);
  const int height = static_cast<int>(ihdr.height);
  if (std::uint64_t{TBitmap::StrideFor(width)} * ihdr.height > options.maxDecodedBytes) {
    Fail("The picture is too large: " + std::to_string(width) + " x " + std::to_string(height) + " pixels.");
  }
  const TPngFormat format{ihdr.color_type, ihdr.bit_depth, ihdr.interlace_method != 0};

  TBitmap bitmap;
  bitmap.Allocate(width, height, TPixelFormat::pf24bit);
  check(spng_decode_image(ctx, nullptr, 0, SPNG_FMT_RGB8, SPNG_DECODE_PROGRESSIVE));
  const std::size_t rowBytes = 3 * static_cast<std::size_t>(width);
  int result = 0;
  do {
    spng_row_info row{};
    result = spng_get_row_info(ctx, &row);
    if (result != 0) break;
    if (row.row_num >= ihdr.height) Fail("The PNG file is damaged: a row lies outside the picture.");
    result = spng_decode_row(ctx, bitmap.ScanLine(static_cast<int>(row.row_num)), rowBytes);
  } while (result == 0);
  if (result != SPNG_EOI) check(result);

  for (int y = 0; y < height; ++y) {
    std::uint8_t* p = bitmap.ScanLine(y);
    for (std::size_t i = 0; i < rowBytes; i += 3) std::swap(p[i], p[i + 2]);
    std::memset(p + rowBytes, 0, bitmap.Stride() - rowBytes);
  }
  out = std::move(bitmap);
  return format;
}

// Runs a load, which builds its picture aside, so that a failure leaves `out` as it was;
// every failure comes out as EBitmapError.
template <typename Load>
TPngFormat Guarded(Load load) {
  try {
    return load();
  } catch (const std::bad_alloc&) {
    Fail("There is not enough memory to load the picture.");
  } catch (const EFileError& e) {
    Fail(e.what());
  }
}

SpngContext NewDecoder() {
  SpngContext ctx(spng_ctx_new(0));
  if (!ctx) throw std::bad_alloc();
  return ctx;
}

}  // namespace

const char* PngColourTypeName(int colourType) noexcept {
  switch (colourType) {
    case SPNG_COLOR_TYPE_GRAYSCALE: return "greyscale";
    case SPNG_COLOR_TYPE_TRUECOLOR: return "truecolour";
    case SPNG_COLOR_TYPE_INDEXED: return "indexed-colour";
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA: return "greyscale with alpha";
    case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA: return "truecolour with alpha";
  }
  return "unknown";
}

bool HasPngSignature(const std::uint8_t* data, std::size_t size) noexcept {
  return size >= kPngSignatureSize && std::memcmp(data, kSignature, kPngSignatureSize) == 0;
}

TPngFormat LoadPngFromMemory(const std::uint8_t* data, std::size_t size, TBitmap& out, const LoadOptions& options) {
  return Guarded([&] {
    if (!HasPngSignature(data, size)) Fail("The file is not a PNG file.");
    SpngContext ctx = NewDecoder();
    if (const int r = spng_set_png_buffer(ctx.get(), data, size); r != 0) FailDecode(r, options);
    return Decode(ctx.get(), nullptr, out, options);
  });
}

TPngFormat LoadPngFromDescriptor(int fd, const std::string& path, std::string_view consumed, TBitmap& out,
                                 const LoadOptions& options) {
  return Guarded([&] {
    // The signature is checked here, so that a short or foreign file gets the same
    // answer as from memory.
    std::string prefix(consumed);
    if (prefix.size() < kPngSignatureSize) {
      const std::size_t have = prefix.size();
      prefix.resize(kPngSignatureSize);
      prefix.resize(have + ReadUpTo(fd, prefix.data() + have, kPngSignatureSize - have, path));
    }
    if (!HasPngSignature(reinterpret_cast<const std::uint8_t*>(prefix.data()), prefix.size())) {
      Fail("The file is not a PNG file.");
    }
    Stream stream{fd, &path, prefix, nullptr};
    SpngContext ctx = NewDecoder();
    if (const int r = spng_set_png_stream(ctx.get(), ReadStream, &stream); r != 0) FailDecode(r, options);
    return Decode(ctx.get(), &stream, out, options);
  });
}

TPngFormat LoadPngFromFile(const std::string& path, TBitmap& out, const LoadOptions& options) {
  return Guarded([&] {
    struct stat st {};
    const FileDescriptor fd = OpenForReading(path, options.streams, st);
    return LoadPngFromDescriptor(fd.Get(), path, {}, out, options);
  });
}

}  // namespace velkast
