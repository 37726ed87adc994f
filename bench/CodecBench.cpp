// Hiding and reading the largest message in a 1600 x 1200 bitmap, against a memcpy of
// that bitmap's bytes.
#include <benchmark/benchmark.h>

#include <string>

#include "RandomBitmap.h"
#include "Ratios.h"
#include "codec/Carrier.h"

namespace velkast::bench {
namespace {

void BM_EmbedPayload(benchmark::State& state) {
  TBitmap carrier = RandomBitmap();
  const std::string message = RandomBytes(static_cast<std::size_t>(ComputeMaxMessageLength(kW, kH)));
  for (auto _ : state) {
    EmbedPayload(carrier, kW, kH, message);
    benchmark::ClobberMemory();
  }
}

void BM_ExtractPayload(benchmark::State& state) {
  TBitmap carrier = RandomBitmap();
  const std::int32_t L = ComputeMaxMessageLength(kW, kH);
  EmbedPayload(carrier, kW, kH, RandomBytes(static_cast<std::size_t>(L)));
  for (auto _ : state) {
    std::string out = ExtractPayload(carrier, kW, kH, L);
    benchmark::DoNotOptimize(out.data());
  }
}

BENCHMARK(BM_EmbedPayload)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractPayload)->Unit(benchmark::kMillisecond);

const bool kRatios = [] {
  AddRatio("EmbedPayload 999,999 bytes, 1600 x 1200 / memcpy", "BM_EmbedPayload", kCopyFloor);
  AddRatio("ExtractPayload 999,999 bytes, 1600 x 1200 / memcpy", "BM_ExtractPayload", kCopyFloor);
  return true;
}();

}  // namespace
}  // namespace velkast::bench
