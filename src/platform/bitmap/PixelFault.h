#pragma once

#include <cstdint>
#include <functional>

namespace velkast {

// For tests: while set, NewPixels fails as out of memory whenever `fails(bytes)` is true.
void SetPixelAllocationFault(std::function<bool(std::uint64_t bytes)> fails);

}  // namespace velkast
