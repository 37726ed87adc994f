// hide: the output named, the cover, the message, the way to write, the write, the
// report when asked, in that order; each step is entered once.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>

#include "cli/Commands.h"
#include "cli/Exposure.h"
#include "cli/Hide.h"
#include "cli/HideMessage.h"
#include "cli/Io.h"
#include "cli/Output.h"
#include "cli/Picture.h"
#include "codec/Carrier.h"
#include "platform/file/SafeFile.h"
#include "platform/picture/CarrierFile.h"

namespace velkast::cli {
namespace {

// Where the carrier goes.
struct HideTarget {
  std::string cover;
  std::optional<std::string> output;  // nothing: standard output
  bool png = false;                   // written as PNG: an output name ending in ".png"
  bool intoCover = false;             // the output is the cover itself
};

// The cover and the output as named. A message file (or file to attach) that is the
// output is refused before anything is read; hiding into the cover itself is allowed, as
// it is read whole before the carrier replaces it.
HideTarget NameTarget(const Invocation& inv) {
  HideTarget target{inv.files[0], OutputFile(inv.files[1])};
  if (!inv.text) RefuseSameFile(inv.input, target.output);
  if (target.output) {
    try {
      target.png = CarrierFileFor(*target.output) == TCarrierFile::Png;
    } catch (const EBitmapError& e) {
      Fail(kExitUsage, *target.output, Reason(e));
    }
  }
  target.intoCover = target.output && SameFile(target.cover, *target.output);
  // The report reads the carrier back: from a device or a FIFO it could not.
  struct stat st {};
  if (inv.report && target.output && ::stat(target.output->c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    Fail(kExitUsage, *target.output, "--report reads the carrier back, which only a regular file allows");
  }
  return target;
}

// A failure of the output: of standard output, or of the file.
[[noreturn]] void OutputFailed(const HideTarget& target, const std::string& reason, int error) {
  if (!target.output) throw StdoutError(error);
  Fail(kExitWrite, *target.output, reason);
}

// The carrier's writer, opened when the way first needs it: the file reserves the
// carrier's size (a BMP too large for the format fails here, before anything is written).
class CarrierWriter {
 public:
  CarrierWriter(const HideTarget& target, const PictureFile& cover) : target_(target), cover_(cover) {}

  SafeFileWriter& operator()() {
    if (writer_) return *writer_;
    std::uint64_t size = 0;
    try {
      size = CarrierFileSize(target_.png, cover_.Width(), cover_.Height());
    } catch (const EBitmapError& e) {
      OutputFailed(target_, Reason(e), EFBIG);
    }
    if (target_.output) {
      writer_.emplace(*target_.output, size);
    } else {
      writer_.emplace(STDOUT_FILENO, "standard output");
    }
    return *writer_;
  }

 private:
  const HideTarget& target_;
  const PictureFile& cover_;
  std::optional<SafeFileWriter> writer_;
};

}  // namespace

ExitCode RunHide(const Invocation& inv) {
  // 1. Where the carrier goes.
  const HideTarget target = NameTarget(inv);
  // 2. The cover, opened and sized.
  PictureFile cover = OpenPicture(target.cover);
  // 3. The message, read, checked and sealed when asked, before the pixels, so that its
  // buffers are gone again by the time the picture fills memory.
  const std::string message = MessageToStore(inv, ComputeMaxMessageLength(cover.Width(), cover.Height()), target.cover);
  CarrierWriter carrierWriter(target, cover);
  const auto writer = [&carrierWriter]() -> SafeFileWriter& { return carrierWriter(); };
  try {
    // 4. The way to write.
    const HideWay way = ChooseHideWay({.bands = cover.BandOrder(),
                                       .png = target.png,
                                       .toStdout = !target.output,
                                       .intoCover = target.intoCover,
                                       .seekable = [&] { return writer().Seekable(); },
                                       .laidOut = [&] { return cover.WriterLayoutDescriptor() >= 0; }});
    // 5. The write: the cover's failures are the input's, the rest the output's.
    WriteHidden(way, cover, message, inv.keepHighBits ? WriteRule::KeepHighBits : WriteRule::Closest, writer);
  } catch (const EFileError& e) {
    if (e.Action() == FileAction::Read) Fail(kExitUsage, target.cover, Reason(e));
    OutputFailed(target, Reason(e), e.ErrorNumber());
  } catch (const EBitmapError& e) {
    Fail(kExitUsage, target.cover, Reason(e));
  }
  // 6. The carrier is complete; with --report, read back and scanned as `exposure` does.
  if (inv.report) {
    PictureFile carrier = OpenPicture(*target.output);
    WriteStdout(ExposureText(*target.output, OnInput(*target.output, [&] { return ScanExposure(carrier); })));
  }
  return kExitOk;
}

}  // namespace velkast::cli
