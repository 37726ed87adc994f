#include "cli/Hide.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "codec/Carrier.h"
#include "platform/bitmap/BmpWriter.h"
#include "platform/bitmap/TBitmap.h"

namespace velkast::cli {

void HideInBands(PictureFile& cover, const std::string& message, SafeFileWriter& writer, int bandRows) {
  const int W = cover.Width();
  const int H = cover.Height();
  if (cover.BandOrder() == PictureFile::Bands::TopFirst && !writer.Seekable()) {
    // The file takes its rows bottom-up only: the picture is read whole first.
    TBitmap carrier = cover.TakeWhole();
    WriteCarrier(carrier, W, H, message);
    carrier.SaveTo(writer);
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
  const std::size_t byBytes = (std::size_t{8} << 20) / TBitmap::StrideFor(W);
  const int rows = std::clamp(bandRows > 0 ? bandRows : static_cast<int>(std::min<std::size_t>(byBytes, H)), 1,
                              end - first);
  TBitmap band;
  OrNoMemory("read", [&] { band.Allocate(W, rows, TPixelFormat::pf24bit); });
  // Bottom band first where the cover allows, so that a file that takes them in no other
  // order is written in order.
  cover.ReadBands(first, end, band, true, [&](int top, int count) {
    WriteCarrierBand(band, top, count, W, H, message);
    out.WriteRows(band, top, count);
  });
  writer.Commit();
}

}  // namespace velkast::cli
