#!/usr/bin/env bash
# Times sealed messages as whole velkast-cli processes against their floor, one Argon2id
# key derivation at libsodium's moderate limits (bench/SealFloor.cpp), which every seal
# and every opening does once and which dominates both: hide --seal of the longest
# message that a 999,999-byte capacity takes once sealed, into a random 24-bit cover, and
# extract of that sealed carrier, each with its peak memory; then the same two commands
# unsealed, to show what sealing adds. The commands of a pair run in turn, A B A B ...;
# the figures are medians over the runs.
# Usage: scripts/bench-seal.sh [RUNS] [WIDTHxHEIGHT ...]   (default 7 1600x1200)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/bench-compare.sh
label_width=56
bench_setup 7 "1600x1200" velkast-cli seal_floor -- "$@"

bench_folder seal
cli=$PWD/build/bench/src/cli/velkast-cli
floor=$PWD/build/bench/bench/seal_floor
cd "$work"

(umask 077 && printf 'correct horse battery staple\n' >pass.txt)
describe_machine "; $runs runs each"
echo "Floor: one derivation, peak $(/usr/bin/time -f %M "$floor" 2>&1 | awk '{printf "%.1f", $1 / 1024}') MiB"
compare_header "command / one key derivation" "floor ms"
for size in "${sizes[@]}"; do
  w=${size%x*} h=${size#*x}
  make_cover "$w" "$h" "cover-$size.bmp"
  capacity=$("$cli" capacity "cover-$size.bmp")
  longest=$("$cli" capacity --seal "cover-$size.bmp")
  yes 'Meet at noon by the old mill, and bring the map.' | head -c "$longest" >"message-$size.txt" || true
  "$cli" hide --seal "cover-$size.bmp" "sealed-$size.bmp" --file "message-$size.txt" --passphrase-file pass.txt
  "$cli" hide "cover-$size.bmp" "plain-$size.bmp" --file "message-$size.txt"
  echo "$size: capacity $capacity bytes, sealed message $longest bytes"
  compare "hide --seal $longest bytes, $size / derivation" \
    "$cli hide --seal cover-$size.bmp out-$size.bmp --file message-$size.txt --passphrase-file pass.txt" "$floor"
  compare "extract of the sealed carrier, $size / derivation" \
    "$cli extract sealed-$size.bmp --passphrase-file pass.txt" "$floor"
  compare "hide of the same message unsealed / derivation" \
    "$cli hide cover-$size.bmp out-$size.bmp --file message-$size.txt" "$floor"
  compare "extract of it unsealed / derivation" "$cli extract plain-$size.bmp" "$floor"
done
