// Names from outside (a carrier's stored name) that cannot name a new file as they are.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/text/FileName.h"

namespace velkast {
namespace {

// Runs a table of names through FileNameFault and compares the answer with the expected fault,
// where nullopt means the name can be used. The rows sit on the edges of the rules: 255 bytes pass
// and 256 are too long, and "../etc/passwd" counts as a slash, not as dots.
TEST(FileName, NamesFromOutsideThatCannotNameAFile) {
  const struct {
    // A std::string, so the row built with length 3 keeps its zero byte.
    std::string name;
    std::optional<NameFault> fault;
  } cases[] = {
      {"letter.txt", std::nullopt},
      {"two words \xC3\xA9\xE2\x82\xAC.txt", std::nullopt},
      {".hidden", std::nullopt},
      {"...", std::nullopt},
      {std::string(255, 'x'), std::nullopt},
      {"", NameFault::Empty},
      {std::string(256, 'x'), NameFault::TooLong},
      {".", NameFault::Dots},
      {"..", NameFault::Dots},
      {"../etc/passwd", NameFault::Slash},
      {"/etc/passwd", NameFault::Slash},
      {"a/b", NameFault::Slash},
      {std::string("a\0b", 3), NameFault::Nul},
      {"line\nbreak", NameFault::Control},
      {"tab\t", NameFault::Control},
      {"esc\x1B[31m", NameFault::Control},
      {"del\x7F", NameFault::Control},
      {"c1 \xC2\x9B", NameFault::Control},
      {"latin1 \xE9", NameFault::NotUtf8},
      {"overlong \xC0\xAF", NameFault::NotUtf8},
      {"surrogate \xED\xA0\x80", NameFault::NotUtf8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FileNameFault(c.name), c.fault);
  }
}

}  // namespace
}  // namespace velkast
