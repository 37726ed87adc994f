#pragma once

#include <cstddef>
#include <cstdint>

namespace velkast::blocks {

// A triplet whose four pixels lie in one row occupies 12 contiguous bytes: pixel j holds
// blue, green, red at offsets 3j, 3j + 1, 3j + 2, so message byte i (0 red, 1 green,
// 2 blue) keeps its field j at offset 3j + 2 - i. These routines handle `count` such
// blocks in a row, one after the other, and the `count` triplets (3 * count bytes) that
// they hold; they touch no other byte.

// Replaces the fields of the blocks at `pixels` by those of the bytes at `message`.
void Embed(std::uint8_t* pixels, const std::uint8_t* message, std::size_t count);
// Writes the bytes held by the blocks at `pixels` to `message`.
void Extract(const std::uint8_t* pixels, std::uint8_t* message, std::size_t count);

}  // namespace velkast::blocks
