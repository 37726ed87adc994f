#!/usr/bin/env bash
# Builds the Debian package of Velkast (release build, installed under /usr) and
# prints the path of the .deb. Install it with: sudo apt install ./<path>
# The build takes Debian's compiler and linker flags from dpkg-buildflags with every
# hardening feature on (fortified functions, stack protector, read-only relocations,
# immediate binding, position-independent executables), as Debian's own packages do.
# Usage: scripts/package.sh [build folder, default build/package]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh package
build=${1:-build/package}
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DVELKAST_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$build" -j"${JOBS:-$(nproc)}"
rm -f "$build"/velkast_*.deb
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$build" >/dev/null
ls "$(cd "$build" && pwd)"/velkast_*.deb
