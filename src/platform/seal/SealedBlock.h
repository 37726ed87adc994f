#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velkast {

// A sealed message is ordinary carrier text, so every reader of a carrier shows it: ASCII
// lines ending in CR LF, the BEGIN line, the standard base64 of the blob in lines of 64
// characters (the last may be shorter, '=' padding kept) and the END line, with nothing
// after it. The blob is a magic, the key derivation's opslimit and memlimit in KiB (each
// a little-endian u32), a 16-byte salt, a 24-byte nonce, and the XChaCha20-Poly1305
// ciphertext with its 16-byte tag; its first 52 bytes are the associated data.
// The magic "VKS2" says that the plaintext is padded: the message, one byte 0x80, then
// zero bytes up to max(256, Padmé(n + 1)) bytes for a message of n (or up to what fills
// the picture), so that the stored length tells little of the message's. "VKS1" blobs,
// unpadded, are still opened. Nothing here reads or writes anything but memory.

inline constexpr std::string_view kSealedBegin = "-----BEGIN VELKAST SEALED MESSAGE-----";
inline constexpr std::string_view kSealedEnd = "-----END VELKAST SEALED MESSAGE-----";
inline constexpr std::string_view kSealedMagic = "VKS2";
inline constexpr std::string_view kUnpaddedMagic = "VKS1";
inline constexpr std::size_t kSaltBytes = 16;
inline constexpr std::size_t kNonceBytes = 24;
inline constexpr std::size_t kTagBytes = 16;
// Where the blob's fields start.
inline constexpr std::size_t kMagicAt = 0;
inline constexpr std::size_t kMagicBytes = 4;
inline constexpr std::size_t kOpslimitAt = kMagicAt + kMagicBytes;
inline constexpr std::size_t kMemlimitAt = kOpslimitAt + 4;
inline constexpr std::size_t kSaltAt = kMemlimitAt + 4;
inline constexpr std::size_t kNonceAt = kSaltAt + kSaltBytes;
inline constexpr std::size_t kSealedHeaderBytes = kNonceAt + kNonceBytes;
inline constexpr std::size_t kSealedLineLength = 64;
// The padding's first byte, and the least padded plaintext.
inline constexpr unsigned char kPaddingMark = 0x80;
inline constexpr std::size_t kLeastPaddedBytes = 256;

// The limits of the Argon2id key derivation, as the blob records them.
struct SealParameters {
  std::uint32_t opslimit = 0;
  std::uint32_t memlimitKiB = 0;
  friend bool operator==(const SealParameters&, const SealParameters&) = default;
};

// Sealing uses libsodium's moderate limits; opening refuses anything above its sensitive
// ones, so that a hostile carrier cannot make us spend unbounded time or memory, and below
// the least that libsodium derives with.
inline constexpr SealParameters kSealParameters{3, 256 * 1024};
inline constexpr SealParameters kOpenLimits{4, 1024 * 1024};
inline constexpr SealParameters kLeastParameters{1, 8};

// Why a text or a blob is not a sealed message that can be opened; what() is a clause.
class SealedBlockError : public std::runtime_error {
 public:
  enum class Kind {
    Missing,    // no BEGIN line at all
    Malformed,  // a block that cannot be decoded or is not a blob of this kind
    Limits,     // derivation limits outside what opening allows
  };
  SealedBlockError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
  Kind GetKind() const noexcept { return kind_; }

 private:
  Kind kind_;
};

// The blob, checked: long enough, of a kind this program opens, with limits that opening
// allows.
class SealedBlob {
 public:
  // Throws SealedBlockError.
  explicit SealedBlob(std::string bytes);

  const SealParameters& Parameters() const noexcept { return parameters_; }
  // Whether the plaintext inside is padded ("VKS2").
  bool Padded() const noexcept { return padded_; }
  std::string_view Header() const noexcept { return std::string_view(bytes_).substr(0, kSealedHeaderBytes); }
  const unsigned char* Salt() const noexcept { return Byte(kSaltAt); }
  const unsigned char* Nonce() const noexcept { return Byte(kNonceAt); }
  std::string_view Ciphertext() const noexcept { return std::string_view(bytes_).substr(kSealedHeaderBytes); }

 private:
  const unsigned char* Byte(std::size_t at) const noexcept {
    return reinterpret_cast<const unsigned char*>(bytes_.data()) + at;
  }

  std::string bytes_;
  SealParameters parameters_;
  bool padded_ = true;
};

// The 52 bytes before the ciphertext of a padded blob.
std::string SealedHeader(const SealParameters& parameters, const unsigned char* salt, const unsigned char* nonce);

// The block text of a blob.
std::string WrapSealedBlock(std::string_view blob);

// The blob of the first block in `text`: from its BEGIN line to its END line, whatever
// text surrounds them. Lines may end in CR LF or LF, blanks around a line are dropped,
// the base64 may be wrapped at any width, and a block quoted in a mail reply ("> ",
// ">> ", "> > " before each of its lines, as before its BEGIN line) is read without the
// quote marks. Throws SealedBlockError.
std::string UnwrapSealedBlock(std::string_view text);

// Whether a carrier's message is a sealed block: it starts with the BEGIN line.
bool IsSealedMessage(std::string_view message) noexcept;
// Whether a text holds a block anywhere, as UnwrapSealedBlock looks for one: a line that
// is the BEGIN line, blanks and quote marks before it dropped.
bool HoldsSealedBlock(std::string_view text) noexcept;
// How many bytes of a message IsSealedMessage needs to see.
inline constexpr std::size_t kSealedSignatureBytes = kSealedBegin.size() + 1;

// The padded plaintext of a message of `messageBytes`: max(256, Padmé(n + 1)), where
// Padmé(L) rounds L up, clearing its lowest E - S bits (E = ⌊log₂ L⌋, S = ⌊log₂ E⌋ + 1),
// so that it exceeds L by at most about 12 %.
std::size_t PaddedLength(std::size_t messageBytes) noexcept;
// The length of the message inside a padded plaintext: what comes before its last 0x80,
// after which only zero bytes may follow; nothing when the padding is not so.
std::optional<std::size_t> UnpaddedLength(std::string_view padded) noexcept;

// The length of the block text of a blob of `blobBytes`.
std::size_t WrappedLength(std::size_t blobBytes) noexcept;
// The length of the block that seals a message of `messageBytes`, padding counted.
std::size_t SealedBlockLength(std::size_t messageBytes) noexcept;
// The padded plaintext of the largest block that fits `capacity` (--fill): the block then
// tells nothing but the picture's capacity. Nothing when not even the least one fits.
std::optional<std::size_t> FillLength(std::size_t capacity) noexcept;
// The longest message whose block is at most `capacity` bytes long, padded the least or,
// with `fill`, to the largest block; nothing when not even an empty one fits.
std::optional<std::size_t> LongestSealedMessage(std::size_t capacity, bool fill = false) noexcept;

}  // namespace velkast
