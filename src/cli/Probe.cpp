#include "cli/Probe.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

#include "cli/Io.h"
#include "platform/seal/SealedBlock.h"
#include "codec/Carrier.h"

namespace velkast::cli {

std::variant<Probe, LoadError> ProbeFile(const std::string& path, bool streams) {
  std::optional<PictureFile> picture;
  if (auto error = TryOpen(path, picture, streams)) return std::move(*error);
  Probe p;
  p.width = picture->Width();
  p.height = picture->Height();
  p.format = picture->Format();
  p.png = picture->Png();
  p.capacity = ComputeMaxMessageLength(p.width, p.height);
  // Only a 24-bit picture can carry the marker; no pixel of any other is read.
  if (p.format != TPixelFormat::pf24bit) return p;
  try {
    const TBitmap& top = picture->Top(CarrierRows(p.width, p.height, 0));
    p.carrier = HasMarker(top, p.width);
    if (p.carrier) {
      p.storedLength = ReadLengthHeader(top);
      p.plausible = IsPlausibleLength(p.storedLength, p.width, p.height);
    }
    if (p.plausible) {
      // A sealed message is told by its first line; only the payload rows that hold it are read.
      const auto start = static_cast<std::int32_t>(std::min<std::size_t>(
          static_cast<std::size_t>(p.storedLength), (kSealedSignatureBytes + 2) / 3 * 3));
      const TBitmap& rows = picture->Top(CarrierRows(p.width, p.height, start));
      p.sealed = IsSealedMessage(ExtractPayload(rows, p.width, p.height, start));
    }
  } catch (const std::exception& e) {
    return LoadError{Reason(e), true, p.width, p.height};
  }
  return p;
}

}  // namespace velkast::cli
