#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them; each result ends in a table of ratios to
# a plain copy of the same bytes. Extra arguments go to the benchmark program, e.g.
# --benchmark_filter=Payload or --benchmark_repetitions=5.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh bench
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DVELKAST_BENCH=ON -DVELKAST_GUI=OFF -DVELKAST_TESTS=OFF >/dev/null
cmake --build build/bench -j"${JOBS:-$(nproc)}" --target velkast_bench
echo "Machine: $(nproc) threads, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
build/bench/bench/velkast_bench --benchmark_color=false --benchmark_min_time=0.5 "$@"
