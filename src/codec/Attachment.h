#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace velkast {

// A file carried as a message, with its name and exact size: the message's bytes are
//   "VKF1" | name length, u16 LE (1 to 255) | name, UTF-8 | size, u32 LE | the file's
//   bytes | CRC-32 (zlib's) of every byte before it, u32 LE
// and then at most the carrier's padding, 0 to 2 spaces. A message that starts with the
// tag but does not hold this layout is a damaged attachment, never a text.

inline constexpr std::string_view kAttachmentTag = "VKF1";
inline constexpr std::size_t kAttachmentNameMax = 255;

// The bytes an attachment adds to those of its file, for a name of `nameBytes` bytes.
constexpr std::size_t AttachmentOverhead(std::size_t nameBytes) { return kAttachmentTag.size() + 2 + nameBytes + 4 + 4; }

// The largest file of a name of `nameBytes` bytes that `room` message bytes hold (the
// carrier's padding included in `room`), or nothing when not even an empty one fits.
std::optional<std::size_t> LargestAttachedFile(std::size_t room, std::size_t nameBytes);

// Whether the message is meant as an attachment: it starts with the tag.
bool IsAttachment(std::string_view message) noexcept;

// The envelope of a file. `name` is 1 to kAttachmentNameMax bytes and `bytes` fewer than
// 2^32 (FileNameFault checks a name).
std::string MakeAttachment(std::string_view name, std::string_view bytes);

// Where the file's bytes start in the envelope, for a name of `nameBytes` bytes.
constexpr std::size_t AttachmentBytesAt(std::size_t nameBytes) { return kAttachmentTag.size() + 2 + nameBytes + 4; }
// Makes the envelope in place around a file's `fileBytes` bytes that already stand at
// AttachmentBytesAt in `envelope`, AttachmentOverhead(name) + fileBytes long: its header
// before them and its checksum after. For an envelope kept in memory of the caller's
// (a file to seal, in secret memory), with no copy of the file.
void FrameAttachment(char* envelope, std::string_view name, std::size_t fileBytes) noexcept;

// The file an attachment carries; both views point into the message read.
struct AttachedFile {
  std::string_view name;
  std::string_view bytes;
};

// Why a message that starts with the tag is not a sound attachment.
enum class AttachmentDamage {
  CutShort,      // it ends before its name, size, bytes or checksum
  NameLength,    // the name's length is 0 or above 255
  Checksum,      // the CRC-32 does not match
  TrailingBytes  // more than the padding follows the checksum
};
// The damage in words, to follow "damaged attachment: ".
const char* DescribeDamage(AttachmentDamage damage) noexcept;

// Reads the attachment that `message` (IsAttachment) holds.
std::variant<AttachedFile, AttachmentDamage> ReadAttachment(std::string_view message) noexcept;

}  // namespace velkast
