#!/usr/bin/env bash
# Times whole velkast-cli processes against a plain copy of the same file: hiding a
# 999,999-byte message into a random 24-bit cover against a durable copy of the cover
# (dd ... conv=fsync, as the safe writer syncs before its rename), and extracting it again
# against cat of the carrier. The two commands of a pair run in turn, A B A B ..., so a
# drift of the machine's speed touches both; the figures are medians over the runs.
# Usage: scripts/bench-cli.sh [RUNS] [WIDTHxHEIGHT ...]   (default 21 1600x1200 4000x3000)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/bench-compare.sh
runs=${1:-21}
shift || true
sizes=("$@")
[ ${#sizes[@]} -eq 0 ] && sizes=(1600x1200 4000x3000)

scripts/deps.sh test
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DVELKAST_BENCH=ON -DVELKAST_GUI=OFF -DVELKAST_TESTS=OFF >/dev/null
cmake --build build/bench -j"$(nproc)" --target velkast-cli >/dev/null

# On the disk the build lives on, so the copies and syncs are real ones.
work=$(mktemp -d "$PWD/build/bench/cli.XXXXXX")
trap 'rm -rf "$work"' EXIT
ln -s "$PWD/build/bench/src/cli/velkast-cli" "$work/velkast-cli"
cd "$work"
cli=./velkast-cli

# A 32-bit number as four bytes, lowest first.
le32() {
  local n=$1
  printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((n & 255)) $((n >> 8 & 255)) $((n >> 16 & 255)) $((n >> 24 & 255)))"
}

# A bottom-up 24-bit BMP of random pixels.
make_cover() {
  local w=$1 h=$2 stride=$((($1 * 3 + 3) / 4 * 4))
  local size=$((stride * h))
  {
    printf 'BM'; le32 $((54 + size)); le32 0; le32 54
    le32 40; le32 "$w"; le32 "$h"; printf '\x01\x00\x18\x00'; le32 0; le32 "$size"; le32 2835; le32 2835; le32 0; le32 0
    head -c "$size" /dev/urandom
  } >"$3"
}

yes 'Meet at noon by the old mill, and bring the map.' | head -c 999999 >message.txt || true
echo "Machine: $(nproc) threads, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'); $runs runs each"
printf '%-44s %8s %8s %8s %9s\n' "command / plain copy of the same file" "ms" "copy ms" "ratio" "peak MiB"
for size in "${sizes[@]}"; do
  w=${size%x*} h=${size#*x}
  make_cover "$w" "$h" "cover-$size.bmp"
  "$cli" hide "cover-$size.bmp" "carrier-$size.bmp" --file message.txt
  compare "hide 999,999 bytes, $size / dd conv=fsync" \
    "$cli hide cover-$size.bmp carrier-$size.bmp --file message.txt" \
    "dd if=cover-$size.bmp of=copy-$size.bmp bs=1M conv=fsync status=none"
  compare "extract 999,999 bytes, $size / cat" "$cli extract carrier-$size.bmp" "cat carrier-$size.bmp"
done
