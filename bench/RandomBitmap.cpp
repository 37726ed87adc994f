#include "RandomBitmap.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace velkast::bench {

TBitmap RandomBitmap() {
  TBitmap b;
  b.Allocate(kW, kH, TPixelFormat::pf24bit);
  std::mt19937 rng(1);
  for (int y = 0; y < kH; ++y)
    for (std::size_t i = 0; i < b.Stride(); ++i) b.ScanLine(y)[i] = static_cast<std::uint8_t>(rng());
  return b;
}

std::string RandomBytes(std::size_t n) {
  std::string s(n, '\0');
  std::mt19937 rng(2);
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

namespace {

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

BENCHMARK(BM_CopyBitmapBytes)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velkast::bench
