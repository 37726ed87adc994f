#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/seal/Secret.h"
#include "platform/seal/SealedBlock.h"

namespace velkast {

// Sealing and opening with libsodium alone: the key is Argon2id (version 1.3) of the
// passphrase's bytes with the blob's salt and limits, the cipher XChaCha20-Poly1305 (IETF)
// with the blob's first 52 bytes as associated data.

// The block text that seals `plaintext`, with a fresh random salt and nonce. `parameters`
// are the derivation's limits, recorded in the blob; anything but kSealParameters is for
// tests. Throws std::runtime_error when the derivation finds too little memory.
std::string SealMessage(std::string_view plaintext, const Secret& passphrase,
                        const SealParameters& parameters = kSealParameters);

// The message a blob seals, derived with the limits it records; nothing when the
// passphrase does not open it or any of its bytes was altered. Throws std::runtime_error
// when the derivation finds too little memory.
std::optional<std::string> OpenSealedBlob(const SealedBlob& blob, const Secret& passphrase);

}  // namespace velkast
