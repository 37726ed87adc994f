// The exposure scan of a 1600 x 1200 bitmap, and the carrier of the longest message
// written by either rule, against a memcpy of that bitmap's bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Ratios.h"
#include "codec/Carrier.h"
#include "codec/Exposure.h"

namespace velkast::bench {
namespace {

constexpr int kW = 1600;
constexpr int kH = 1200;

TBitmap RandomBitmap() {
  TBitmap b;
  b.Allocate(kW, kH, TPixelFormat::pf24bit);
  std::mt19937 rng(1);
  for (int y = 0; y < kH; ++y)
    for (std::size_t i = 0; i < b.Stride(); ++i) b.ScanLine(y)[i] = static_cast<std::uint8_t>(rng());
  return b;
}

void BM_CopyBitmap(benchmark::State& state) {
  const TBitmap source = RandomBitmap();
  const std::size_t bytes = source.Stride() * kH;
  std::vector<std::uint8_t> target(bytes);
  for (auto _ : state) {
    std::memcpy(target.data(), source.ScanLine(0), bytes);
    benchmark::ClobberMemory();
  }
}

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
  std::string message(static_cast<std::size_t>(ComputeMaxMessageLength(kW, kH)), '\0');
  std::mt19937 rng(2);
  for (char& c : message) c = static_cast<char>(rng());
  TBitmap carrier = cover;
  for (auto _ : state) {
    std::memcpy(carrier.ScanLine(0), cover.ScanLine(0), cover.Stride() * kH);
    WriteCarrier(carrier, kW, kH, message, rule);
    benchmark::ClobberMemory();
  }
}

void BM_WriteCarrierKeepHighBits(benchmark::State& state) { WriteCarrierBench(state, WriteRule::KeepHighBits); }
void BM_WriteCarrierClosest(benchmark::State& state) { WriteCarrierBench(state, WriteRule::Closest); }

BENCHMARK(BM_CopyBitmap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExposureScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteCarrierKeepHighBits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteCarrierClosest)->Unit(benchmark::kMillisecond);

const bool kRatios = [] {
  AddRatio("exposure scan, 1600 x 1200 / memcpy", "BM_ExposureScan", "BM_CopyBitmap");
  AddRatio("copy + WriteCarrier 999,999 bytes, keep high bits / memcpy", "BM_WriteCarrierKeepHighBits", "BM_CopyBitmap");
  AddRatio("copy + WriteCarrier 999,999 bytes, closest / memcpy", "BM_WriteCarrierClosest", "BM_CopyBitmap");
  return true;
}();

}  // namespace
}  // namespace velkast::bench
