// Attached files against the envelope written and read by the model, and damaged
// envelopes from a table.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "codec/Attachment.h"
#include "support/EnvelopeModel.h"

namespace velkast {
namespace {

using test::ModelEnvelope;
using test::ModelRead;

std::string Bytes(std::size_t n) {
  std::string bytes(n, '\0');
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 131 + 7) & 0xFF);
  return bytes;
}

TEST(Attachment, MatchesTheModelBothWays) {
  const std::string names[] = {"a", "letter 2027.txt", "\xC3\xA9t\xC3\xA9 \xD0\x96.pdf", std::string(255, 'n')};
  for (const std::string& name : names) {
    for (const std::size_t size : {0u, 1u, 2u, 3u, 4u, 70000u}) {
      SCOPED_TRACE(name.substr(0, 20) + " " + std::to_string(size));
      const std::string bytes = Bytes(size);
      const std::string envelope = MakeAttachment(name, bytes);
      EXPECT_EQ(envelope, ModelEnvelope(name, bytes));
      EXPECT_EQ(envelope.size(), size + AttachmentOverhead(name.size()));
      ASSERT_EQ(ModelRead(envelope), (test::ModelFile{name, bytes}));
      // Read back with the carrier's padding, whatever it is.
      for (const char* padding : {"", " ", "  "}) {
        const std::string message = ModelEnvelope(name, bytes) + padding;
        ASSERT_TRUE(IsAttachment(message));
        const auto read = ReadAttachment(message);
        ASSERT_TRUE(std::holds_alternative<AttachedFile>(read)) << DescribeDamage(std::get<AttachmentDamage>(read));
        EXPECT_EQ(std::get<AttachedFile>(read).name, name);
        EXPECT_EQ(std::get<AttachedFile>(read).bytes, bytes);
      }
    }
  }
}

TEST(Attachment, LargestFileLeavesRoomForTheEnvelope) {
  EXPECT_EQ(LargestAttachedFile(100, 10), 100u - 24u);
  EXPECT_EQ(LargestAttachedFile(24, 10), 0u);
  EXPECT_EQ(LargestAttachedFile(23, 10), std::nullopt);
}

TEST(Attachment, OnlyTheTagMakesAnAttachment) {
  EXPECT_TRUE(IsAttachment("VKF1"));
  EXPECT_FALSE(IsAttachment("VKF"));
  EXPECT_FALSE(IsAttachment("vkf1 a letter"));
  EXPECT_FALSE(IsAttachment(""));
}

// An envelope of "ab.txt" holding "hello", damaged in one place each.
TEST(Attachment, DamagedEnvelopesAreRefused) {
  const std::string good = ModelEnvelope("ab.txt", "hello");
  const auto with = [&](std::size_t at, char byte) {
    std::string s = good;
    s[at] = byte;
    return s;
  };
  const auto nameLength = [&](std::uint32_t n) {
    std::string s = good;
    s[4] = static_cast<char>(n & 0xFF);
    s[5] = static_cast<char>(n >> 8);
    return s;
  };
  // The size field says one byte more than the file holds (with a checksum that fits).
  std::string oversized = "VKF1";
  test::ModelPut(oversized, 6, 2);
  oversized += "ab.txt";
  test::ModelPut(oversized, 6, 4);
  oversized += "hello";
  test::ModelPut(oversized, test::ModelCrc32(oversized), 4);
  const struct {
    const char* what;
    std::string message;
    AttachmentDamage damage;
  } cases[] = {
      {"tag alone", "VKF1", AttachmentDamage::CutShort},
      {"half a name length", "VKF1\x06", AttachmentDamage::CutShort},
      {"name cut", good.substr(0, 9), AttachmentDamage::CutShort},
      {"size cut", good.substr(0, 14), AttachmentDamage::CutShort},
      {"bytes cut", good.substr(0, 18), AttachmentDamage::CutShort},
      {"checksum cut", good.substr(0, good.size() - 1), AttachmentDamage::CutShort},
      {"size beyond the end", oversized, AttachmentDamage::CutShort},
      {"empty name", nameLength(0), AttachmentDamage::NameLength},
      {"name of 256", nameLength(256), AttachmentDamage::NameLength},
      {"name of 65535", nameLength(65535), AttachmentDamage::NameLength},
      {"a name byte changed", with(6, 'A'), AttachmentDamage::Checksum},
      {"a file byte changed", with(16, 'H'), AttachmentDamage::Checksum},
      {"the checksum changed", with(good.size() - 1, static_cast<char>(good.back() ^ 1)), AttachmentDamage::Checksum},
      {"three spaces after", good + "   ", AttachmentDamage::TrailingBytes},
      {"a letter after", good + "x", AttachmentDamage::TrailingBytes},
      {"a NUL after", good + std::string(1, '\0'), AttachmentDamage::TrailingBytes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(ModelRead(c.message));
    ASSERT_TRUE(IsAttachment(c.message));
    const auto read = ReadAttachment(c.message);
    ASSERT_TRUE(std::holds_alternative<AttachmentDamage>(read));
    EXPECT_EQ(std::get<AttachmentDamage>(read), c.damage);
  }
}

}  // namespace
}  // namespace velkast
