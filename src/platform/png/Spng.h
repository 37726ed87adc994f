#pragma once

#include <spng.h>

#include <memory>

namespace velkast {

struct SpngContextFree {
  void operator()(spng_ctx* ctx) const noexcept { spng_ctx_free(ctx); }
};
using SpngContext = std::unique_ptr<spng_ctx, SpngContextFree>;

}  // namespace velkast
