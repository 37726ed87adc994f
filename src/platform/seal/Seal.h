#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/seal/SealedBlock.h"
#include "platform/seal/Secret.h"

namespace velkast {

// Sealing and opening with libsodium alone: the key is Argon2id (version 1.3) of the
// passphrase's bytes with the blob's salt and limits, the cipher XChaCha20-Poly1305 (IETF)
// with the blob's first 52 bytes as associated data.
//
// How a front end seals a message (UTF-8 text or any bytes) into a carrier:
//   MakeNonDumpable();                          // NonDumpable.h: before the first secret
//   Secret passphrase = ...;                    // typed straight into a Secret
//   const PassphraseStrength s = EstimateStrength(passphrase);  // Strength.h
//   if (s.Weak()) ... say so, with s.bits ...   // never refuse for it
//   const auto most = LongestSealedMessage(capacity);  // nothing: too small to seal into
//   std::string block = SealMessage(message.View(), passphrase);  // the carrier's message
// and opens one:
//   if (IsSealedMessage(stored)) {
//     const SealedBlob blob(UnwrapSealedBlock(stored));  // throws SealedBlockError
//     std::optional<Secret> message = OpenSealedBlob(blob, passphrase);  // nothing: wrong
//   }
// The message to seal and the opened one are best kept in a Secret too.

// The block text that seals `plaintext`, with a fresh random salt and nonce, padded the
// least (PaddedLength) or, given `fillCapacity`, to the largest block that capacity holds.
// `parameters` are the derivation's limits, recorded in the blob; anything but
// kSealParameters is for tests. Throws std::length_error when the message does not fit
// `fillCapacity` (LongestSealedMessage(capacity, true) says what does), std::runtime_error
// when the derivation finds too little memory.
std::string SealMessage(std::string_view plaintext, const Secret& passphrase,
                        std::optional<std::size_t> fillCapacity = std::nullopt,
                        const SealParameters& parameters = kSealParameters);

// The message a blob seals, padding removed, derived with the limits the blob records;
// nothing when the passphrase does not open it or any of its bytes was altered. Throws
// SealedBlockError (Malformed) for a padded blob whose padding is not of its form, which
// only a faulty sealer makes, and std::runtime_error when the derivation finds too little
// memory.
std::optional<Secret> OpenSealedBlob(const SealedBlob& blob, const Secret& passphrase);

}  // namespace velkast
