#include "platform/qt/Ansi.h"

#include <QString>

namespace velkast {

QString AnsiToQString(std::string_view bytes) {
  QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
  QChar* out = text.data();
  for (char b : bytes) *out++ = QChar(static_cast<char16_t>(AnsiToCodePoint(static_cast<unsigned char>(b))));
  return text;
}

bool IsAnsiChar(char16_t c) { return CodePointToAnsi(c).has_value(); }

std::optional<std::string> QStringToAnsi(const QString& text) {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(text.size()));
  for (QChar c : text) {
    // A surrogate half is never a Windows-1252 character, so pairs fail here too.
    const auto b = CodePointToAnsi(c.unicode());
    if (!b) return std::nullopt;
    bytes.push_back(static_cast<char>(*b));
  }
  return bytes;
}

}  // namespace velkast
