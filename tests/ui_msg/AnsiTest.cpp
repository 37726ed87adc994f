// Message bytes as Qt text and back.
#include <gtest/gtest.h>

#include <QString>

#include "platform/qt/Ansi.h"

namespace velkast {
namespace {

TEST(AnsiText, AllBytesRoundTrip) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const QString text = AnsiToQString(all);
  ASSERT_EQ(text.size(), 256);
  EXPECT_EQ(text.at(0x80), QChar(0x20AC));
  EXPECT_EQ(text.at(0x8D), QChar(0x008D));
  const auto back = QStringToAnsi(text);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, all);
}

TEST(AnsiText, RefusesWholeTextWithACharacterItCannotHold) {
  for (const QString& s : {QStringLiteral("a\u2190b"), QString::fromUtf8("x\xF0\x9F\x98\x80"), QStringLiteral("\u0080")})
    EXPECT_FALSE(QStringToAnsi(s).has_value()) << s.toStdString();
  EXPECT_EQ(QStringToAnsi(QStringLiteral("\u20AC\u0178\u00E9")), std::string("\x80\x9F\xE9"));
}

}  // namespace
}  // namespace velkast
