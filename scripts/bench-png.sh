#!/usr/bin/env bash
# Times whole velkast-cli processes on PNG pictures against libspng doing the same work
# on its own (bench/PngFloor.cpp), the floor of that format: probe and extract of a PNG
# carrier against libspng's one-shot decode of it to 8-bit RGB (and probe against probe
# of the same carrier as a BMP file, which reads two rows of it), and hide of 999,999
# bytes from a PNG cover into a PNG carrier against that decode followed by an encode at
# the same compression level and a durable write. The cover is photo-like (gradients and
# a little noise). The commands of a pair run in turn, A B A B ...; the figures are
# medians over the runs.
# Usage: scripts/bench-png.sh [RUNS] [WIDTHxHEIGHT ...]   (default 11 1600x1200 4000x3000)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/bench-compare.sh
label_width=46
bench_setup 11 "1600x1200 4000x3000" velkast-cli png_floor -- "$@"

bench_folder png
cli=$PWD/build/bench/src/cli/velkast-cli
floor=$PWD/build/bench/bench/png_floor
cd "$work"

yes 'Meet at noon by the old mill, and bring the map.' | head -c 999999 >message.txt || true
describe_machine "; $runs runs each"
compare_header "command / libspng alone" "floor ms"
for size in "${sizes[@]}"; do
  w=${size%x*} h=${size#*x}
  "$floor" make "$w" "$h" "cover-$size.png"
  "$cli" hide "cover-$size.png" "carrier-$size.png" --file message.txt
  "$cli" hide "cover-$size.png" "carrier-$size.bmp" --file message.txt
  compare "probe PNG carrier, $size / decode" "$cli probe carrier-$size.png" "$floor decode carrier-$size.png"
  compare "probe PNG carrier, $size / probe as BMP" "$cli probe carrier-$size.png" "$cli probe carrier-$size.bmp"
  compare "extract 999,999 bytes, $size / decode" "$cli extract carrier-$size.png" "$floor decode carrier-$size.png"
  compare "hide 999,999 bytes PNG to PNG, $size / recode" \
    "$cli hide cover-$size.png out-$size.png --file message.txt" "$floor recode cover-$size.png copy-$size.png"
done
