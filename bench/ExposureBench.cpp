// The exposure scan of a 1600 x 1200 bitmap, and the carrier of the longest message
// written by either rule, against a memcpy of that bitmap's bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "RandomBitmap.h"
#include "Ratios.h"
#include "codec/Carrier.h"
#include "codec/Exposure.h"

namespace velkast::bench {
namespace {

void BM_ExposureScan(benchmark::State& state) {
  const TBitmap picture = RandomBitmap();
  for (auto _ : state) {
    WsScan scan(kW, kH, false);
    for (int y = 0; y < kH; ++y) scan.Add(picture.ScanLine(y));
    WsExposure e = SummarizeWs(scan, kH);
    benchmark::DoNotOptimize(e);
  }
}

// Each run writes into a fresh copy of the cover, as hide does.
void WriteCarrierBench(benchmark::State& state, WriteRule rule) {
  const TBitmap cover = RandomBitmap();
  const std::string message = RandomBytes(static_cast<std::size_t>(ComputeMaxMessageLength(kW, kH)));
  TBitmap carrier = cover;
  for (auto _ : state) {
    std::memcpy(carrier.ScanLine(0), cover.ScanLine(0), cover.Stride() * kH);
    WriteCarrier(carrier, kW, kH, message, rule);
    benchmark::ClobberMemory();
  }
}

void BM_WriteCarrierKeepHighBits(benchmark::State& state) { WriteCarrierBench(state, WriteRule::KeepHighBits); }
void BM_WriteCarrierClosest(benchmark::State& state) { WriteCarrierBench(state, WriteRule::Closest); }

BENCHMARK(BM_ExposureScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteCarrierKeepHighBits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteCarrierClosest)->Unit(benchmark::kMillisecond);

const bool kRatios = [] {
  AddRatio("exposure scan, 1600 x 1200 / memcpy", "BM_ExposureScan", kCopyFloor);
  AddRatio("copy + WriteCarrier 999,999 bytes, keep high bits / memcpy", "BM_WriteCarrierKeepHighBits", kCopyFloor);
  AddRatio("copy + WriteCarrier 999,999 bytes, closest / memcpy", "BM_WriteCarrierClosest", kCopyFloor);
  return true;
}();

}  // namespace
}  // namespace velkast::bench
