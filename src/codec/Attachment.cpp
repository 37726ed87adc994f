/*
 * Wraps a file in an envelope that travels as an ordinary message, and takes it apart again.
 * MakeAttachment allocates the envelope, puts the file's bytes at their final place and lets
 * FrameAttachment write the header before them and the checksum after; ReadAttachment walks the
 * same fields and returns views into the message or the first damage it meets. Both sides use
 * little-endian helpers, so the layout does not depend on the machine. IsAttachment has to hold
 * before ReadAttachment is called, as that skips the tag without comparing it.
 */
#include "codec/Attachment.h"

#include <zlib.h>

#include <algorithm>

namespace velkast {
namespace {

constexpr std::size_t kNameLengthBytes = 2;
constexpr std::size_t kSizeBytes = 4;
constexpr std::size_t kCrcBytes = 4;
constexpr std::size_t kPaddingMax = 2;

void PutLittleEndian(char* out, std::uint32_t value, std::size_t bytes) noexcept {
  for (std::size_t i = 0; i < bytes; ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xFFu);
}

std::uint32_t LittleEndian(std::string_view bytes, std::size_t at, std::size_t count) noexcept {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < count; ++i) value |= std::uint32_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
  return value;
}

// zlib's CRC-32, fed in pieces that fit its length type.
std::uint32_t Crc32(std::string_view bytes) noexcept {
  uLong crc = crc32(0L, Z_NULL, 0);
  while (!bytes.empty()) {
    // A piece of 2^30 bytes fits zlib's 32-bit length; each call continues from the previous crc,
    // so the pieces give the same value as one pass.
    const std::size_t piece = std::min<std::size_t>(bytes.size(), 1u << 30);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(piece));
    bytes.remove_prefix(piece);
  }
  return static_cast<std::uint32_t>(crc);
}

}  // namespace

std::optional<std::size_t> LargestAttachedFile(std::size_t room, std::size_t nameBytes) {
  const std::size_t overhead = AttachmentOverhead(nameBytes);
  // With a 5-byte name, a room of 19 gives 0 (an empty file fits) and a room of 18 gives nothing.
  if (room < overhead) return std::nullopt;
  return room - overhead;
}

bool IsAttachment(std::string_view message) noexcept { return message.starts_with(kAttachmentTag); }

std::string MakeAttachment(std::string_view name, std::string_view bytes) {
  std::string out(AttachmentOverhead(name.size()) + bytes.size(), '\0');
  // The bytes must be in place before FrameAttachment runs, since its checksum covers them.
  bytes.copy(out.data() + AttachmentBytesAt(name.size()), bytes.size());
  FrameAttachment(out.data(), name, bytes.size());
  return out;
}

void FrameAttachment(char* envelope, std::string_view name, std::size_t fileBytes) noexcept {
  char* at = envelope;
  at = std::copy(kAttachmentTag.begin(), kAttachmentTag.end(), at);
  PutLittleEndian(at, static_cast<std::uint32_t>(name.size()), kNameLengthBytes);
  at = std::copy(name.begin(), name.end(), at + kNameLengthBytes);
  PutLittleEndian(at, static_cast<std::uint32_t>(fileBytes), kSizeBytes);
  at += kSizeBytes + fileBytes;
  PutLittleEndian(at, Crc32(std::string_view(envelope, static_cast<std::size_t>(at - envelope))), kCrcBytes);
}

const char* DescribeDamage(AttachmentDamage damage) noexcept {
  switch (damage) {
    case AttachmentDamage::CutShort: return "it ends before its file does";
    case AttachmentDamage::NameLength: return "its name's length is not 1 to 255";
    case AttachmentDamage::Checksum: return "its checksum does not match its bytes";
    case AttachmentDamage::TrailingBytes: return "more than padding follows its checksum";
  }
  return "unknown damage";
}

std::variant<AttachedFile, AttachmentDamage> ReadAttachment(std::string_view message) noexcept {
  // Every length is checked against what is left before it is used.
  std::size_t at = kAttachmentTag.size();
  if (message.size() < at + kNameLengthBytes) return AttachmentDamage::CutShort;
  const std::size_t nameLength = LittleEndian(message, at, kNameLengthBytes);
  at += kNameLengthBytes;
  if (nameLength == 0 || nameLength > kAttachmentNameMax) return AttachmentDamage::NameLength;
  if (message.size() - at < nameLength + kSizeBytes) return AttachmentDamage::CutShort;
  const std::string_view name = message.substr(at, nameLength);
  at += nameLength;
  const std::size_t size = LittleEndian(message, at, kSizeBytes);
  at += kSizeBytes;
  // The first test keeps the subtraction in the second from wrapping below zero; adding a size of
  // up to 2^32 - 1 to the position could overflow a 32-bit size_t instead.
  if (message.size() - at < kCrcBytes || message.size() - at - kCrcBytes < size) return AttachmentDamage::CutShort;
  const std::string_view bytes = message.substr(at, size);
  at += size;
  const std::uint32_t stored = LittleEndian(message, at, kCrcBytes);
  const std::string_view rest = message.substr(at + kCrcBytes);
  if (rest.size() > kPaddingMax || rest.find_first_not_of(' ') != std::string_view::npos) {
    return AttachmentDamage::TrailingBytes;
  }
  // The position now stands just after the file's bytes, so the checksum covers tag, lengths, name
  // and file, but neither itself nor the padding.
  if (Crc32(message.substr(0, at)) != stored) return AttachmentDamage::Checksum;
  return AttachedFile{name, bytes};
}

}  // namespace velkast
