#include "cli/Probe.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>
#include <variant>

#include "cli/Io.h"
#include "platform/seal/SealedBlock.h"
#include "codec/Attachment.h"
#include "codec/Carrier.h"

namespace velkast::cli {
namespace {

// The attached file the whole message of a carrier holds: the rows it occupies are read.
Probe::Attached ReadAttached(PictureFile& picture, const Probe& p) {
  const TBitmap& rows = picture.Top(CarrierRows(p.width, p.height, p.storedLength));
  const std::string message = ExtractPayload(rows, p.width, p.height, p.storedLength);
  const auto read = ReadAttachment(message);
  if (const auto* damage = std::get_if<AttachmentDamage>(&read)) return {{}, 0, DescribeDamage(*damage)};
  const AttachedFile& file = std::get<AttachedFile>(read);
  return {std::string(file.name), file.bytes.size(), {}};
}

}  // namespace

std::variant<Probe, LoadError> ProbeFile(const std::string& path, bool streams) {
  std::optional<PictureFile> picture;
  if (auto error = TryOpen(path, picture, streams)) return std::move(*error);
  Probe p;
  p.width = picture->Width();
  p.height = picture->Height();
  p.format = picture->Format();
  p.png = picture->Png();
  p.jpeg = picture->Jpeg().has_value();
  p.capacity = ComputeMaxMessageLength(p.width, p.height);
  // Only a 24-bit picture can carry the marker, and no JPEG one keeps it; no pixel of any
  // other is read.
  if (p.format != TPixelFormat::pf24bit || p.jpeg) return p;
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
      const std::string head = ExtractPayload(rows, p.width, p.height, start);
      p.sealed = IsSealedMessage(head);
      if (IsAttachment(head)) p.attached = ReadAttached(*picture, p);
    }
  } catch (const std::exception& e) {
    return LoadError{Reason(e), true, p.width, p.height};
  }
  return p;
}

}  // namespace velkast::cli
