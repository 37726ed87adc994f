#include "platform/bitmap/BmpWriter.h"

#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <new>
#include <span>

#include "platform/bitmap/TBitmap.h"
#include "platform/file/SafeFile.h"

namespace velkast {
namespace {

void Put16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::uint8_t* p, std::uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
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

std::uint64_t BmpFileSize(int width, int height) {
  if (width <= 0 || height <= 0) throw EBitmapError("cannot save an empty bitmap");
  const std::uint64_t file =
      kBmpHeadersSize + std::uint64_t{TBitmap::StrideFor(width)} * static_cast<std::uint64_t>(height);
  if (file > 0xFFFFFFFFu) throw EBitmapError("the picture is too large to save as a bitmap file");
  return file;
}

std::uint64_t BmpHeaders(int width, int height, std::uint8_t* h) {
  const std::uint64_t file = BmpFileSize(width, height);
  const std::uint64_t image = file - kBmpHeadersSize;
  std::memset(h, 0, kBmpHeadersSize);
  h[0] = 'B';
  h[1] = 'M';
  Put32(h + 2, static_cast<std::uint32_t>(file));
  Put32(h + 10, kBmpHeadersSize);
  Put32(h + 14, 40);
  Put32(h + 18, static_cast<std::uint32_t>(width));
  Put32(h + 22, static_cast<std::uint32_t>(height));
  Put16(h + 26, 1);   // planes
  Put16(h + 28, 24);  // bits per pixel; compression 0
  Put32(h + 34, static_cast<std::uint32_t>(image));
  Put32(h + 38, 2835);  // 72 dots per inch
  Put32(h + 42, 2835);
  return file;
}

BmpBandWriter::BmpBandWriter(SafeFileWriter& writer, int width, int height, bool overCopy)
    : writer_(writer),
      width_(width),
      height_(height),
      stride_(TBitmap::StrideFor(width)),
      // Over a copy the file position stays at its start: every band goes to its offset.
      next_(overCopy ? UINT64_MAX : kBmpHeadersSize) {
  std::uint8_t headers[kBmpHeadersSize];
  BmpHeaders(width, height, headers);
  if (!overCopy) writer_.Write(headers, kBmpHeadersSize);
}

// The rows go out straight from the band, bottom row first, many rows to a write, each
// followed by zero padding whatever its own padding holds.
void BmpBandWriter::WriteRows(const TBitmap& band, int first, int count, int bandRow) {
  static constexpr std::uint8_t kPadding[3] = {};
  const std::size_t bytes = 3 * static_cast<std::size_t>(width_);
  const std::size_t pad = stride_ - bytes;
  std::array<iovec, kMaxBuffersPerCall> buffers{};
  std::size_t n = 0;
  // File offset of the band's lowest row, which the file holds first.
  std::uint64_t at = kBmpHeadersSize + stride_ * static_cast<std::uint64_t>(height_ - first - count);
  const auto flush = [&] {
    std::span<iovec> out(buffers.data(), n);
    const std::uint64_t size = stride_ * static_cast<std::uint64_t>(pad ? n / 2 : n);
    if (at == next_) {
      writer_.Write(out);
      next_ += size;
    } else {
      writer_.WriteAt(at, out);
    }
    at += size;
    n = 0;
  };
  for (int y = count - 1; y >= 0; --y) {
    buffers[n++] = {const_cast<std::uint8_t*>(band.ScanLine(bandRow + y)), bytes};
    if (pad) buffers[n++] = {const_cast<std::uint8_t*>(kPadding), pad};
    if (n + 2 > buffers.size() || y == 0) flush();
  }
}

bool LaidOutAsWritten(int fd, int width, int height) {
  std::uint8_t expected[kBmpHeadersSize];
  const std::uint64_t size = BmpHeaders(width, height, expected);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) != size) {
    return false;
  }
  std::uint8_t headers[kBmpHeadersSize];
  if (::pread(fd, headers, sizeof headers, 0) != static_cast<ssize_t>(sizeof headers) ||
      std::memcmp(headers, expected, sizeof headers) != 0) {
    return false;
  }
  // The writer pads with zeros; a row padded otherwise would come out changed.
  const std::size_t stride = TBitmap::StrideFor(width);
  const std::size_t pad = stride - 3 * static_cast<std::size_t>(width);
  for (int row = 0; pad > 0 && row < height; ++row) {
    std::uint8_t bytes[3] = {};
    const off_t at = static_cast<off_t>(kBmpHeadersSize + stride * static_cast<std::size_t>(row + 1) - pad);
    if (::pread(fd, bytes, pad, at) != static_cast<ssize_t>(pad) || bytes[0] != 0 || bytes[1] != 0 || bytes[2] != 0) {
      return false;
    }
  }
  return true;
}

bool StartOverCopy(SafeFileWriter& writer, int source, int width, int height) {
  return writer.Seekable() && LaidOutAsWritten(source, width, height) &&
         writer.StartAsCopyOf(source, BmpFileSize(width, height)) != SafeFileWriter::CopyWay::None;
}

std::vector<std::uint8_t> SaveBmpMemory(const TBitmap& bitmap) {
  std::uint8_t headers[kBmpHeadersSize];
  const std::uint64_t size = BmpHeaders(bitmap.Width(), bitmap.Height(), headers);
  std::vector<std::uint8_t> out;
  try {
    out.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    FailNoMemory("save");
  }
  std::memcpy(out.data(), headers, kBmpHeadersSize);
  WriteRows(bitmap, out.data() + kBmpHeadersSize);
  return out;
}

void SaveBmp(const TBitmap& bitmap, SafeFileWriter& writer) {
  BmpBandWriter(writer, bitmap.Width(), bitmap.Height()).WriteRows(bitmap, 0, bitmap.Height());
}

// Errors of the file writer come out as they are.
void SaveBmpFile(const TBitmap& bitmap, const std::string& path, SaveTargets targets) {
  SaveBmpOverFile(bitmap, path, targets, -1, 0, bitmap.Height());
}

void SaveBmpOverFile(const TBitmap& bitmap, const std::string& path, SaveTargets targets, int source, int first,
                     int end) {
  const int W = bitmap.Width();
  const int H = bitmap.Height();
  const std::uint64_t size = BmpFileSize(W, H);
  OrNoMemory("save", [&] {
    SafeFileWriter writer(path, size, targets);
    const bool overCopy = source >= 0 && StartOverCopy(writer, source, W, H);
    BmpBandWriter out(writer, W, H, overCopy);
    if (overCopy) {
      first = std::clamp(first, 0, H);
      out.WriteRows(bitmap, first, std::clamp(end, first, H) - first, first);
    } else {
      out.WriteRows(bitmap, 0, H);
    }
    writer.Commit();
  });
}

}  // namespace velkast
