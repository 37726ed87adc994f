// Hiding and reading the largest message in a 1600 x 1200 bitmap, against a memcpy of
// that bitmap's bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Ratios.h"
#include "codec/Carrier.h"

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

std::string RandomMessage(std::size_t n) {
  std::string s(n, '\0');
  std::mt19937 rng(2);
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

void BM_CopyBitmapBytes(benchmark::State& state) {
  const TBitmap source = RandomBitmap();
  const std::size_t bytes = source.Stride() * kH;
  std::vector<std::uint8_t> target(bytes);
  for (auto _ : state) {
    std::memcpy(target.data(), source.ScanLine(0), bytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_EmbedPayload(benchmark::State& state) {
  TBitmap carrier = RandomBitmap();
  const std::string message = RandomMessage(static_cast<std::size_t>(ComputeMaxMessageLength(kW, kH)));
  for (auto _ : state) {
    EmbedPayload(carrier, kW, kH, message);
    benchmark::ClobberMemory();
  }
}

void BM_ExtractPayload(benchmark::State& state) {
  TBitmap carrier = RandomBitmap();
  const std::int32_t L = ComputeMaxMessageLength(kW, kH);
  EmbedPayload(carrier, kW, kH, RandomMessage(static_cast<std::size_t>(L)));
  for (auto _ : state) {
    std::string out = ExtractPayload(carrier, kW, kH, L);
    benchmark::DoNotOptimize(out.data());
  }
}

BENCHMARK(BM_CopyBitmapBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmbedPayload)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractPayload)->Unit(benchmark::kMillisecond);

const bool kRatios = [] {
  AddRatio("EmbedPayload 999,999 bytes, 1600 x 1200 / memcpy", "BM_EmbedPayload", "BM_CopyBitmapBytes");
  AddRatio("ExtractPayload 999,999 bytes, 1600 x 1200 / memcpy", "BM_ExtractPayload", "BM_CopyBitmapBytes");
  return true;
}();

}  // namespace
}  // namespace velkast::bench
