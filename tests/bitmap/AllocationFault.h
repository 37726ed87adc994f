#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "platform/bitmap/PixelFault.h"

namespace velkast::test {

// Makes pixel allocations fail where `fails` says so, or only watches them, for as long as
// it lives.
class AllocationFault {
 public:
  explicit AllocationFault(std::function<bool(std::uint64_t bytes)> fails) {
    SetPixelAllocationFault(std::move(fails));
  }
  ~AllocationFault() { SetPixelAllocationFault(nullptr); }
  AllocationFault(const AllocationFault&) = delete;
  AllocationFault& operator=(const AllocationFault&) = delete;
};

}  // namespace velkast::test
