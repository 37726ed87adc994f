#!/usr/bin/env bash
# What exposure costs, and how carriers look to it:
# - exposure of a 24-bit BMP of random pixels against cat of the file, and of a PNG of a
#   photo-like picture against libspng's decode of it (png_floor), as whole processes;
# - on photo-like covers (bench/PhotoCover.cpp: slow waves and Gaussian noise, one seed
#   each; or the BMP and PNG pictures given after --covers), the estimates of each cover
#   and of its carriers of random bytes at 5, 20 and 50 % of the capacity, written by hide
#   as it writes (closest values) and with --keep-high-bits: the mean of each figure over
#   the covers, its largest, and how many pictures the verdict flags.
# Usage: scripts/bench-exposure.sh [RUNS] [WIDTHxHEIGHT ...] [--covers PICTURE ...]
# (default 11 4000x3000; 8 photo-like covers of 1024 x 768)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/bench-compare.sh
args=() covers=()
while [ $# -gt 0 ] && [ "$1" != --covers ]; do args+=("$1"); shift; done
[ $# -gt 0 ] && shift && covers=("$@")
for c in "${covers[@]}"; do covers_abs+=("$(realpath "$c")"); done
bench_setup 11 "4000x3000" velkast-cli png_floor photo_cover -- "${args[@]}"
bench_folder exposure
bin=$(realpath build/bench)
ln -s "$(realpath "${VELKAST_CLI:-$bin/src/cli/velkast-cli}")" "$work/velkast-cli"
cd "$work"
cli=./velkast-cli

describe_machine "; $runs runs each"
label_width=52
compare_header "command / plain work on the same bytes" "floor ms"
for size in "${sizes[@]}"; do
  w=${size%x*} h=${size#*x}
  make_cover "$w" "$h" "random-$size.bmp"
  "$bin/bench/png_floor" make "$w" "$h" "photo-$size.png"
  compare "exposure, $size BMP / cat" "$cli exposure random-$size.bmp" "cat random-$size.bmp"
  compare "exposure, $size PNG / libspng decode" "$cli exposure photo-$size.png" \
    "$bin/bench/png_floor decode photo-$size.png"
done

# The estimates. Each figure: plane 0, plane 1, the top rows' planes 0 and 1.
if [ ${#covers[@]} -eq 0 ]; then
  for seed in 1 2 3 4 5 6 7 8; do
    "$bin/bench/photo_cover" 1024 768 "$seed" "photo-$seed.bmp"
    covers_abs+=("$work/photo-$seed.bmp")
  done
fi
echo
echo "Estimates over ${#covers_abs[@]} covers: mean (largest) of plane 0, plane 1, top rows' plane 0, 1; flagged"
row() {
  python3 -c '
import json, sys
label = sys.argv[1]
rows = [json.loads(l) for l in sys.stdin if l.strip()]
keys = ["plane0", "plane1", "top_plane0", "top_plane1"]
cells = ["%.3f (%.3f)" % (sum(r[k] for r in rows) / len(rows), max(r[k] for r in rows)) for k in keys]
print("%-28s %s   %d of %d" % (label, "  ".join(cells), sum(r["flagged"] for r in rows), len(rows)))
' "$1"
}
"$cli" exposure --json "${covers_abs[@]}" | row "covers"
for share in 5 20 50; do
  for way in closest keep; do
    out=()
    for c in "${covers_abs[@]}"; do
      n=$(($("$cli" capacity "$c") * share / 100))
      head -c "$n" /dev/urandom >message.bin
      name="carrier-$(basename "$c")-$share-$way.bmp"
      if [ "$way" = keep ]; then
        "$cli" hide "$c" "$name" --binary --file message.bin --keep-high-bits
      else
        "$cli" hide "$c" "$name" --binary --file message.bin
      fi
      out+=("$name")
    done
    "$cli" exposure --json "${out[@]}" | row "$share % of capacity, $way"
    rm -f "${out[@]}"
  done
done
