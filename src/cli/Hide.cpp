#include "cli/Hide.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "codec/Carrier.h"
#include "platform/bitmap/BmpWriter.h"
#include "platform/bitmap/TBitmap.h"
#include "platform/png/Png.h"

namespace velkast::cli {
namespace {

using Bands = PictureFile::Bands;

// A band of about 8 MiB, or `bandRows` rows, within the `rows` to be read.
TBitmap NewBand(int W, int rows, int bandRows) {
  const std::size_t byBytes = (std::size_t{8} << 20) / TBitmap::StrideFor(W);
  const int height = std::clamp(bandRows > 0 ? bandRows : static_cast<int>(std::min<std::size_t>(byBytes, rows)), 1,
                                std::max(rows, 1));
  TBitmap band;
  OrNoMemory("read", [&] { band.Allocate(W, height, TPixelFormat::pf24bit); });
  return band;
}

// The encoder's own failures are the output's, told apart from the cover's.
template <typename Step>
void Encoding(Step step) {
  try {
    step();
  } catch (const EBitmapError& e) {
    throw EFileError(FileAction::Write, std::string(), EIO, e.Reason());
  }
}

// What every way does to the rows it holds: rows 0 to count - 1 of `rows` are the
// picture's rows top to top + count - 1.
void HideInRows(TBitmap& rows, int top, int count, int W, int H, const std::string& message) {
  WriteCarrierBand(rows, top, count, W, H, message);
}

void WriteWhole(PictureFile& cover, const std::string& message, bool png,
                const std::function<SafeFileWriter&()>& open) {
  // A 24-bit picture is its own working copy; another is decoded, then copied as 24-bit.
  TBitmap carrier = cover.TakeWhole();
  if (cover.Format() != TPixelFormat::pf24bit) {
    TBitmap copy;
    copy.AssignAs24Bit(carrier);
    carrier = std::move(copy);
  }
  HideInRows(carrier, 0, carrier.Height(), cover.Width(), cover.Height(), message);
  SafeFileWriter& writer = open();
  Encoding([&] {
    if (png) {
      PngRowWriter(carrier.Width(), carrier.Height(), [&writer](const std::uint8_t* bytes, std::size_t size) {
        writer.Write(bytes, size);
      }).WriteRows(carrier, carrier.Height());
    } else {
      SaveBmp(carrier, writer);
    }
  });
  writer.Commit();
}

// Rows [first, end) band by band into a BMP file whose other rows it holds already or
// are written too.
void WriteBmpBands(PictureFile& cover, const std::string& message, SafeFileWriter& writer, int first, int end,
                   bool overCopy, int bandRows) {
  const int W = cover.Width();
  const int H = cover.Height();
  BmpBandWriter out(writer, W, H, overCopy);
  TBitmap band = NewBand(W, end - first, bandRows);
  // Bottom band first where the cover allows, so that a file that takes them in no other
  // order is written in order.
  cover.ReadBands(first, end, band, true, [&](int top, int count) {
    HideInRows(band, top, count, W, H, message);
    out.WriteRows(band, top, count);
  });
  writer.Commit();
}

void WriteBmpClone(PictureFile& cover, const std::string& message, SafeFileWriter& writer, int bandRows) {
  const int W = cover.Width();
  const int H = cover.Height();
  const int fd = cover.WriterLayoutDescriptor();
  if (fd < 0 || writer.StartAsCopyOf(fd, BmpFileSize(W, H)) == SafeFileWriter::CopyWay::None) {
    WriteBmpBands(cover, message, writer, 0, H, false, bandRows);
    return;
  }
  // Row 0 is no carrier's; the copy holds it and every row below the payload's last change.
  WriteBmpBands(cover, message, writer, 1, CarrierRows(W, H, static_cast<std::int32_t>(message.size())), true,
                bandRows);
}

void WritePngBands(PictureFile& cover, const std::string& message, SafeFileWriter& writer, int bandRows) {
  const int W = cover.Width();
  const int H = cover.Height();
  std::optional<PngRowWriter> png;
  Encoding([&] { png.emplace(W, H, [&writer](const std::uint8_t* bytes, std::size_t size) { writer.Write(bytes, size); }); });
  TBitmap band = NewBand(W, H, bandRows);
  cover.ReadBands(0, H, band, false, [&](int top, int count) {
    HideInRows(band, top, count, W, H, message);
    Encoding([&] { png->WriteRows(band, count); });
  });
  writer.Commit();
}

}  // namespace

HideWay ChooseHideWay(const HideFacts& facts) {
  const HideWay whole = facts.png ? HideWay::WholePng : HideWay::WholeBmp;
  if (facts.bands == Bands::None || facts.intoCover) return whole;
  if (facts.toStdout) return facts.bands == Bands::AnyOrder ? HideWay::BmpBands : whole;
  if (facts.png) return facts.bands == Bands::BottomFirst ? whole : HideWay::PngBands;
  switch (facts.bands) {
    case Bands::AnyOrder: return facts.seekable() && facts.laidOut() ? HideWay::BmpClone : HideWay::BmpBands;
    case Bands::TopFirst: return facts.seekable() ? HideWay::BmpBands : whole;
    case Bands::BottomFirst: return HideWay::BmpBands;
    case Bands::None: break;
  }
  return whole;
}

std::uint64_t CarrierFileSize(bool png, int width, int height) {
  // A PNG file's size is known at its end only.
  return png ? PngRowWriter::SizeBound(width, height) : BmpFileSize(width, height);
}

void WriteHidden(HideWay way, PictureFile& cover, const std::string& message,
                 const std::function<SafeFileWriter&()>& writer, int bandRows) {
  switch (way) {
    case HideWay::WholeBmp: return WriteWhole(cover, message, false, writer);
    case HideWay::WholePng: return WriteWhole(cover, message, true, writer);
    case HideWay::BmpBands: return WriteBmpBands(cover, message, writer(), 0, cover.Height(), false, bandRows);
    case HideWay::BmpClone: return WriteBmpClone(cover, message, writer(), bandRows);
    case HideWay::PngBands: return WritePngBands(cover, message, writer(), bandRows);
  }
}

}  // namespace velkast::cli
