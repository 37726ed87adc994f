#include "cli/Hide.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include "codec/Carrier.h"
#include "platform/bitmap/BmpWriter.h"
#include "platform/bitmap/TBitmap.h"
#include "platform/png/Png.h"

namespace velkast::cli {
namespace {

using Bands = PictureFile::Bands;

// The encoder's own failures are the output's, told apart from the cover's.
template <typename Step>
void Encoding(Step step) {
  try {
    step();
  } catch (const EBitmapError& e) {
    throw EFileError(FileAction::Write, std::string(), EIO, e.Reason());
  }
}

// The carrier in rows that pass band by band. The carrier changes only the picture's top
// rows, and its rule looks at the cover's rows around them: the top NeighbourRows. Where a
// band holds all of them it is written into as it passes; otherwise they are gathered
// from the bands that bring them and written into once all are there. Every other row
// passes as it is. `emit(rows, top, count)` takes rows 0 to count - 1 of `rows` as the
// picture's rows top to top + count - 1: the top rows before the rest where the output
// takes them from the top (`topFirst`), after the rows of their last band otherwise.
class CarrierTop {
 public:
  using Emit = std::function<void(const TBitmap& rows, int top, int count)>;

  CarrierTop(int W, int H, const std::string& message, WriteRule rule, bool topFirst)
      : W_(W), H_(H), message_(message), rule_(rule), topFirst_(topFirst), rows_(NeighbourRows(W, H, message.size())) {}

  // How many rows from the top the carrier changes or looks at.
  int Rows() const noexcept { return rows_; }

  // Band rows 0 to count - 1 are the picture's rows top to top + count - 1.
  void Pass(TBitmap& band, int top, int count, const Emit& emit) {
    if (top >= rows_) return emit(band, top, count);
    if (top == 0 && count >= rows_) {
      WriteCarrier(band, W_, H_, message_, rule_);
      return emit(band, top, count);
    }
    if (gathered_.Empty()) OrNoMemory("read", [&] { gathered_.Allocate(W_, rows_, TPixelFormat::pf24bit); });
    const int mine = std::min(top + count, rows_) - top;
    for (int y = 0; y < mine; ++y) std::memcpy(gathered_.ScanLine(top + y), band.ScanLine(y), band.Stride());
    have_ += mine;
    const int below = count - mine;  // the band's rows below the top ones, moved up to row 0
    if (below > 0) std::memmove(band.ScanLine(0), band.ScanLine(mine), band.Stride() * static_cast<std::size_t>(below));
    const bool complete = have_ == rows_;
    if (complete) WriteCarrier(gathered_, W_, H_, message_, rule_);
    if (complete && topFirst_) emit(gathered_, 0, rows_);
    if (below > 0) emit(band, rows_, below);
    if (complete && !topFirst_) emit(gathered_, 0, rows_);
  }

 private:
  int W_;
  int H_;
  const std::string& message_;
  WriteRule rule_;
  bool topFirst_;
  int rows_;
  TBitmap gathered_;
  int have_ = 0;
};

void WriteWhole(PictureFile& cover, const std::string& message, WriteRule rule, bool png,
                const std::function<SafeFileWriter&()>& open) {
  // A 24-bit picture is its own working copy; another is decoded, then copied as 24-bit.
  TBitmap carrier = cover.TakeWhole();
  if (cover.Format() != TPixelFormat::pf24bit) {
    TBitmap copy;
    copy.AssignAs24Bit(carrier);
    carrier = std::move(copy);
  }
  WriteCarrier(carrier, cover.Width(), cover.Height(), message, rule);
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

// Rows [0, end) band by band into a BMP file whose other rows it holds already or are
// written too.
void WriteBmpBands(PictureFile& cover, const std::string& message, WriteRule rule, SafeFileWriter& writer, int end,
                   bool overCopy, int bandRows) {
  const int W = cover.Width();
  const int H = cover.Height();
  BmpBandWriter out(writer, W, H, overCopy);
  CarrierTop carrier(W, H, message, rule, false);
  TBitmap band = NewBand(W, end, bandRows);
  // Bottom band first where the cover allows, so that a file that takes them in no other
  // order is written in order.
  cover.ReadBands(0, end, band, true, [&](int top, int count) {
    carrier.Pass(band, top, count, [&](const TBitmap& rows, int first, int n) { out.WriteRows(rows, first, n); });
  });
  writer.Commit();
}

void WriteBmpClone(PictureFile& cover, const std::string& message, WriteRule rule, SafeFileWriter& writer,
                   int bandRows) {
  const int W = cover.Width();
  const int H = cover.Height();
  const int fd = cover.WriterLayoutDescriptor();
  if (fd < 0 || !StartOverCopy(writer, fd, W, H)) {
    WriteBmpBands(cover, message, rule, writer, H, false, bandRows);
    return;
  }
  // The copy holds every row below those the carrier changes or looks at.
  WriteBmpBands(cover, message, rule, writer, NeighbourRows(W, H, message.size()), true, bandRows);
}

void WritePngBands(PictureFile& cover, const std::string& message, WriteRule rule, SafeFileWriter& writer,
                   int bandRows) {
  const int W = cover.Width();
  const int H = cover.Height();
  std::optional<PngRowWriter> png;
  Encoding([&] { png.emplace(W, H, [&writer](const std::uint8_t* bytes, std::size_t size) { writer.Write(bytes, size); }); });
  CarrierTop carrier(W, H, message, rule, true);
  TBitmap band = NewBand(W, H, bandRows);
  cover.ReadBands(0, H, band, false, [&](int top, int count) {
    carrier.Pass(band, top, count, [&](const TBitmap& rows, int, int n) { Encoding([&] { png->WriteRows(rows, n); }); });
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

void WriteHidden(HideWay way, PictureFile& cover, const std::string& message, WriteRule rule,
                 const std::function<SafeFileWriter&()>& writer, int bandRows) {
  switch (way) {
    case HideWay::WholeBmp: return WriteWhole(cover, message, rule, false, writer);
    case HideWay::WholePng: return WriteWhole(cover, message, rule, true, writer);
    case HideWay::BmpBands: return WriteBmpBands(cover, message, rule, writer(), cover.Height(), false, bandRows);
    case HideWay::BmpClone: return WriteBmpClone(cover, message, rule, writer(), bandRows);
    case HideWay::PngBands: return WritePngBands(cover, message, rule, writer(), bandRows);
  }
}

}  // namespace velkast::cli
