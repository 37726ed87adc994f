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
using EmbedFunction = void (*)(std::uint8_t* pixels, const std::uint8_t* message, std::size_t count);
// Writes the bytes held by the blocks at `pixels` to `message`.
using ExtractFunction = void (*)(const std::uint8_t* pixels, std::uint8_t* message, std::size_t count);

// Plain C++, on any machine.
void EmbedPortable(std::uint8_t* pixels, const std::uint8_t* message, std::size_t count);
void ExtractPortable(const std::uint8_t* pixels, std::uint8_t* message, std::size_t count);

// With SSSE3 byte shuffles, four blocks at a time; only where Ssse3Available().
bool Ssse3Available() noexcept;
void EmbedSsse3(std::uint8_t* pixels, const std::uint8_t* message, std::size_t count);
void ExtractSsse3(const std::uint8_t* pixels, std::uint8_t* message, std::size_t count);

// The same with AVX2, eight blocks at a time; only where Avx2Available().
bool Avx2Available() noexcept;
void EmbedAvx2(std::uint8_t* pixels, const std::uint8_t* message, std::size_t count);
void ExtractAvx2(const std::uint8_t* pixels, std::uint8_t* message, std::size_t count);

// The fastest pair this machine runs.
EmbedFunction Embedder() noexcept;
ExtractFunction Extractor() noexcept;

}  // namespace velkast::blocks
