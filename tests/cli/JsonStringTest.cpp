#include <gtest/gtest.h>

#include <string>

#include "cli/Json.h"

namespace velkast::cli {
namespace {

struct JsonCase {
  std::string input;
  std::string expected;
};

TEST(JsonString, EscapesQuotesBackslashesControlBytesAndInvalidUtf8) {
  const JsonCase cases[] = {
      {"", R"("")"},
      {"photo.bmp", R"("photo.bmp")"},
      {R"(a "b" c\d)", R"("a \"b\" c\\d")"},
      {std::string("\x00\x01\n\r\t\x1f\x20\x7f", 8), R"("\u0000\u0001\u000a\u000d\u0009\u001f )" "\x7f\""},
      // Valid UTF-8 of 2, 3 and 4 bytes stays as it is.
      {"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
      // Latin-1 bytes, a lone continuation byte, 0xFF.
      {"caf\xE9", R"("caf\ufffd")"},
      {"\x80x\xFF", R"("\ufffdx\ufffd")"},
      // Truncated sequences: each byte of them is replaced, the next character is kept.
      {"\xE2\x82", R"("\ufffd\ufffd")"},
      {"\xC3\"", R"("\ufffd\"")"},
      // Overlong forms, a surrogate, and a code point above U+10FFFF.
      {"\xC0\xAF", R"("\ufffd\ufffd")"},
      {"\xE0\x80\xAF", R"("\ufffd\ufffd\ufffd")"},
      {"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},
      {"\xF4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},
      // The largest valid code points of each length.
      {"\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF", "\"\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF\""},
  };
  for (const JsonCase& c : cases) {
    EXPECT_EQ(JsonString(c.input), c.expected) << "input of " << c.input.size() << " bytes";
  }
}

}  // namespace
}  // namespace velkast::cli
