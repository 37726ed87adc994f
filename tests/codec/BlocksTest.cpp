// The row-at-a-time block routines against a plain model of one 12-byte block:
// pixel j holds blue, green, red, and channel c of pixel j keeps field j of message byte
// (red 0, green 1, blue 2). Bytes around the blocks are guards that must not change.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "codec/Blocks.h"

namespace velkast {
namespace {

constexpr std::size_t kGuard = 16;

std::vector<std::uint8_t> RandomBytes(std::size_t n, std::mt19937& rng) {
  std::vector<std::uint8_t> v(n);
  for (auto& b : v) b = static_cast<std::uint8_t>(rng());
  return v;
}

void ModelEmbed(std::uint8_t* pixels, const std::uint8_t* message, std::size_t count) {
  for (std::size_t t = 0; t < count; ++t) {
    for (int j = 0; j < 4; ++j) {
      std::uint8_t* pixel = pixels + 12 * t + 3 * j;  // blue, green, red
      for (int i = 0; i < 3; ++i) {
        std::uint8_t& channel = pixel[2 - i];
        channel = static_cast<std::uint8_t>((channel & 0xFC) | ((message[3 * t + i] >> (2 * j)) & 3));
      }
    }
  }
}

void ModelExtract(const std::uint8_t* pixels, std::uint8_t* message, std::size_t count) {
  for (std::size_t t = 0; t < count; ++t) {
    for (int i = 0; i < 3; ++i) {
      int value = 0;
      for (int j = 0; j < 4; ++j) value |= (pixels[12 * t + 3 * j + 2 - i] & 3) << (2 * j);
      message[3 * t + i] = static_cast<std::uint8_t>(value);
    }
  }
}

// Short runs, and one long one.
const std::size_t kCounts[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 11, 12, 13, 15, 16, 17, 20, 399};

TEST(CodecBlocks, EmbedMatchesTheModelAndTouchesNothingElse) {
  std::mt19937 rng(77);
  for (std::size_t count : kCounts) {
    SCOPED_TRACE(std::to_string(count) + " blocks");
    const std::vector<std::uint8_t> cover = RandomBytes(12 * count + 2 * kGuard, rng);
    // The message lies between guards too; it must come out unchanged.
    std::vector<std::uint8_t> message = RandomBytes(3 * count + 2 * kGuard, rng);
    const std::vector<std::uint8_t> messageBefore = message;
    std::vector<std::uint8_t> got = cover, want = cover;
    blocks::Embed(got.data() + kGuard, message.data() + kGuard, count);
    ModelEmbed(want.data() + kGuard, message.data() + kGuard, count);
    EXPECT_EQ(got, want);
    EXPECT_EQ(message, messageBefore);
  }
}

TEST(CodecBlocks, ExtractMatchesTheModelAndWritesOnlyItsBytes) {
  std::mt19937 rng(78);
  for (std::size_t count : kCounts) {
    SCOPED_TRACE(std::to_string(count) + " blocks");
    const std::vector<std::uint8_t> pixels = RandomBytes(12 * count + 2 * kGuard, rng);
    const std::vector<std::uint8_t> before = RandomBytes(3 * count + 2 * kGuard, rng);
    std::vector<std::uint8_t> got = before, want = before;
    blocks::Extract(pixels.data() + kGuard, got.data() + kGuard, count);
    ModelExtract(pixels.data() + kGuard, want.data() + kGuard, count);
    EXPECT_EQ(got, want);
  }
}

// Every byte value in every position of a triplet, through embed and back.
TEST(CodecBlocks, EveryByteValueRoundTrips) {
  std::vector<std::uint8_t> message(3 * 256);
  for (int v = 0; v < 256; ++v) {
    message[3 * v] = static_cast<std::uint8_t>(v);
    message[3 * v + 1] = static_cast<std::uint8_t>(255 - v);
    message[3 * v + 2] = static_cast<std::uint8_t>(v * 37 + 11);
  }
  std::vector<std::uint8_t> pixels(12 * 256, 0xA5);
  blocks::Embed(pixels.data(), message.data(), 256);
  std::vector<std::uint8_t> back(message.size());
  blocks::Extract(pixels.data(), back.data(), 256);
  EXPECT_EQ(back, message);
  for (std::uint8_t p : pixels) ASSERT_EQ(p & 0xFC, 0xA4);
}

}  // namespace
}  // namespace velkast
