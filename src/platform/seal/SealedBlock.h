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
// after it. The blob is "VKS1", the key derivation's opslimit and memlimit in KiB (each
// a little-endian u32), a 16-byte salt, a 24-byte nonce, and the XChaCha20-Poly1305
// ciphertext with its 16-byte tag; its first 52 bytes are the associated data.
// Nothing here reads or writes anything but memory.

inline constexpr std::string_view kSealedBegin = "-----BEGIN VELKAST SEALED MESSAGE-----";
inline constexpr std::string_view kSealedEnd = "-----END VELKAST SEALED MESSAGE-----";
inline constexpr std::string_view kSealedMagic = "VKS1";
inline constexpr std::size_t kSaltBytes = 16;
inline constexpr std::size_t kNonceBytes = 24;
inline constexpr std::size_t kTagBytes = 16;
inline constexpr std::size_t kSealedHeaderBytes = 4 + 4 + 4 + kSaltBytes + kNonceBytes;
inline constexpr std::size_t kSealedLineLength = 64;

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

// The blob, checked: long enough, of this kind, with limits that opening allows.
class SealedBlob {
 public:
  // Throws SealedBlockError.
  explicit SealedBlob(std::string bytes);

  const SealParameters& Parameters() const noexcept { return parameters_; }
  std::string_view Header() const noexcept { return std::string_view(bytes_).substr(0, kSealedHeaderBytes); }
  const unsigned char* Salt() const noexcept { return Byte(12); }
  const unsigned char* Nonce() const noexcept { return Byte(12 + kSaltBytes); }
  std::string_view Ciphertext() const noexcept { return std::string_view(bytes_).substr(kSealedHeaderBytes); }

 private:
  const unsigned char* Byte(std::size_t at) const noexcept {
    return reinterpret_cast<const unsigned char*>(bytes_.data()) + at;
  }

  std::string bytes_;
  SealParameters parameters_;
};

// The 52 bytes before the ciphertext.
std::string SealedHeader(const SealParameters& parameters, const unsigned char* salt, const unsigned char* nonce);

// The block text of a blob.
std::string WrapSealedBlock(std::string_view blob);

// The blob of the first block in `text`: from its BEGIN line to its END line, whatever
// text surrounds them. Lines may end in CR LF or LF, blanks around a line are dropped,
// and the base64 may be wrapped at any width. Throws SealedBlockError.
std::string UnwrapSealedBlock(std::string_view text);

// Whether a carrier's message is a sealed block: it starts with the BEGIN line.
bool IsSealedMessage(std::string_view message) noexcept;
// How many bytes of a message IsSealedMessage needs to see.
inline constexpr std::size_t kSealedSignatureBytes = kSealedBegin.size() + 1;

// The length of the block that seals a message of `plaintextBytes` bytes.
std::size_t SealedBlockLength(std::size_t plaintextBytes) noexcept;
// The longest message whose block is at most `capacity` bytes long; nothing when not even
// an empty one fits.
std::optional<std::size_t> LongestSealedMessage(std::size_t capacity) noexcept;

}  // namespace velkast
