#include "cli/Picture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "cli/Io.h"
#include "cli/Json.h"
#include "codec/Carrier.h"
#include "platform/bitmap/BmpWriter.h"
#include "platform/file/File.h"
#include "platform/jpeg/Jpeg.h"
#include "platform/picture/AnyPicture.h"

namespace velkast::cli {

TBitmap NewBand(int W, int rows, int bandRows, int least) {
  const std::size_t byBytes = (std::size_t{8} << 20) / TBitmap::StrideFor(W);
  const int height = std::clamp(bandRows > 0 ? bandRows : static_cast<int>(std::min<std::size_t>(byBytes, rows)),
                                std::max(1, std::min(least, rows)), std::max(rows, 1));
  TBitmap band;
  OrNoMemory("read", [&] { band.Allocate(W, height, TPixelFormat::pf24bit); });
  return band;
}

void ReportLoadError(const std::string& path, const LoadError& error, bool json) {
  ReportError(path + ": " + error.message);
  if (!json) return;
  std::string line = "{\"file\":" + JsonString(path) + ",\"error\":" + JsonString(error.message);
  if (error.sized) line += ",\"width\":" + std::to_string(error.width) + ",\"height\":" + std::to_string(error.height);
  WriteStdout(line + "}\n");
}

PictureFile::PictureFile(const std::string& path, bool streams) {
  // Only the headers' own bytes are read before the pixels: a few rows are all some
  // commands read of a large file.
  const LoadOptions options{.headerPrefix = 0, .streams = streams};
  struct stat st {};
  FileDescriptor fd = OpenForReading(path, streams, st);
  // The first bytes are looked at without taking them from the file, so that either
  // reader reads it whole; a device, which cannot be looked into, is left to the BMP one.
  std::uint8_t start[kPictureKindBytes];
  const std::optional<std::size_t> have = PeekStart(fd.Get(), start, sizeof start);
  const std::optional<TPictureKind> kind = have ? PictureKindOf(start, *have) : TPictureKind::Bmp;
  if (!kind) throw EBitmapError(kNotAPicture);
  if (*kind == TPictureKind::Png) {
    pngFile_ = std::move(fd);
    pngReader_ = std::make_unique<PngRowReader>(pngFile_.Get(), path, std::string_view(), options);
    png_ = pngReader_->Format();
    width_ = pngReader_->Width();
    height_ = pngReader_->Height();
    format_ = TPixelFormat::pf24bit;
    return;
  }
  if (*kind == TPictureKind::Jpeg) {
    // A JPEG picture is decoded whole: it gives no rows on their own.
    TBitmap whole;
    jpeg_ = LoadJpegFromDescriptor(fd.Get(), path, whole, options);
    width_ = whole.Width();
    height_ = whole.Height();
    format_ = TPixelFormat::pf24bit;
    whole_ = std::move(whole);
    return;
  }
  reader_ = std::make_unique<BmpReader>(std::move(fd), path, options);
  if (reader_->Empty()) return;
  width_ = reader_->Header().width;
  height_ = reader_->Header().height;
  format_ = reader_->Header().format;
}

void PictureFile::Check() {
  if (!reader_) return;
  if (reader_->RandomAccess()) {
    reader_->CheckLength();
  } else {
    whole_ = reader_->Decode();
  }
}

const TBitmap& PictureFile::Top(int rows) {
  if (whole_) return *whole_;
  rows = std::clamp(rows, 0, height_);
  if (rows <= top_.Height()) return top_;
  if (pngReader_) {
    // The rows decoded before are kept; decoding goes on from there.
    TBitmap grown;
    OrNoMemory("load", [&] { grown.Allocate(width_, rows, TPixelFormat::pf24bit); });
    for (int y = 0; y < top_.Height(); ++y) std::memcpy(grown.ScanLine(y), top_.ScanLine(y), top_.Stride());
    pngReader_->ReadRows(grown, top_.Height(), rows - top_.Height());
    top_ = std::move(grown);
    return top_;
  }
  if (!reader_->RandomAccess() || reader_->Header().Rle()) {
    whole_ = reader_->Decode();
    return *whole_;
  }
  // The rows read before are kept; only those below them are read.
  const int first = std::min(std::max(1, top_.Height()), rows);
  TBitmap grown = reader_->DecodeRows(first, rows - first);
  for (int y = 1; y < top_.Height(); ++y) std::memcpy(grown.ScanLine(y), top_.ScanLine(y), top_.Stride());
  top_ = std::move(grown);
  return top_;
}

TBitmap PictureFile::TakeWhole() {
  if (pngReader_ && !whole_) {
    Top(height_);
    return std::move(top_);
  }
  if (!whole_) return reader_->Decode();
  TBitmap whole = std::move(*whole_);
  whole_.reset();
  return whole;
}

PictureFile::Bands PictureFile::BandOrder() const noexcept {
  if (pngReader_) return Bands::TopFirst;
  if (!reader_ || reader_->Empty() || !reader_->RandomAccess()) return Bands::None;
  return reader_->Header().Rle() ? Bands::BottomFirst : Bands::AnyOrder;
}

void PictureFile::ReadBands(int first, int end, TBitmap& band, bool bottomFirst,
                            const std::function<void(int top, int count)>& visit) {
  const Bands order = BandOrder();
  if (order == Bands::None || (order != Bands::AnyOrder && (first != 0 || end != height_)) || band.Empty()) {
    throw std::logic_error("bands asked for that this picture cannot give");
  }
  if (order == Bands::BottomFirst) {
    reader_->DecodeRunLengthBands(band, visit);
    return;
  }
  const int rows = band.Height();
  const int bands = (end - first + rows - 1) / rows;
  bottomFirst = bottomFirst && order == Bands::AnyOrder;
  for (int n = 0; n < bands; ++n) {
    const int top = first + (bottomFirst ? bands - 1 - n : n) * rows;
    const int count = std::min(rows, end - top);
    if (pngReader_) {
      pngReader_->ReadRows(band, 0, count);
    } else {
      reader_->ReadRows(top, count, band);
    }
    visit(top, count);
  }
}

int PictureFile::WriterLayoutDescriptor() const {
  if (!writerLayout_) writerLayout_ = FindWriterLayout();
  return *writerLayout_;
}

int PictureFile::FindWriterLayout() const {
  if (BandOrder() != Bands::AnyOrder || format_ != TPixelFormat::pf24bit) return -1;
  const int fd = reader_->Descriptor();
  return LaidOutAsWritten(fd, width_, height_) ? fd : -1;
}

std::optional<LoadError> TryOpen(const std::string& path, std::optional<PictureFile>& picture, bool streams,
                                 bool anySize) {
  picture.reset();
  try {
    picture.emplace(path, streams);
  } catch (const std::exception& e) {
    picture.reset();
    return LoadError{Reason(e)};
  }
  const int W = picture->Width();
  const int H = picture->Height();
  try {
    picture->Check();
  } catch (const std::exception& e) {
    picture.reset();
    return LoadError{Reason(e), true, W, H};
  }
  if (anySize || IsCarrierSize(W, H)) return std::nullopt;
  picture.reset();
  return LoadError{std::to_string(W) + " x " + std::to_string(H) + " pixels is too small to carry a message (at least " +
                       std::to_string(MinCarrierWidth) + " x " + std::to_string(MinCarrierHeight) + ")",
                   true, W, H};
}

PictureFile OpenPicture(const std::string& path) {
  std::optional<PictureFile> picture;
  if (const auto error = TryOpen(path, picture)) Fail(kExitUsage, path, error->message);
  return std::move(*picture);
}

}  // namespace velkast::cli
