#include "cli/Sealing.h"

#include <cstdio>
#include <string>

#include "cli/Input.h"
#include "cli/Io.h"
#include "cli/Output.h"
#include "cli/MessageText.h"
#include "cli/Passphrase.h"
#include "platform/seal/Seal.h"
#include "platform/seal/SealedBlock.h"
#include "platform/seal/Strength.h"

namespace velkast::cli {
namespace {

// The most unseal reads: far more than the longest block a carrier holds, with room for
// the mail or page around it.
constexpr std::size_t kUnsealInputLimit = 16 * 1024 * 1024;

// The message a block in `text` seals, with the passphrase from where the options say,
// asked for only once the block was found sound. `source` names the text in errors.
Secret OpenSealedText(const Invocation& inv, const std::string& source, std::string_view text) {
  std::optional<SealedBlob> blob;
  try {
    blob.emplace(UnwrapSealedBlock(text));
  } catch (const SealedBlockError& e) {
    const bool missing = e.GetKind() == SealedBlockError::Kind::Missing;
    throw CliError(missing ? kExitNoMessage : kExitUsage, source + ": " + e.what());
  }
  const Secret passphrase = ReadPassphrase(inv, false);
  std::optional<Secret> message;
  try {
    message = OpenSealedBlob(*blob, passphrase);
  } catch (const SealedBlockError& e) {
    throw CliError(kExitUsage, source + ": " + e.what());
  }
  if (!message) {
    throw CliError(kExitNotOpened, source + ": the passphrase does not open this message, or the message was altered");
  }
  return std::move(*message);
}

// The text unseal reads: FILE, or standard input for none or "-". `source` is its name.
std::string ReadSealedText(const Invocation& inv, std::string& source) {
  std::string text;
  const InputRead read = ReadInput(inv, kUnsealInputLimit, kSealedTextWords, [&text](std::size_t room) {
    text.resize(room);
    return text.data();
  });
  source = read.name;
  if (!read.whole) {
    throw CliError(kExitUsage, source + ": more than " + std::to_string(kUnsealInputLimit / (1024 * 1024)) +
                                   " MiB, far longer than any sealed message");
  }
  text.resize(read.bytes);
  return text;
}

// One line when the new passphrase is weak by zxcvbn's estimate; it is used all the same.
void WarnIfWeak(const Secret& passphrase) {
  const PassphraseStrength strength = EstimateStrength(passphrase);
  if (!strength.Weak()) return;
  char bits[32];
  std::snprintf(bits, sizeof bits, "%.0f", strength.bits);
  ReportError(std::string("warning: this passphrase is weak: zxcvbn estimates it at ") + bits + " bits, below " +
              std::to_string(static_cast<int>(kWeakPassphraseBits)) + "; sealing with it all the same");
}

}  // namespace

std::size_t LongestMessageToSeal(const Invocation& inv, std::int32_t capacity, const std::string& cover) {
  const auto longest = LongestSealedMessage(static_cast<std::size_t>(capacity), inv.fill);
  if (!longest) {
    throw CliError(kExitUsage, cover + ": this bitmap holds at most " + std::to_string(capacity) +
                                   " bytes, too few for a sealed message, which takes at least " +
                                   std::to_string(SealedBlockLength(0)));
  }
  return *longest;
}

void RefuseTooLongToSeal(const Invocation& inv, std::optional<std::uint64_t> size, std::int32_t capacity,
                         const std::string& cover) {
  const std::string most = std::to_string(LongestMessageToSeal(inv, capacity, cover));
  throw CliError(kExitUsage, cover + ": message is " + (size ? std::to_string(*size) : "more than " + most) +
                                 " bytes; this bitmap holds at most " + most + " once sealed (" +
                                 std::to_string(capacity) + " unsealed)");
}

std::string SealGivenMessage(const Invocation& inv, std::string_view given, const std::string& source,
                             std::int32_t capacity) {
  if (!inv.binary) CheckUtf8(given, source);
  const Secret passphrase = ReadPassphrase(inv, true);
  WarnIfWeak(passphrase);
  return SealMessage(given, passphrase, inv.fill ? std::optional<std::size_t>(capacity) : std::nullopt);
}

bool OpensSealed(const Invocation& inv, std::string_view stored) noexcept {
  const bool passphraseGiven = inv.passphraseFile || inv.passphraseFd;
  return inv.sealed || IsSealedMessage(stored) || (passphraseGiven && HoldsSealedBlock(stored));
}

std::string_view SealedMessageToWrite(const Invocation& inv, const std::string& path, std::string_view stored,
                                      std::optional<Secret>& opened) {
  if (inv.sealed) {
    if (!IsSealedMessage(stored)) {
      throw CliError(kExitNoMessage, path + ": the message is not sealed; extract without --sealed writes it");
    }
    return stored;
  }
  opened = OpenSealedText(inv, path, stored);
  return opened->View();
}

ExitCode RunUnseal(const Invocation& inv) {
  const std::optional<std::string> output = inv.output ? OutputFile(*inv.output) : std::nullopt;
  std::string source;
  const std::string text = ReadSealedText(inv, source);
  WriteOutput(output, OpenSealedText(inv, source, text).View());
  return kExitOk;
}

}  // namespace velkast::cli
