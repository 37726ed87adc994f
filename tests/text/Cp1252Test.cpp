// The byte <-> character table of message text, and UTF-8.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <set>
#include <string>

#include "platform/text/Cp1252.h"
#include "platform/text/Utf8.h"

namespace velkast {
namespace {

TEST(Cp1252, EveryByteHasItsOwnCharacterAndComesBack) {
  std::set<char32_t> seen;
  for (int b = 0; b < 256; ++b) {
    const char32_t c = Cp1252Char(static_cast<unsigned char>(b));
    EXPECT_TRUE(seen.insert(c).second) << "byte " << b;
    const auto back = Cp1252Byte(c);
    ASSERT_TRUE(back.has_value()) << "byte " << b;
    EXPECT_EQ(*back, b);
  }
}

// The system's own Windows-1252 converter is the reference for the defined positions;
// exactly the positions it leaves undefined are the C1 controls of the same number.
TEST(Cp1252, MatchesTheSystemConverter) {
  iconv_t cd = iconv_open("UTF-32LE", "CP1252");
  if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "no CP1252 converter installed";
  std::set<int> undefined;
  for (int b = 0; b < 256; ++b) {
    char in = static_cast<char>(b);
    unsigned char out[4] = {};
    char* inp = &in;
    char* outp = reinterpret_cast<char*>(out);
    std::size_t inLeft = 1, outLeft = 4;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == static_cast<std::size_t>(-1)) {
      undefined.insert(b);
      EXPECT_EQ(Cp1252Char(static_cast<unsigned char>(b)), static_cast<char32_t>(b));
      continue;
    }
    const char32_t expected = out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<char32_t>(out[3]) << 24);
    EXPECT_EQ(Cp1252Char(static_cast<unsigned char>(b)), expected) << "byte " << b;
  }
  iconv_close(cd);
  EXPECT_EQ(undefined, (std::set<int>{0x81, 0x8D, 0x8F, 0x90, 0x9D}));
}

TEST(Cp1252, KnownCharactersAndRefusedOnes) {
  const struct {
    char32_t c;
    int byte;  // -1: no byte for it
  } cases[] = {
      {U'A', 0x41},   {0x20AC, 0x80},  // euro sign
      {0x0178, 0x9F}, {0x00A0, 0xA0}, {0x00FF, 0xFF}, {0x0081, 0x81}, {0x009D, 0x9D}, {0x0000, 0x00},
      {0x2190, -1},                    // leftwards arrow
      {0x0080, -1},                    // a C1 control whose byte holds the euro sign
      {0x009F, -1},   {0x0100, -1},   {0xD800, -1}, {0xFFFD, -1}, {0x1F600, -1},
  };
  for (const auto& k : cases) {
    const auto b = Cp1252Byte(k.c);
    if (k.byte < 0) {
      EXPECT_FALSE(b.has_value()) << std::hex << static_cast<std::uint32_t>(k.c);
    } else {
      ASSERT_TRUE(b.has_value()) << std::hex << static_cast<std::uint32_t>(k.c);
      EXPECT_EQ(*b, k.byte);
    }
  }
}

// Every byte written as UTF-8 decodes back to its own character, and the system's
// converter agrees with the UTF-8 written.
TEST(Cp1252, EveryByteAsUtf8AndBack) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::string utf8 = Cp1252ToUtf8(all);
  std::size_t at = 0;
  for (int b = 0; b < 256; ++b) {
    const auto c = NextUtf8(utf8, at);
    ASSERT_TRUE(c.has_value()) << "byte " << b;
    EXPECT_EQ(Cp1252Byte(*c), b);
  }
  EXPECT_EQ(at, utf8.size());
  EXPECT_EQ(Cp1252ToUtf8("caf\xE9 \x80"), "caf\xC3\xA9 \xE2\x82\xAC");
  // ASCII is its own UTF-8; any byte from 0x80 on is not ASCII, wherever it stands and
  // whatever stands beside it (NUL bytes set no bit of their own).
  for (const char beside : {'a', '\0'}) {
    for (int b = 0; b < 256; ++b) {
      const std::string text = std::string(40, beside) + static_cast<char>(b) + beside;
      EXPECT_EQ(IsAscii(text), b < 0x80) << b;
      if (b < 0x80) {
        EXPECT_EQ(Cp1252ToUtf8(text), text);
      }
    }
  }
  EXPECT_TRUE(IsAscii(""));

  iconv_t cd = iconv_open("UTF-8", "UTF-32LE");
  if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "no UTF-32 converter installed";
  std::string units;
  for (int b = 0; b < 256; ++b) {
    const char32_t c = Cp1252Char(static_cast<unsigned char>(b));
    for (int i = 0; i < 4; ++i) units.push_back(static_cast<char>((c >> (8 * i)) & 0xFF));
  }
  std::string expected(4 * units.size(), '\0');
  char* inp = units.data();
  char* outp = expected.data();
  std::size_t inLeft = units.size(), outLeft = expected.size();
  ASSERT_NE(iconv(cd, &inp, &inLeft, &outp, &outLeft), static_cast<std::size_t>(-1));
  iconv_close(cd);
  expected.resize(expected.size() - outLeft);
  EXPECT_EQ(utf8, expected);
}

TEST(Utf8, DecodesWellFormedSequencesAndRefusesTheRest) {
  const struct {
    std::string bytes;
    char32_t c;  // 0xFFFFFFFF: refused
    std::size_t length;
  } cases[] = {
      {"a", U'a', 1},
      {std::string(1, '\0'), 0, 1},
      {"\x7F", 0x7F, 1},  // the first and last value of each length
      {"\xC2\x80", 0x80, 2},
      {"\xDF\xBF", 0x7FF, 2},
      {"\xE0\xA0\x80", 0x800, 3},
      {"\xEF\xBF\xBF", 0xFFFF, 3},
      {"\xF0\x90\x80\x80", 0x10000, 4},
      {"\xC3\xA9", 0xE9, 2},
      {"\xE2\x82\xAC", 0x20AC, 3},
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      {"\xEF\xBB\xBF", 0xFEFF, 3},
      {"\x80", 0xFFFFFFFF, 0},              // a continuation byte alone
      {"\xE9", 0xFFFFFFFF, 0},              // Latin-1, not UTF-8
      {"\xC3", 0xFFFFFFFF, 0},              // cut short
      {"\xE2\x82", 0xFFFFFFFF, 0},
      {"\xC3(", 0xFFFFFFFF, 0},             // no continuation byte
      {"\xC0\xAF", 0xFFFFFFFF, 0},          // overlong
      {"\xE0\x80\xAF", 0xFFFFFFFF, 0},
      {"\xF0\x80\x80\xAF", 0xFFFFFFFF, 0},
      {"\xED\xA0\x80", 0xFFFFFFFF, 0},      // a surrogate
      {"\xF4\x90\x80\x80", 0xFFFFFFFF, 0},  // above U+10FFFF
      {"\xF8\x88\x80\x80\x80", 0xFFFFFFFF, 0},
      {"\xFF", 0xFFFFFFFF, 0},
  };
  for (const auto& k : cases) {
    const std::string text = "x" + k.bytes;
    std::size_t at = 1;
    const auto c = NextUtf8(text, at);
    if (k.c == 0xFFFFFFFF) {
      EXPECT_FALSE(c.has_value()) << testing::PrintToString(k.bytes);
      EXPECT_EQ(at, 1u);
    } else {
      ASSERT_TRUE(c.has_value()) << testing::PrintToString(k.bytes);
      EXPECT_EQ(*c, k.c);
      EXPECT_EQ(at, 1 + k.length);
      std::string back;
      AppendUtf8(back, *c);
      EXPECT_EQ(back, k.bytes);
    }
  }
  std::size_t end = 1;
  EXPECT_FALSE(NextUtf8("x", end).has_value());
}

TEST(Cp1252, DescribesCharacters) {
  EXPECT_EQ(DescribeCharacter(0x03A9), "\"\xCE\xA9\" (U+03A9)");
  EXPECT_EQ(DescribeCharacter(U'a'), "\"a\" (U+0061)");
  EXPECT_EQ(DescribeCharacter(0x1F600), "\"\xF0\x9F\x98\x80\" (U+1F600)");
  EXPECT_EQ(DescribeCharacter(0), "NUL (U+0000)");
  for (char32_t invisible : {0x0001u, 0x0085u, 0x200Bu, 0x202Eu, 0xFEFFu, 0xD800u})
    EXPECT_EQ(DescribeCharacter(invisible).find('"'), std::string::npos) << static_cast<std::uint32_t>(invisible);
}

}  // namespace
}  // namespace velkast
