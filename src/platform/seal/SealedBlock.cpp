#include "platform/seal/SealedBlock.h"

#include <sodium.h>

#include <bit>
#include <cstdio>
#include <utility>
#include <vector>

namespace velkast {
namespace {

using Kind = SealedBlockError::Kind;

[[noreturn]] void Malformed(const std::string& what) { throw SealedBlockError(Kind::Malformed, what); }

std::uint32_t GetU32(std::string_view bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  return v;
}

void PutU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::string Hex(unsigned char byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(byte));
  return text;
}

// A byte as an error names it: a printable ASCII character in quotes, any other by its value.
std::string Shown(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte > 0x20 && byte < 0x7F) return std::string{'\'', c, '\''};
  return std::string("the byte ").append(Hex(byte));
}

std::string_view Trimmed(std::string_view line) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!line.empty() && blank(line.front())) line.remove_prefix(1);
  while (!line.empty() && blank(line.back())) line.remove_suffix(1);
  return line;
}

// How deep a mail reply quotes the line: the '>' marks before its text, blanks between
// them allowed ("> ", ">> ", "> > ").
std::size_t QuoteDepth(std::string_view line) {
  std::size_t depth = 0;
  for (std::size_t at = 0; at < line.size() && (line[at] == '>' || line[at] == ' ' || line[at] == '\t'); ++at) {
    depth += line[at] == '>';
  }
  return depth;
}

// The line without the first `depth` quote marks (and the blanks after each), as far as
// it has them.
std::string_view Unquoted(std::string_view line, std::size_t depth) {
  for (; depth > 0 && line.starts_with('>'); --depth) line = Trimmed(line.substr(1));
  return line;
}

std::string Limits(const SealParameters& p) {
  return "opslimit " + std::to_string(p.opslimit) + " and memlimit " + std::to_string(p.memlimitKiB) + " KiB";
}

}  // namespace

SealedBlob::SealedBlob(std::string bytes) : bytes_(std::move(bytes)) {
  if (bytes_.size() < kSealedHeaderBytes + kTagBytes) {
    Malformed("the sealed message is too short: its blob holds " + std::to_string(bytes_.size()) +
              " bytes, and even an empty message takes " + std::to_string(kSealedHeaderBytes + kTagBytes));
  }
  const std::string_view magic = std::string_view(bytes_).substr(kMagicAt, kMagicBytes);
  if (magic != kSealedMagic && magic != kUnpaddedMagic) {
    std::string start;
    for (std::size_t i = 0; i < kMagicBytes; ++i) start.append(i ? " " : "").append(Hex(static_cast<unsigned char>(magic[i])));
    Malformed("the sealed message is not of a kind this program opens: its blob starts with " + start + ", not \"" +
              std::string(kSealedMagic) + "\" or \"" + std::string(kUnpaddedMagic) + "\"");
  }
  padded_ = magic == kSealedMagic;
  parameters_ = {GetU32(bytes_, kOpslimitAt), GetU32(bytes_, kMemlimitAt)};
  if (parameters_.opslimit < kLeastParameters.opslimit || parameters_.memlimitKiB < kLeastParameters.memlimitKiB) {
    Malformed("the sealed message names key-derivation limits below the least there are: " +
              Limits(parameters_) + ", at least " + Limits(kLeastParameters));
  }
  if (parameters_.opslimit > kOpenLimits.opslimit || parameters_.memlimitKiB > kOpenLimits.memlimitKiB) {
    throw SealedBlockError(Kind::Limits, "the sealed message asks for key-derivation limits above those it is opened with: " +
                                             Limits(parameters_) + ", at most " + Limits(kOpenLimits));
  }
}

std::string SealedHeader(const SealParameters& parameters, const unsigned char* salt, const unsigned char* nonce) {
  std::string header(kSealedMagic);
  PutU32(header, parameters.opslimit);
  PutU32(header, parameters.memlimitKiB);
  header.append(reinterpret_cast<const char*>(salt), kSaltBytes);
  header.append(reinterpret_cast<const char*>(nonce), kNonceBytes);
  return header;
}

std::string WrapSealedBlock(std::string_view blob) {
  std::string base64(sodium_base64_encoded_len(blob.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(base64.data(), base64.size(), reinterpret_cast<const unsigned char*>(blob.data()), blob.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  base64.pop_back();  // the terminating NUL
  std::string block;
  block.reserve(WrappedLength(blob.size()));
  block.append(kSealedBegin).append("\r\n");
  for (std::size_t at = 0; at < base64.size(); at += kSealedLineLength) {
    block.append(base64, at, kSealedLineLength).append("\r\n");
  }
  block.append(kSealedEnd);
  return block;
}

namespace {

// Whether a line, blanks around it dropped, is the BEGIN line, quoted `depth` deep.
bool IsBeginLine(std::string_view trimmed, std::size_t& depth) noexcept {
  depth = QuoteDepth(trimmed);
  return Unquoted(trimmed, depth) == kSealedBegin;
}

}  // namespace

std::string UnwrapSealedBlock(std::string_view text) {
  // The base64 of the block's lines, and where each line's part of it starts.
  std::string base64;
  std::vector<std::size_t> lineStarts;
  bool begun = false;
  bool ended = false;
  // A block quoted in a mail reply: its lines lose the quote marks its BEGIN line has.
  std::size_t depth = 0;
  for (std::size_t at = 0; at < text.size() && !ended;) {
    const std::size_t lineEnd = std::min(text.find('\n', at), text.size());
    const std::string_view trimmed = Trimmed(text.substr(at, lineEnd - at));
    at = lineEnd + 1;
    if (!begun) {
      begun = IsBeginLine(trimmed, depth);
      continue;
    }
    const std::string_view line = Unquoted(trimmed, depth);
    if (line == kSealedEnd) {
      ended = true;
    } else {
      lineStarts.push_back(base64.size());
      base64.append(line);
    }
  }
  if (!begun) {
    throw SealedBlockError(Kind::Missing, "no sealed message: the text holds no line \"" + std::string(kSealedBegin) + "\"");
  }
  if (!ended) Malformed("the sealed message is cut short: its line \"" + std::string(kSealedEnd) + "\" is missing");
  // "WHAT, on line N after its BEGIN line" for the base64 character at `offset`.
  const auto atLine = [&lineStarts](std::string what, std::size_t offset) {
    std::size_t line = 0;
    while (line + 1 < lineStarts.size() && lineStarts[line + 1] <= offset) ++line;
    what.append(", on line ").append(std::to_string(line + 1)).append(" after its BEGIN line");
    return what;
  };
  const std::size_t bad = base64.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=");
  if (bad != std::string::npos) {
    std::string what = "the sealed message holds ";
    what.append(Shown(base64[bad])).append(", which is not base64");
    Malformed(atLine(std::move(what), bad));
  }
  std::string blob(base64.size() / 4 * 3, '\0');
  std::size_t length = 0;
  const char* stop = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(blob.data()), blob.size(), base64.data(), base64.size(),
                        nullptr, &length, &stop, sodium_base64_VARIANT_ORIGINAL) != 0) {
    Malformed("the base64 text of the sealed message is cut short or wrongly padded");
  }
  if (const auto offset = static_cast<std::size_t>(stop - base64.data()); offset != base64.size()) {
    Malformed(atLine("the base64 text of the sealed message goes on after its '=' padding", offset));
  }
  blob.resize(length);
  return blob;
}

bool HoldsSealedBlock(std::string_view text) noexcept {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t lineEnd = std::min(text.find('\n', at), text.size());
    std::size_t depth = 0;
    if (IsBeginLine(Trimmed(text.substr(at, lineEnd - at)), depth)) return true;
    at = lineEnd + 1;
  }
  return false;
}

bool IsSealedMessage(std::string_view message) noexcept {
  return message.size() >= kSealedSignatureBytes && message.starts_with(kSealedBegin) &&
         (message[kSealedBegin.size()] == '\r' || message[kSealedBegin.size()] == '\n');
}

std::size_t PaddedLength(std::size_t messageBytes) noexcept {
  const std::size_t least = messageBytes + 1;  // the message and its 0x80
  if (least <= kLeastPaddedBytes) return kLeastPaddedBytes;
  const auto e = static_cast<unsigned>(std::bit_width(least)) - 1;  // ⌊log₂ L⌋
  const auto s = static_cast<unsigned>(std::bit_width(e));          // ⌊log₂ E⌋ + 1
  const std::size_t mask = (std::size_t{1} << (e - s)) - 1;
  return (least + mask) & ~mask;
}

std::optional<std::size_t> UnpaddedLength(std::string_view padded) noexcept {
  const std::size_t mark = padded.find_last_not_of('\0');
  if (mark == std::string_view::npos || static_cast<unsigned char>(padded[mark]) != kPaddingMark) return std::nullopt;
  return mark;
}

std::size_t WrappedLength(std::size_t blobBytes) noexcept {
  const std::size_t base64 = (blobBytes + 2) / 3 * 4;
  const std::size_t lines = (base64 + kSealedLineLength - 1) / kSealedLineLength;
  return kSealedBegin.size() + 2 + base64 + 2 * lines + kSealedEnd.size();
}

namespace {

// The length of the block of a padded plaintext of `paddedBytes`.
std::size_t PaddedBlockLength(std::size_t paddedBytes) noexcept {
  return WrappedLength(kSealedHeaderBytes + paddedBytes + kTagBytes);
}

// The largest n in [low, high] for which fits(n) holds, fits being true up to some n and
// false after; nothing when it does not hold for `low`.
template <typename Fits>
std::optional<std::size_t> Largest(std::size_t low, std::size_t high, Fits fits) noexcept {
  if (!fits(low)) return std::nullopt;
  std::size_t yes = low;
  std::size_t no = high + 1;
  while (no - yes > 1) {
    const std::size_t middle = yes + (no - yes) / 2;
    (fits(middle) ? yes : no) = middle;
  }
  return yes;
}

}  // namespace

std::size_t SealedBlockLength(std::size_t messageBytes) noexcept {
  return PaddedBlockLength(PaddedLength(messageBytes));
}

std::optional<std::size_t> FillLength(std::size_t capacity) noexcept {
  return Largest(kLeastPaddedBytes, capacity, [capacity](std::size_t padded) { return PaddedBlockLength(padded) <= capacity; });
}

std::optional<std::size_t> LongestSealedMessage(std::size_t capacity, bool fill) noexcept {
  if (fill) {
    const auto padded = FillLength(capacity);
    return padded ? std::optional<std::size_t>(*padded - 1) : std::nullopt;
  }
  return Largest(0, capacity, [capacity](std::size_t n) { return SealedBlockLength(n) <= capacity; });
}

}  // namespace velkast
