#include "platform/seal/Seal.h"

#include <sodium.h>

#include <cstring>
#include <stdexcept>

namespace velkast {
namespace {

static_assert(kSealParameters == SealParameters{crypto_pwhash_OPSLIMIT_MODERATE, crypto_pwhash_MEMLIMIT_MODERATE / 1024});
static_assert(kOpenLimits == SealParameters{crypto_pwhash_OPSLIMIT_SENSITIVE, crypto_pwhash_MEMLIMIT_SENSITIVE / 1024});
static_assert(kLeastParameters.opslimit >= crypto_pwhash_OPSLIMIT_MIN &&
              kLeastParameters.memlimitKiB * 1024 >= crypto_pwhash_MEMLIMIT_MIN);
static_assert(kSaltBytes == crypto_pwhash_SALTBYTES);
static_assert(kNonceBytes == crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
static_assert(kTagBytes == crypto_aead_xchacha20poly1305_ietf_ABYTES);

void InitSodium() {
  if (sodium_init() < 0) throw std::runtime_error("the cryptography library cannot start");
}

Secret DeriveKey(const Secret& passphrase, const unsigned char* salt, const SealParameters& parameters) {
  Secret key(crypto_aead_xchacha20poly1305_ietf_KEYBYTES);
  key.SetSize(key.Capacity());
  const std::size_t memlimit = static_cast<std::size_t>(parameters.memlimitKiB) * 1024;
  if (crypto_pwhash(key.Data(), key.Size(), reinterpret_cast<const char*>(passphrase.Data()), passphrase.Size(), salt,
                    parameters.opslimit, memlimit, crypto_pwhash_ALG_ARGON2ID13) != 0) {
    throw std::runtime_error("there is not enough memory to derive the key (" +
                             std::to_string(parameters.memlimitKiB / 1024) + " MiB)");
  }
  return key;
}

const unsigned char* Bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// The message, its mark and the zero bytes after it, `length` bytes in all.
Secret Padded(std::string_view message, std::size_t length) {
  Secret padded(length);
  if (!message.empty()) std::memcpy(padded.Data(), message.data(), message.size());
  padded.Data()[message.size()] = kPaddingMark;
  std::memset(padded.Data() + message.size() + 1, 0, length - message.size() - 1);
  padded.SetSize(length);
  return padded;
}

}  // namespace

std::string SealMessage(std::string_view plaintext, const Secret& passphrase, std::optional<std::size_t> fillCapacity,
                        const SealParameters& parameters) {
  std::size_t length = PaddedLength(plaintext.size());
  if (fillCapacity) {
    const std::optional<std::size_t> fill = FillLength(*fillCapacity);
    if (!fill || *fill <= plaintext.size()) throw std::length_error("the message is too long to fill this picture");
    length = *fill;
  }
  InitSodium();
  const Secret padded = Padded(plaintext, length);
  unsigned char salt[kSaltBytes];
  unsigned char nonce[kNonceBytes];
  randombytes_buf(salt, sizeof salt);
  randombytes_buf(nonce, sizeof nonce);
  const Secret key = DeriveKey(passphrase, salt, parameters);
  std::string blob = SealedHeader(parameters, salt, nonce);
  blob.resize(kSealedHeaderBytes + padded.Size() + kTagBytes);
  unsigned long long sealed = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(reinterpret_cast<unsigned char*>(blob.data()) + kSealedHeaderBytes, &sealed,
                                             padded.Data(), padded.Size(), Bytes(blob), kSealedHeaderBytes, nullptr,
                                             nonce, key.Data());
  return WrapSealedBlock(blob);
}

std::optional<Secret> OpenSealedBlob(const SealedBlob& blob, const Secret& passphrase) {
  InitSodium();
  const Secret key = DeriveKey(passphrase, blob.Salt(), blob.Parameters());
  const std::string_view ciphertext = blob.Ciphertext();
  Secret plaintext(ciphertext.size() - kTagBytes);
  unsigned long long opened = 0;
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(plaintext.Data(), &opened, nullptr, Bytes(ciphertext),
                                                 ciphertext.size(), Bytes(blob.Header()), kSealedHeaderBytes,
                                                 blob.Nonce(), key.Data()) != 0) {
    return std::nullopt;
  }
  plaintext.SetSize(static_cast<std::size_t>(opened));
  if (blob.Padded()) {
    const std::optional<std::size_t> length = UnpaddedLength(plaintext.View());
    if (!length) {
      throw SealedBlockError(SealedBlockError::Kind::Malformed,
                             "the sealed message opened, but its padding is damaged (no 0x80 before its zero bytes)");
    }
    plaintext.SetSize(*length);
  }
  return plaintext;
}

}  // namespace velkast
