/*
 * Opens a picture file once, decides its format from its first bytes and hands the open descriptor
 * to the matching reader. The result carries a duplicate of that descriptor and the status taken
 * at opening, from which a later call can tell whether the file has changed. Small helpers map a
 * kind to its name and a PNG header to a pixel-format class.
 */
#include "platform/picture/AnyPicture.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <utility>

#include "platform/bitmap/BmpReader.h"
#include "platform/file/File.h"

namespace velkast {

const char* PictureKindName(TPictureKind kind) noexcept {
  switch (kind) {
    case TPictureKind::Bmp: return "BMP";
    case TPictureKind::Png: return "PNG";
    case TPictureKind::Jpeg: return "JPEG";
  }
  return "BMP";
}

std::optional<TPictureKind> PictureKindOf(const std::uint8_t* start, std::size_t size) noexcept {
  // The three signatures begin with different bytes, so the order of the tests does not affect the
  // answer. The size is tested before start[0] is read, so an empty file needs no readable byte.
  if (HasPngSignature(start, size)) return TPictureKind::Png;
  if (HasJpegSignature(start, size)) return TPictureKind::Jpeg;
  // "BM", or as much of it as a file shorter than that holds.
  if (size == 0 || (start[0] == 'B' && (size == 1 || start[1] == 'M'))) return TPictureKind::Bmp;
  return std::nullopt;
}

// The class follows the bits per pixel: grey with alpha at 8 bits is 2 x 8 = 16, while truecolour
// at 16 bits is 3 x 16 = 48, which has no class here and becomes custom. A depth of 2 becomes
// custom too.
TPixelFormat PngFormatClass(const TPngFormat& format) noexcept {
  constexpr int kGrey = 0, kTruecolour = 2, kIndexed = 3, kGreyAlpha = 4, kTruecolourAlpha = 6;
  const int depth = format.bitDepth;
  switch (format.colourType) {
    case kGrey:
    case kIndexed:
      if (depth == 1) return TPixelFormat::pf1bit;
      if (depth == 4) return TPixelFormat::pf4bit;
      if (depth == 8) return TPixelFormat::pf8bit;
      if (depth == 16 && format.colourType == kGrey) return TPixelFormat::pf16bit;
      return TPixelFormat::pfCustom;
    case kGreyAlpha: return depth == 8 ? TPixelFormat::pf16bit : TPixelFormat::pfCustom;
    case kTruecolour: return depth == 8 ? TPixelFormat::pf24bit : TPixelFormat::pfCustom;
    case kTruecolourAlpha: return depth == 8 ? TPixelFormat::pf32bit : TPixelFormat::pfCustom;
    default: return TPixelFormat::pfCustom;
  }
}

bool TPictureInfo::Unchanged() const {
  struct stat now {};
  // Asks the open file, not its path. The status-change time is compared as well because a program
  // can rewrite a file and then put its old modification time back. A descriptor that is not
  // valid, or cannot be queried, counts as changed.
  if (!file.Valid() || ::fstat(file.Get(), &now) != 0) return false;
  const auto same = [](const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
  return now.st_size == opened.st_size && same(now.st_mtim, opened.st_mtim) && same(now.st_ctim, opened.st_ctim);
}

TPictureInfo LoadPictureFile(const std::string& path, TBitmap& bitmap, const LoadOptions& options,
                             const std::function<void(TPictureKind)>& accept) {
  struct stat st {};
  FileDescriptor fd = OpenForReading(path, options.streams, st);
  // Looked at without taking them from the file, so that the reader reads it whole; a
  // device, which cannot be looked into, is left to the BMP reader.
  std::uint8_t start[kPictureKindBytes];
  const std::optional<std::size_t> have = PeekStart(fd.Get(), start, sizeof start);
  const std::optional<TPictureKind> kind = have ? PictureKindOf(start, *have) : TPictureKind::Bmp;
  if (!kind) throw EBitmapError(kNotAPicture);
  if (accept) accept(*kind);
  TPictureInfo info;
  info.kind = *kind;
  // Duplicated before the switch because the BMP branch moves fd away. The two descriptors share
  // one file offset, so this one ends up wherever loading left it.
  info.file = FileDescriptor(::fcntl(fd.Get(), F_DUPFD_CLOEXEC, 0));
  info.opened = st;  // OpenForReading's fstat of this descriptor
  switch (*kind) {
    case TPictureKind::Bmp: {
      BmpReader reader(std::move(fd), path, options);
      LoadBmp(reader, bitmap, options);
      info.formatClass = bitmap.PixelFormat();
      break;
    }
    case TPictureKind::Png:
      info.png = LoadPngFromDescriptor(fd.Get(), path, {}, bitmap, options);
      info.formatClass = PngFormatClass(*info.png);
      break;
    case TPictureKind::Jpeg:
      info.jpeg = LoadJpegFromDescriptor(fd.Get(), path, bitmap, options);
      info.formatClass = TPixelFormat::pf24bit;
      break;
  }
  return info;
}

}  // namespace velkast
