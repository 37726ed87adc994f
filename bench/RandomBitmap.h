#pragma once

// The inputs the codec's and exposure's benchmarks share: a 1600 x 1200 bitmap of random
// pixels, random message bytes, and the floor their figures are ratios to,
// BM_CopyBitmapBytes, a memcpy of that bitmap's bytes.

#include <cstddef>
#include <string>

#include "platform/bitmap/TBitmap.h"

namespace velkast::bench {

inline constexpr int kW = 1600;
inline constexpr int kH = 1200;
inline constexpr const char* kCopyFloor = "BM_CopyBitmapBytes";

// The same pixels on every call.
TBitmap RandomBitmap();
// The same n bytes on every call.
std::string RandomBytes(std::size_t n);

}  // namespace velkast::bench
