#pragma once

#include <string>

#include "cli/Picture.h"
#include "codec/Exposure.h"

namespace velkast::cli {

// How a picture looks to generic LSB detectors, and whether it has Velkast's marker row.
struct PictureExposure {
  int width = 0;
  int height = 0;
  WsExposure ws;
  bool marker = false;
};

// The two verdicts, in the words `exposure` prints.
inline constexpr const char* kFlaggedVerdict = "a generic LSB detector would flag this picture";
inline constexpr const char* kOrdinaryVerdict = "looks like an ordinary photo to generic LSB detectors";

// Scans every row of the picture once, band by band (about 8 MiB, in the order the
// picture gives them; a stream is read whole), holding a band and the scan's sums.
// Throws EBitmapError or EFileError.
PictureExposure ScanExposure(PictureFile& picture);

// The report: labelled lines after "PATH:", the verdict last; or one JSON object line.
std::string ExposureText(const std::string& path, const PictureExposure& e);
std::string ExposureJson(const std::string& path, const PictureExposure& e);

}  // namespace velkast::cli
