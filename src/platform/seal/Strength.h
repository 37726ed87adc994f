#pragma once

#include "platform/seal/Secret.h"

namespace velkast {

// A new passphrase's strength as zxcvbn (Debian's libzxcvbn) estimates it: the bits of
// guessing an attacker who knows common words, names, keyboard runs, dates and
// substitutions would need. Said to the user before sealing; never a reason to refuse.
struct PassphraseStrength {
  double bits = 0;
  bool Weak() const noexcept;
};

// Below this many bits a passphrase is called weak.
inline constexpr double kWeakPassphraseBits = 50;

// The estimate for `passphrase`, worked out on a NUL-terminated copy in secret memory;
// the stack the estimator used is cleared after it.
PassphraseStrength EstimateStrength(const Secret& passphrase);

}  // namespace velkast
