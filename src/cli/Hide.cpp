#include "cli/Hide.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "codec/Carrier.h"
#include "platform/bitmap/BmpWriter.h"
#include "platform/bitmap/TBitmap.h"
#include "platform/png/Png.h"

namespace velkast::cli {
namespace {

// A band of about 8 MiB, or `bandRows` rows, within the `rows` to be read.
TBitmap NewBand(int W, int rows, int bandRows) {
  const std::size_t byBytes = (std::size_t{8} << 20) / TBitmap::StrideFor(W);
  const int height = std::clamp(bandRows > 0 ? bandRows : static_cast<int>(std::min<std::size_t>(byBytes, rows)), 1,
                                std::max(rows, 1));
  TBitmap band;
  OrNoMemory("read", [&] { band.Allocate(W, height, TPixelFormat::pf24bit); });
  return band;
}

}  // namespace

void HideInBands(PictureFile& cover, const std::string& message, SafeFileWriter& writer, int bandRows) {
  const int W = cover.Width();
  const int H = cover.Height();
  if (cover.BandOrder() == PictureFile::Bands::TopFirst && !writer.Seekable()) {
    // The file takes its rows bottom-up only: the picture is read whole first.
    TBitmap carrier = cover.TakeWhole();
    WriteCarrier(carrier, W, H, message);
    SaveBmp(carrier, writer);
    writer.Commit();
    return;
  }
  std::uint8_t headers[kBmpHeadersSize];
  const std::uint64_t size = BmpHeaders(W, H, headers);
  // Over a copy of the cover only rows 1 to the payload's last change.
  int first = 0;
  int end = H;
  bool overCopy = false;
  if (const int fd = cover.WriterLayoutDescriptor(); fd >= 0 && writer.Seekable()) {
    overCopy = writer.StartAsCopyOf(fd, size) != SafeFileWriter::CopyWay::None;
    if (overCopy) {
      first = 1;
      end = CarrierRows(W, H, static_cast<std::int32_t>(message.size()));
    }
  }
  BmpBandWriter out(writer, W, H, overCopy);
  TBitmap band = NewBand(W, end - first, bandRows);
  // Bottom band first where the cover allows, so that a file that takes them in no other
  // order is written in order.
  cover.ReadBands(first, end, band, true, [&](int top, int count) {
    WriteCarrierBand(band, top, count, W, H, message);
    out.WriteRows(band, top, count);
  });
  writer.Commit();
}

void HideInPngBands(PictureFile& cover, const std::string& message, SafeFileWriter& writer, int bandRows) {
  const int W = cover.Width();
  const int H = cover.Height();
  // The encoder's own failures are the output's, told apart from the cover's.
  const auto encoding = [](auto step) {
    try {
      step();
    } catch (const EBitmapError& e) {
      throw EFileError(FileAction::Write, std::string(), EIO, e.Reason());
    }
  };
  std::optional<PngRowWriter> png;
  encoding([&] { png.emplace(W, H, [&writer](const std::uint8_t* bytes, std::size_t size) { writer.Write(bytes, size); }); });
  TBitmap band = NewBand(W, H, bandRows);
  cover.ReadBands(0, H, band, false, [&](int top, int count) {
    WriteCarrierBand(band, top, count, W, H, message);
    encoding([&] { png->WriteRows(band, count); });
  });
  writer.Commit();
}

}  // namespace velkast::cli
