#include "ui/SealedMessages.h"

#include <cctype>

#include "platform/qt/Dialogs.h"
#include "platform/seal/Seal.h"
#include "platform/text/Utf8.h"
#include "ui/VelkastPassphrase.h"

namespace velkast {

SealParameters NewSealParameters = kSealParameters;

std::optional<int> SealedMessageLimit(int capacity) {
  if (capacity < 0) return std::nullopt;
  const std::optional<std::size_t> longest = LongestSealedMessage(static_cast<std::size_t>(capacity));
  if (!longest) return std::nullopt;
  return static_cast<int>(*longest);
}

std::string SealNewMessage(const Secret& plaintext, const Secret& passphrase) {
  return SealMessage(plaintext.View(), passphrase, std::nullopt, NewSealParameters);
}

std::optional<Secret> OpenSealedMessage(QWidget* owner, std::string_view stored) {
  std::optional<SealedBlob> blob;
  try {
    blob.emplace(UnwrapSealedBlock(stored));
  } catch (const SealedBlockError& error) {
    std::string reason = error.what();
    if (!reason.empty()) reason[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(reason[0])));
    MessageDlg(QStringLiteral("The sealed message cannot be opened; it is shown as stored."),
               TMsgDlgType::mtInformation, QString::fromStdString(reason + "."));
    return std::nullopt;
  }
  std::optional<Secret> opened;
  const bool ok = AskPassphraseToOpen(owner, [&](const Secret& passphrase) {
    opened = OpenSealedBlob(*blob, passphrase);
    return opened.has_value();
  });
  if (!ok) opened.reset();
  return opened;
}

bool IsUtf8(std::string_view bytes) noexcept {
  for (std::size_t at = 0; at < bytes.size();)
    if (!NextUtf8(bytes, at)) return false;
  return true;
}

}  // namespace velkast
