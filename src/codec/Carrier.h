#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/bitmap/TBitmap.h"

namespace velkast {

// The carrier: a marker row (row 1), a 24-bit length header (row 2, columns 1-4) and the
// message bytes, three to every four pixels of the payload walk, all in the two lowest
// bits of the red, green and blue channels of a 24-bit bitmap at least 10 x 4.

inline constexpr std::int32_t MessageLengthCap = 999'999;
inline constexpr int MinCarrierWidth = 10;
inline constexpr int MinCarrierHeight = 4;

// A W x H bitmap is large enough for the carrier; every smaller one is refused when opened.
constexpr bool IsCarrierSize(int W, int H) { return W >= MinCarrierWidth && H >= MinCarrierHeight; }

struct WalkPosition {
  int x;
  int y;
  friend bool operator==(const WalkPosition&, const WalkPosition&) = default;
};

// Every operation expects a 24-bit bitmap with W >= 10 and H >= 4; W and H are the
// caller's recorded size of that bitmap. The reading operations need only the top rows
// they read, so they also take a bitmap that holds just those rows of the picture: the
// marker row, the length header, and for ExtractPayload the top CarrierRows(W, H, L).
// A bitmap smaller than an operation needs is left alone (no pixel is read or written;
// HasMarker answers false, ExtractPayload gives L NUL bytes).
bool HasMarker(const TBitmap& bitmap, int W);
void WriteMarker(TBitmap& bitmap, int W);
void WriteLengthHeader(TBitmap& bitmap, std::int32_t L);
std::int32_t ReadLengthHeader(const TBitmap& bitmap);
bool IsPlausibleLength(std::int32_t L, int W, int H);
WalkPosition NextPayloadPixel(WalkPosition at, int W, int H);
// Payload pixels visited before the walk first revisits one (H >= 5) or leaves the bitmap (H == 4).
std::int64_t WalkCapacity(int W, int H);
// bytes.size() is a multiple of 3 and at most ComputeMaxMessageLength(W, H).
void EmbedPayload(TBitmap& bitmap, int W, int H, std::string_view bytes);
// How many rows from the top a carrier of the stored length L (accepted by
// IsPlausibleLength) occupies: down to the last row that the payload walk of L visits,
// and at least down to the length header.
int CarrierRows(int W, int H, std::int32_t L);
// L has passed IsPlausibleLength(L, W, H); returns exactly L bytes.
std::string ExtractPayload(const TBitmap& bitmap, int W, int H, std::int32_t L);
// The same L bytes, into `out`.
void ExtractPayload(const TBitmap& bitmap, int W, int H, std::int32_t L, std::uint8_t* out);
// The text with 0 to 2 spaces appended, so that its length is a multiple of 3.
std::string PadToTriplets(std::string text);
// How a carrier's fields go into the channel values. Both give values with the same low
// bits, so every reader reads the same carrier.
enum class WriteRule {
  // The field replaces the two low bits (bit 0 in the marker row); bits 2-7 (1-7) stay.
  KeepHighBits,
  // Of the values with those low bits (the replaced value, and that value + 4 and - 4
  // where they stay within 0-255; + 2 and - 2 in the marker row), the one closest to the
  // cover's value; of two equally close, the one closer to the cover's prediction from
  // its eight neighbours (PredictTimesFour); where that is even too (the prediction is
  // the cover's value, as all over a flat area), the larger where the value's byte offset
  // in its row plus its row number is odd, else the smaller, so that a flat area does not
  // lean either way.
  // A value moves by at most 2 (3 from 0 or 255), in the marker row by 1, where a field
  // of bits 2-7 kept would move it by up to 3 (1).
  Closest,
};
// Hides `bytes` (as EmbedPayload takes them): WriteMarker, WriteLengthHeader with their
// count and EmbedPayload, in this order, each value written by `rule`. The bitmap holds
// the whole picture, or only its top NeighbourRows(W, H, count) rows, all that the
// carrier changes or looks at; a smaller one is left alone.
void WriteCarrier(TBitmap& bitmap, int W, int H, std::string_view bytes, WriteRule rule = WriteRule::KeepHighBits);
// The rows the carrier of `bytes` changes and the row below them: its CarrierRows and
// one more, within the picture.
int NeighbourRows(int W, int H, std::size_t bytes);
// Four times the prediction of the value at byte `i` of the row `row` (blue, green, red
// bytes) from the same channel of its eight neighbours in `above`, `row` and `below`:
// twice the sum of the four beside, above and below it, minus the four diagonal ones
// (the weights 1/2 and -1/4 of Ker and Boehme's predictor, whose sum is 1).
constexpr int PredictTimesFour(const std::uint8_t* above, const std::uint8_t* row, const std::uint8_t* below,
                               std::size_t i) {
  return 2 * (row[i - 3] + row[i + 3] + above[i] + below[i]) - (above[i - 3] + above[i + 3] + below[i - 3] + below[i + 3]);
}
std::int32_t ComputeMaxMessageLength(int W, int H);

}  // namespace velkast
