#!/usr/bin/env bash
# Builds the BMP reader's libFuzzer target (FUZZER=png: the PNG glue's; FUZZER=jpeg: the
# JPEG reader's and its EXIF parser's, seeded from fuzz/jpeg_corpus; FUZZER=sealed: the
# sealed block's parser, seeded from fuzz/sealed_corpus; FUZZER=attachment: the attached
# file's envelope reader, seeded from fuzz/attachment_corpus) with clang
# (AddressSanitizer and UndefinedBehaviorSanitizer) in build/fuzz and runs it for SECONDS
# (default 600). The working corpus grows in build/fuzz/corpus (png_corpus), seeded from
# fuzz/corpus (png_corpus) and fuzz/regressions; crashes land in build/fuzz/artifacts, the
# logs of -jobs=N in build/fuzz. Extra arguments go to libFuzzer.
#   scripts/fuzz.sh 1500
#   FUZZER=png scripts/fuzz.sh 1500
#   scripts/fuzz.sh 0 build/fuzz/artifacts/crash-...   (replay one input)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true
scripts/deps.sh fuzz
CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELKAST_FUZZ=ON -DVELKAST_GUI=OFF -DVELKAST_TESTS=OFF >/dev/null
fuzzer=${FUZZER:-bmp}
case $fuzzer in
  bmp) corpus=corpus ;;
  png) corpus=png_corpus ;;
  sealed) corpus=sealed_corpus ;;
  jpeg) corpus=jpeg_corpus ;;
  attachment) corpus=attachment_corpus ;;
  *) echo "FUZZER is bmp, png, jpeg, sealed or attachment" >&2; exit 2 ;;
esac
cmake --build build/fuzz -j"${JOBS:-$(nproc)}" --target "${fuzzer}_fuzzer"
mkdir -p "build/fuzz/$corpus" build/fuzz/artifacts
src=$PWD
if [ "$seconds" = 0 ]; then
  exec "build/fuzz/fuzz/${fuzzer}_fuzzer" -rss_limit_mb=2560 "$@"
fi
# From build/fuzz, where -jobs puts its fuzz-N.log files.
cd build/fuzz
exec "fuzz/${fuzzer}_fuzzer" -max_total_time="$seconds" -max_len=4096 -timeout=25 -rss_limit_mb=2560 \
  -dict="$src/fuzz/$fuzzer.dict" -artifact_prefix=artifacts/ -print_final_stats=1 \
  "$@" "$corpus" "$src/fuzz/$corpus" "$src/fuzz/regressions"
