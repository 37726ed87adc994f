#pragma once

#include <cstddef>
#include <stdexcept>

#include "platform/seal/Secret.h"

namespace velkast {

// Reading a passphrase from a descriptor or a file: its first line, without its line
// break, straight into a Secret.

// The longest passphrase taken, in bytes.
inline constexpr std::size_t kPassphraseMaxBytes = 4096;

// Why a passphrase was not taken; what() is a clause ("the passphrase is empty") for the
// caller to put after the name of where it came from.
class PassphraseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One line of `fd`, read a byte at a time so that nothing after it is taken from a shared
// descriptor; the line break (LF or CR LF) is dropped. Throws PassphraseError for a line
// longer than kPassphraseMaxBytes or a read error.
Secret ReadPassphraseLine(int fd);

// Refuses an empty passphrase, and one that is not UTF-8 text, as its key would differ
// from the one the same characters give elsewhere. Throws PassphraseError.
void CheckPassphrase(const Secret& passphrase);

// The checked first line of `fd`.
Secret ReadPassphraseFrom(int fd);

}  // namespace velkast
