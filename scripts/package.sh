#!/usr/bin/env bash
# Builds the Debian package of Velkast (release build, installed under /usr) and
# prints the path of the .deb. Install it with: sudo apt install ./<path>
# Usage: scripts/package.sh [build folder, default build/package]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh package
build=${1:-build/package}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DVELKAST_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"
rm -f "$build"/velkast_*.deb
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$build" >/dev/null
ls "$PWD/$build"/velkast_*.deb
