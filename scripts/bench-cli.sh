#!/usr/bin/env bash
# Times whole velkast-cli processes against a plain copy of the same bytes, in one run:
# - probe --json of 200 hard links to one 24-bit carrier, against cat of the same paths;
# - extract of a 999,999-byte message to standard output, against cat of the carrier, and
#   with --output, against a durable copy of the message (dd ... conv=fsync, as the save
#   syncs before it renames);
# - hide of that message into a random 24-bit cover, against a durable copy of the cover,
#   with its peak memory beside the file's size; as hide writes (closest values) and with
#   --keep-high-bits (bits 2-7 kept, as the windows write).
# The two commands of a pair run in turn, A B A B ..., so a drift of the machine's speed
# touches both; the figures are medians over the runs, the ratio the median of the pairs'
# ratios. Outputs go to /dev/null unless a file is the point.
# Usage: scripts/bench-cli.sh [RUNS] [WIDTHxHEIGHT ...]   (default 21 4000x3000 1600x1200)
# VELKAST_CLI=path times another build of velkast-cli (an older one, for a before/after).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/bench-compare.sh
bench_setup 21 "4000x3000 1600x1200" velkast-cli -- "$@"

# On the disk the build lives on, so the copies and syncs are real ones.
bench_folder cli
ln -s "$(realpath "${VELKAST_CLI:-build/bench/src/cli/velkast-cli}")" "$work/velkast-cli"
cd "$work"
cli=./velkast-cli

yes 'Meet at noon by the old mill, and bring the map.' | head -c 999999 >message.txt || true
describe_machine "; $runs runs each"
label_width=56
compare_header "command / plain copy of the same bytes" "copy ms"
for size in "${sizes[@]}"; do
  w=${size%x*} h=${size#*x}
  make_cover "$w" "$h" "cover-$size.bmp"
  "$cli" hide "cover-$size.bmp" "carrier-$size.bmp" --file message.txt
  mkdir "links-$size"
  for i in $(seq -w 1 200); do ln "carrier-$size.bmp" "links-$size/$i.bmp"; done
  compare "probe --json, 200 links to a $size carrier / cat" \
    "$cli probe --json links-$size/*.bmp" "cat links-$size/*.bmp"
  compare "extract 999,999 bytes, $size / cat" "$cli extract carrier-$size.bmp" "cat carrier-$size.bmp"
  compare "extract --output, $size / dd conv=fsync of the message" \
    "$cli extract carrier-$size.bmp --output out-$size.txt" \
    "dd if=message.txt of=copy-$size.txt bs=4M conv=fsync status=none"
  compare "hide 999,999 bytes, $size / dd conv=fsync" \
    "$cli hide cover-$size.bmp out-$size.bmp --file message.txt" \
    "dd if=cover-$size.bmp of=copy-$size.bmp bs=4M conv=fsync status=none" "$(stat -c %s "cover-$size.bmp")"
  compare "hide --keep-high-bits, $size / dd conv=fsync" \
    "$cli hide cover-$size.bmp out-$size.bmp --file message.txt --keep-high-bits" \
    "dd if=cover-$size.bmp of=copy-$size.bmp bs=4M conv=fsync status=none" "$(stat -c %s "cover-$size.bmp")"
  rm -rf "links-$size"
done
