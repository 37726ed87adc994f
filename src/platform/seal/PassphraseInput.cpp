#include "platform/seal/PassphraseInput.h"

#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "platform/file/File.h"
#include "platform/text/Utf8.h"

namespace velkast {

Secret ReadPassphraseLine(int fd) {
  // Room for the longest passphrase and its line break, LF or CR LF.
  Secret secret(kPassphraseMaxBytes + 2);
  const auto tooLong = [] {
    return PassphraseError("the passphrase is longer than " + std::to_string(kPassphraseMaxBytes) + " bytes");
  };
  std::size_t size = 0;
  for (;;) {
    if (size == secret.Capacity()) throw tooLong();
    const ssize_t n = ::read(fd, secret.Data() + size, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw PassphraseError("cannot read the passphrase: " + ErrorText(errno));
    if (n == 0) break;
    if (secret.Data()[size] == '\n') break;
    ++size;
  }
  if (size > 0 && secret.Data()[size - 1] == '\r') --size;
  if (size > kPassphraseMaxBytes) throw tooLong();
  secret.SetSize(size);
  return secret;
}

void CheckPassphrase(const Secret& passphrase) {
  if (passphrase.Size() == 0) throw PassphraseError("the passphrase is empty");
  const std::string_view text = passphrase.View();
  for (std::size_t at = 0; at < text.size();) {
    if (!NextUtf8(text, at)) {
      throw PassphraseError("the passphrase is not UTF-8 text (byte " + std::to_string(at + 1) + ")");
    }
  }
}

Secret ReadPassphraseFrom(int fd) {
  Secret passphrase = ReadPassphraseLine(fd);
  CheckPassphrase(passphrase);
  return passphrase;
}

}  // namespace velkast
