#include "platform/seal/Strength.h"

#include <sodium.h>
#include <zxcvbn.h>

#include <cstring>

namespace velkast {

bool PassphraseStrength::Weak() const noexcept { return bits < kWeakPassphraseBits; }

PassphraseStrength EstimateStrength(const Secret& passphrase) {
  Secret text(passphrase.Size() + 1);
  if (passphrase.Size() > 0) std::memcpy(text.Data(), passphrase.Data(), passphrase.Size());
  text.Data()[passphrase.Size()] = '\0';
  const double bits = ZxcvbnMatch(reinterpret_cast<const char*>(text.Data()), nullptr, nullptr);
  // The estimator keeps parts of what it matches in buffers on the stack.
  sodium_stackzero(64 * 1024);
  return {bits};
}

}  // namespace velkast
