#include <algorithm>
#include <cstring>
#include <new>

#include "platform/bitmap/TBitmap.h"
#include "platform/file/SafeFile.h"

namespace velkast {
namespace {

constexpr std::size_t kHeadersSize = 54;
constexpr std::size_t kChunkBytes = std::size_t{1} << 20;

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

// Copies picture rows [first, first + count) bottom-up into `out`, each with zero padding.
void WriteRows(const TBitmap& bitmap, int first, int count, std::uint8_t* out) {
  const std::size_t stride = bitmap.Stride();
  const std::size_t bytes = 3 * static_cast<std::size_t>(bitmap.Width());
  for (int k = 0; k < count; ++k) {
    std::uint8_t* d = out + static_cast<std::size_t>(k) * stride;
    std::memcpy(d, bitmap.ScanLine(bitmap.Height() - 1 - (first + k)), bytes);
    std::memset(d + bytes, 0, stride - bytes);
  }
}

[[noreturn]] void FailNoMemory() { throw EBitmapError("There is not enough memory to save the picture."); }

}  // namespace

std::vector<std::uint8_t> TBitmap::SaveToMemory() const {
  std::uint8_t headers[kHeadersSize];
  const std::uint64_t size = WriteHeaders(*this, headers);
  std::vector<std::uint8_t> out;
  try {
    out.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    FailNoMemory();
  }
  std::memcpy(out.data(), headers, kHeadersSize);
  WriteRows(*this, 0, height_, out.data() + kHeadersSize);
  return out;
}

// The buffer is made before the first byte goes out: a file written in place is not left
// with only its headers new.
void TBitmap::SaveTo(SafeFileWriter& writer) const {
  std::uint8_t headers[kHeadersSize];
  WriteHeaders(*this, headers);
  const int rowsPerChunk = static_cast<int>(std::max<std::size_t>(1, kChunkBytes / stride_));
  const std::size_t chunkRows = static_cast<std::size_t>(std::min(rowsPerChunk, height_));
  PixelBuffer chunk;
  try {
    chunk = NewPixels(chunkRows * stride_);
  } catch (const std::bad_alloc&) {
    FailNoMemory();
  }
  writer.Write(headers, kHeadersSize);
  for (int first = 0; first < height_; first += rowsPerChunk) {
    const int count = std::min(rowsPerChunk, height_ - first);
    WriteRows(*this, first, count, chunk.get());
    writer.Write(chunk.get(), static_cast<std::size_t>(count) * stride_);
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
    FailNoMemory();
  }
}

}  // namespace velkast
