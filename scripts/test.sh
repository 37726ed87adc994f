#!/usr/bin/env bash
# Builds Velkast and runs every test (GUI tests on Qt's offscreen platform) twice: as
# built for use, then under AddressSanitizer and UndefinedBehaviorSanitizer. Leak
# detection stays on; the GUI tests suppress only leaks inside Qt (tests/support/lsan.supp).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
jobs=${JOBS:-$(nproc)}
werror=OFF
[ -n "${CI:-}" ] && werror=ON
export QT_QPA_PLATFORM=offscreen

cmake -S . -B build/test -DVELKAST_WERROR=$werror >/dev/null
cmake --build build/test -j"$jobs"
ctest --test-dir build/test --output-on-failure -j"$jobs"

cmake -S . -B build/asan -DVELKAST_SANITIZE=ON -DVELKAST_WERROR=$werror >/dev/null
cmake --build build/asan -j"$jobs"
ctest --test-dir build/asan --output-on-failure -j"$jobs"
