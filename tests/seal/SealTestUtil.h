#pragma once

#include <cstring>
#include <string_view>

#include "platform/seal/PassphraseInput.h"
#include "platform/seal/SealedBlock.h"
#include "platform/seal/Secret.h"

namespace velkast::sealtest {

// libsodium's least derivation limits: a seal in milliseconds. The blob records them, and
// opening honours what the blob records.
inline constexpr SealParameters kFast{1, 8};

inline Secret Passphrase(std::string_view text) {
  Secret secret(kPassphraseMaxBytes);
  std::memcpy(secret.Data(), text.data(), text.size());
  secret.SetSize(text.size());
  return secret;
}

}  // namespace velkast::sealtest
