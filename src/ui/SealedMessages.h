#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/seal/SealedBlock.h"
#include "platform/seal/Secret.h"

class QWidget;

namespace velkast {

// The windows' sealed messages: how long one may be, sealing a typed one, and opening one
// through the passphrase window. The messages themselves stay in secret memory.

// The key derivation's limits for the messages the windows seal; tests lower them.
extern SealParameters NewSealParameters;

// The longest UTF-8 message that fits a picture holding `capacity` bytes once sealed;
// nothing when not even an empty one does.
std::optional<int> SealedMessageLimit(int capacity);

// The block that seals `plaintext` with `passphrase`.
std::string SealNewMessage(const Secret& plaintext, const Secret& passphrase);

// The message a sealed block holds, once the user has given its passphrase in the
// passphrase window over `owner`; nothing when the user cancelled, or, told in a box, when
// the block is damaged.
std::optional<Secret> OpenSealedMessage(QWidget* owner, std::string_view stored);

// Whether the bytes are well-formed UTF-8.
bool IsUtf8(std::string_view bytes) noexcept;

}  // namespace velkast
