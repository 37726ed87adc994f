#include <sys/uio.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <span>

#include "platform/bitmap/TBitmap.h"
#include "platform/file/SafeFile.h"

namespace velkast {
namespace {

constexpr std::size_t kHeadersSize = 54;

void Put16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::uint8_t* p, std::uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

// The 14-byte file header and the 40-byte information header of an uncompressed 24-bit
// bottom-up file; returns the size of the whole file.
std::uint64_t WriteHeaders(const TBitmap& bitmap, std::uint8_t* h) {
  if (bitmap.Empty()) throw EBitmapError("Cannot save an empty bitmap.");
  const std::uint64_t image = std::uint64_t{bitmap.Stride()} * static_cast<std::uint64_t>(bitmap.Height());
  const std::uint64_t file = kHeadersSize + image;
  if (file > 0xFFFFFFFFu) throw EBitmapError("The picture is too large to save as a bitmap file.");
  std::memset(h, 0, kHeadersSize);
  h[0] = 'B';
  h[1] = 'M';
  Put32(h + 2, static_cast<std::uint32_t>(file));
  Put32(h + 10, kHeadersSize);
  Put32(h + 14, 40);
  Put32(h + 18, static_cast<std::uint32_t>(bitmap.Width()));
  Put32(h + 22, static_cast<std::uint32_t>(bitmap.Height()));
  Put16(h + 26, 1);   // planes
  Put16(h + 28, 24);  // bits per pixel; compression 0
  Put32(h + 34, static_cast<std::uint32_t>(image));
  Put32(h + 38, 2835);  // 72 dots per inch
  Put32(h + 42, 2835);
  return file;
}

// Copies the rows bottom-up into `out`, each padded with zeros whatever its padding holds.
void WriteRows(const TBitmap& bitmap, std::uint8_t* out) {
  const std::size_t stride = bitmap.Stride();
  const std::size_t bytes = 3 * static_cast<std::size_t>(bitmap.Width());
  for (int y = bitmap.Height() - 1; y >= 0; --y, out += stride) {
    std::memcpy(out, bitmap.ScanLine(y), bytes);
    std::memset(out + bytes, 0, stride - bytes);
  }
}

}  // namespace

std::vector<std::uint8_t> TBitmap::SaveToMemory() const {
  std::uint8_t headers[kHeadersSize];
  const std::uint64_t size = WriteHeaders(*this, headers);
  std::vector<std::uint8_t> out;
  try {
    out.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    FailNoMemory("save");
  }
  std::memcpy(out.data(), headers, kHeadersSize);
  WriteRows(*this, out.data() + kHeadersSize);
  return out;
}

// The rows go out straight from the picture, bottom row first, many rows to a write, each
// followed by zero padding whatever its own padding holds. Nothing is allocated, so a
// file written in place cannot be left with only its headers new for want of memory.
void TBitmap::SaveTo(SafeFileWriter& writer) const {
  std::uint8_t headers[kHeadersSize];
  WriteHeaders(*this, headers);
  static constexpr std::uint8_t kPadding[3] = {};
  const std::size_t bytes = 3 * static_cast<std::size_t>(width_);
  const std::size_t pad = stride_ - bytes;
  std::array<iovec, 1024> buffers{};  // IOV_MAX on Linux
  std::size_t n = 0;
  buffers[n++] = {headers, kHeadersSize};
  for (int y = height_ - 1; y >= 0; --y) {
    buffers[n++] = {const_cast<std::uint8_t*>(ScanLine(y)), bytes};
    if (pad) buffers[n++] = {const_cast<std::uint8_t*>(kPadding), pad};
    if (n + 2 > buffers.size() || y == 0) {
      writer.Write(std::span<iovec>(buffers.data(), n));
      n = 0;
    }
  }
}

// Errors of the file writer come out as EBitmapError with the writer's message.
void TBitmap::SaveToFile(const std::string& path) const {
  std::uint8_t headers[kHeadersSize];
  const std::uint64_t size = WriteHeaders(*this, headers);
  try {
    SafeFileWriter writer(path, size);
    SaveTo(writer);
    writer.Commit();
  } catch (const EFileError& error) {
    throw EBitmapError(error.what());
  } catch (const std::bad_alloc&) {
    FailNoMemory("save");
  }
}

}  // namespace velkast
