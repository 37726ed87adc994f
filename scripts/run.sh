#!/usr/bin/env bash
# Builds Velkast and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh run
cmake -S . -B build/run -DCMAKE_BUILD_TYPE=Release -DVELKAST_TESTS=OFF >/dev/null
cmake --build build/run -j"${JOBS:-$(nproc)}" --target velkast velkast-cli
exec build/run/src/app/velkast
