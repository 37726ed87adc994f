// The byte <-> character table of message text, without Qt.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <set>

#include "platform/qt/Ansi.h"

namespace velkast {
namespace {

TEST(AnsiTable, EveryByteHasItsOwnCharacterAndComesBack) {
  std::set<char32_t> seen;
  for (int b = 0; b < 256; ++b) {
    const char32_t c = AnsiToCodePoint(static_cast<unsigned char>(b));
    EXPECT_TRUE(seen.insert(c).second) << "byte " << b;
    const auto back = CodePointToAnsi(c);
    ASSERT_TRUE(back.has_value()) << "byte " << b;
    EXPECT_EQ(*back, b);
  }
}

// The system's own Windows-1252 converter is the reference for the defined positions;
// exactly the positions it leaves undefined are the C1 controls of the same number.
TEST(AnsiTable, MatchesTheSystemConverter) {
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
      EXPECT_EQ(AnsiToCodePoint(static_cast<unsigned char>(b)), static_cast<char32_t>(b));
      continue;
    }
    const char32_t expected = out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<char32_t>(out[3]) << 24);
    EXPECT_EQ(AnsiToCodePoint(static_cast<unsigned char>(b)), expected) << "byte " << b;
  }
  iconv_close(cd);
  EXPECT_EQ(undefined, (std::set<int>{0x81, 0x8D, 0x8F, 0x90, 0x9D}));
}

TEST(AnsiTable, KnownCharactersAndRefusedOnes) {
  const struct {
    char32_t c;
    int byte;  // -1: cannot be held
  } cases[] = {
      {U'A', 0x41},   {0x20AC, 0x80},  // euro sign
      {0x0178, 0x9F}, {0x00A0, 0xA0}, {0x00FF, 0xFF}, {0x0081, 0x81}, {0x009D, 0x9D},
      {0x2190, -1},                    // leftwards arrow
      {0x0080, -1},                    // a C1 control whose byte holds the euro sign
      {0x009F, -1},   {0x0100, -1},   {0xD800, -1}, {0xFFFD, -1}, {0x1F600, -1},
  };
  for (const auto& k : cases) {
    const auto b = CodePointToAnsi(k.c);
    if (k.byte < 0) {
      EXPECT_FALSE(b.has_value()) << std::hex << static_cast<std::uint32_t>(k.c);
    } else {
      ASSERT_TRUE(b.has_value()) << std::hex << static_cast<std::uint32_t>(k.c);
      EXPECT_EQ(*b, k.byte);
    }
  }
}

}  // namespace
}  // namespace velkast
