// exposure: each picture's look to generic LSB detectors, on standard output.
#include <exception>
#include <optional>
#include <string>

#include "cli/Commands.h"
#include "cli/Exposure.h"
#include "cli/Io.h"
#include "cli/Json.h"
#include "cli/Picture.h"

namespace velkast::cli {

ExitCode RunExposure(const Invocation& inv) {
  bool failed = false;
  bool first = true;
  for (const std::string& path : inv.files) {
    // 1. The picture, opened and sized; 2. its rows, scanned; 3. the report. A picture
    // that cannot be read gets one line on standard error (and a JSON object with the
    // error), and the rest are still scanned.
    std::optional<PictureFile> picture;
    // Any size: a picture too small for a carrier can still carry another program's data.
    std::optional<LoadError> error = TryOpen(path, picture, true, true);
    PictureExposure e;
    if (!error) {
      try {
        e = ScanExposure(*picture);
      } catch (const std::exception& failure) {
        error = LoadError{Reason(failure), true, picture->Width(), picture->Height()};
      }
    }
    if (error) {
      failed = true;
      ReportLoadError(path, *error, inv.json);
      continue;
    }
    if (inv.json) {
      WriteStdout(ExposureJson(path, e));
    } else {
      if (!first) WriteStdout("\n");
      WriteStdout(ExposureText(path, e));
      first = false;
    }
  }
  return failed ? kExitUsage : kExitOk;
}

}  // namespace velkast::cli
