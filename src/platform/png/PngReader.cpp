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
    case SPNG_ESIGNATURE: Fail("the file is not a PNG file");
    case SPNG_IO_EOF:
    case SPNG_EOF:
    case SPNG_EIDAT_TOO_SHORT: Fail("the PNG file is truncated");
    case SPNG_EUSER_WIDTH:
      Fail("the picture is too large: it is more than " + side + " pixels wide");
    case SPNG_EUSER_HEIGHT:
      Fail("the picture is too large: it is more than " + side + " pixels high");
    case SPNG_EMEM: FailNoMemory("load");
    default: Fail(std::string("the PNG file is damaged: ") + spng_strerror(error));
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

SpngContext NewDecoder() {
  SpngContext ctx(spng_ctx_new(0));
  if (!ctx) throw std::bad_alloc();
  return ctx;
}

// libspng gives red, green, blue; the bitmap holds blue, green, red, padded with zeros.
void ToBitmapOrder(std::uint8_t* p, std::size_t rowBytes, std::size_t stride) {
  for (std::size_t i = 0; i < rowBytes; i += 3) std::swap(p[i], p[i + 2]);
  std::memset(p + rowBytes, 0, stride - rowBytes);
}

}  // namespace

struct PngRowReader::State {
  SpngContext ctx = NewDecoder();
  std::string consumed;  // the stream's first bytes, already read from it
  Stream stream;
  LoadOptions options;
  spng_ihdr ihdr{};
  TPngFormat format;
  int next = 0;   // the next row to decode
  TBitmap whole;  // an interlaced picture, decoded at once

  void Check(int result) const {
    if (result == 0) return;
    if (stream.error) std::rethrow_exception(stream.error);
    FailDecode(result, options);
  }

  void Start() {
    Check(spng_set_image_limits(ctx.get(), SideLimit(options), SideLimit(options)));
    Check(spng_set_chunk_limits(ctx.get(), kChunkLimit, kChunkLimit));
    Check(spng_get_ihdr(ctx.get(), &ihdr));
    if (std::uint64_t{TBitmap::StrideFor(static_cast<int>(ihdr.width))} * ihdr.height > options.maxDecodedBytes) {
      Fail("the picture is too large: " + std::to_string(ihdr.width) + " x " + std::to_string(ihdr.height) +
           " pixels");
    }
    format = {ihdr.color_type, ihdr.bit_depth, ihdr.interlace_method != 0};
    Check(spng_decode_image(ctx.get(), nullptr, 0, SPNG_FMT_RGB8, SPNG_DECODE_PROGRESSIVE));
  }

  // Decodes the next row into `row`; its number must be the next one.
  void DecodeRow(std::uint8_t* row, std::size_t rowBytes, int number) {
    spng_row_info info{};
    int result = spng_get_row_info(ctx.get(), &info);
    if (result == 0 && info.row_num >= ihdr.height) Fail("the PNG file is damaged: a row lies outside the picture");
    if (result == 0 && static_cast<int>(info.row_num) != number) Fail("the PNG file is damaged: its rows are out of order");
    if (result == 0) result = spng_decode_row(ctx.get(), row, rowBytes);
    // The last row ends the image.
    if (result != 0 && !(result == SPNG_EOI && number == static_cast<int>(ihdr.height) - 1)) Check(result);
  }

  // Every pass of an interlaced picture, into `whole`.
  void DecodeInterlaced() {
    TBitmap bitmap;
    bitmap.Allocate(static_cast<int>(ihdr.width), static_cast<int>(ihdr.height), TPixelFormat::pf24bit);
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(ihdr.width);
    int result = 0;
    do {
      spng_row_info row{};
      result = spng_get_row_info(ctx.get(), &row);
      if (result != 0) break;
      if (row.row_num >= ihdr.height) Fail("the PNG file is damaged: a row lies outside the picture");
      result = spng_decode_row(ctx.get(), bitmap.ScanLine(static_cast<int>(row.row_num)), rowBytes);
    } while (result == 0);
    if (result != SPNG_EOI) Check(result);
    for (int y = 0; y < bitmap.Height(); ++y) ToBitmapOrder(bitmap.ScanLine(y), rowBytes, bitmap.Stride());
    whole = std::move(bitmap);
  }
};

PngRowReader::PngRowReader(int fd, const std::string& path, std::string_view consumed, const LoadOptions& options) {
  OrNoMemory("load", [&] {
    auto state = std::make_unique<State>();
    // The signature is checked here, so that a short or foreign file gets the same
    // answer as from memory.
    state->consumed = consumed;
    std::string& prefix = state->consumed;
    if (prefix.size() < kPngSignatureSize) {
      const std::size_t have = prefix.size();
      prefix.resize(kPngSignatureSize);
      prefix.resize(have + ReadUpTo(fd, prefix.data() + have, kPngSignatureSize - have, path));
    }
    if (!HasPngSignature(reinterpret_cast<const std::uint8_t*>(prefix.data()), prefix.size())) {
      Fail("the file is not a PNG file");
    }
    state->stream = Stream{fd, &path_, prefix, nullptr};
    state->options = options;
    path_ = path;
    if (const int r = spng_set_png_stream(state->ctx.get(), ReadStream, &state->stream); r != 0) FailDecode(r, options);
    state->Start();
    state_ = std::move(state);
    return 0;
  });
}

PngRowReader::PngRowReader(const std::uint8_t* data, std::size_t size, const LoadOptions& options) {
  OrNoMemory("load", [&] {
    if (!HasPngSignature(data, size)) Fail("the file is not a PNG file");
    auto state = std::make_unique<State>();
    state->options = options;
    if (const int r = spng_set_png_buffer(state->ctx.get(), data, size); r != 0) FailDecode(r, options);
    state->Start();
    state_ = std::move(state);
    return 0;
  });
}

PngRowReader::~PngRowReader() = default;

int PngRowReader::Width() const noexcept { return static_cast<int>(state_->ihdr.width); }
int PngRowReader::Height() const noexcept { return static_cast<int>(state_->ihdr.height); }
const TPngFormat& PngRowReader::Format() const noexcept { return state_->format; }

void PngRowReader::ReadRows(TBitmap& out, int outRow, int count) {
  State& s = *state_;
  if (count < 0 || count > Height() - s.next || outRow < 0 || count > out.Height() - outRow || out.Width() < Width()) {
    throw std::logic_error("PNG rows asked for out of order or outside the bitmap");
  }
  OrNoMemory("load", [&] {
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(Width());
    if (s.format.interlaced) {
      if (s.whole.Empty()) s.DecodeInterlaced();
      for (int k = 0; k < count; ++k) std::memcpy(out.ScanLine(outRow + k), s.whole.ScanLine(s.next + k), out.Stride());
    } else {
      for (int k = 0; k < count; ++k) {
        std::uint8_t* row = out.ScanLine(outRow + k);
        s.DecodeRow(row, rowBytes, s.next + k);
        ToBitmapOrder(row, rowBytes, out.Stride());
      }
    }
    s.next += count;
    return 0;
  });
}

namespace {

// Every row of the picture into a new bitmap, which then replaces `out`.
TPngFormat LoadWhole(PngRowReader& reader, TBitmap& out) {
  return OrNoMemory("load", [&] {
    TBitmap bitmap;
    bitmap.Allocate(reader.Width(), reader.Height(), TPixelFormat::pf24bit);
    reader.ReadRows(bitmap, 0, reader.Height());
    out = std::move(bitmap);
    return reader.Format();
  });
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
  PngRowReader reader(data, size, options);
  return LoadWhole(reader, out);
}

TPngFormat LoadPngFromDescriptor(int fd, const std::string& path, std::string_view consumed, TBitmap& out,
                                 const LoadOptions& options) {
  PngRowReader reader(fd, path, consumed, options);
  return LoadWhole(reader, out);
}

TPngFormat LoadPngFromFile(const std::string& path, TBitmap& out, const LoadOptions& options) {
  return OrNoMemory("load", [&] {
    struct stat st {};
    const FileDescriptor fd = OpenForReading(path, options.streams, st);
    return LoadPngFromDescriptor(fd.Get(), path, {}, out, options);
  });
}

}  // namespace velkast
