#include "cli/Exposure.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>

#include "cli/Io.h"
#include "cli/Json.h"
#include "codec/Carrier.h"
#include "platform/bitmap/TBitmap.h"

namespace velkast::cli {
namespace {

std::string Rate(double rate) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", rate);
  return text;
}

const char* Verdict(const PictureExposure& e) { return e.ws.flagged ? kFlaggedVerdict : kOrdinaryVerdict; }

}  // namespace

PictureExposure ScanExposure(PictureFile& picture) {
  PictureExposure out{picture.Width(), picture.Height(), {}, false};
  const int W = out.width;
  const int H = out.height;
  // Only a 24-bit picture (a PNG's pixels are held so) can carry the marker.
  const bool carrierFormat = picture.Format() == TPixelFormat::pf24bit;
  const PictureFile::Bands order = picture.BandOrder();
  if (order == PictureFile::Bands::None) {
    TBitmap whole = picture.TakeWhole();
    if (!carrierFormat) {
      TBitmap copy;
      copy.AssignAs24Bit(whole);
      whole = std::move(copy);
    }
    WsScan scan(W, H, false);
    for (int y = 0; y < H; ++y) scan.Add(whole.ScanLine(y));
    out.ws = SummarizeWs(scan, H);
    out.marker = carrierFormat && HasMarker(whole, W);
    return out;
  }
  const bool bottomUp = order == PictureFile::Bands::BottomFirst;
  WsScan scan(W, H, bottomUp);
  // At least the three rows that hold the marker row with a row on either side.
  TBitmap band = NewBand(W, H, 0, 3);
  picture.ReadBands(0, H, band, false, [&](int top, int count) {
    for (int k = 0; k < count; ++k) scan.Add(band.ScanLine(bottomUp ? count - 1 - k : k));
    if (top == 0 && count >= 2) out.marker = carrierFormat && HasMarker(band, W);
  });
  out.ws = SummarizeWs(scan, H);
  return out;
}

std::string ExposureText(const std::string& path, const PictureExposure& e) {
  std::string text = path + ":\n";
  const auto field = [&text](const std::string& name, const std::string& value) {
    std::string label = name + ":";
    label.resize(16, ' ');
    text += "  " + label + value + "\n";
  };
  field("bit plane 0", Rate(e.ws.rate[0]) + " of the values carry data, by WS");
  field("bit plane 1", Rate(e.ws.rate[1]));
  field("top " + std::to_string(e.ws.topRows) + " rows", Rate(e.ws.topRate[0]) + ", " + Rate(e.ws.topRate[1]));
  field("data ends", e.ws.dataEnd ? "above row " + std::to_string(*e.ws.dataEnd) : std::string("nowhere in particular"));
  field("marker row", e.marker ? "yes (a Velkast carrier)" : "no");
  text += std::string("  ") + Verdict(e) + "\n";
  return text;
}

std::string ExposureJson(const std::string& path, const PictureExposure& e) {
  std::string line = "{\"file\":" + JsonString(path);
  line += ",\"width\":" + std::to_string(e.width);
  line += ",\"height\":" + std::to_string(e.height);
  line += ",\"plane0\":" + Rate(e.ws.rate[0]);
  line += ",\"plane1\":" + Rate(e.ws.rate[1]);
  line += ",\"top_rows\":" + std::to_string(e.ws.topRows);
  line += ",\"top_plane0\":" + Rate(e.ws.topRate[0]);
  line += ",\"top_plane1\":" + Rate(e.ws.topRate[1]);
  line += ",\"data_end\":" + (e.ws.dataEnd ? std::to_string(*e.ws.dataEnd) : std::string("null"));
  line += std::string(",\"marker\":") + (e.marker ? "true" : "false");
  line += std::string(",\"flagged\":") + (e.ws.flagged ? "true" : "false");
  line += ",\"verdict\":" + JsonString(Verdict(e));
  return line + "}\n";
}

}  // namespace velkast::cli
