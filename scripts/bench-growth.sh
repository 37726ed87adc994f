#!/usr/bin/env bash
# How the cost of velkast-cli grows with the picture: hide, extract and probe of random
# 24-bit covers of about 1, 36, 300 and 1030 MB, each against a plain copy of the same
# bytes in the same run (probe and extract against `cat` of the carrier, hide against a
# durable copy of the cover, `dd ... conv=fsync`, as the save syncs before it replaces),
# with each command's peak memory (/usr/bin/time) beside the file's size. The message is
# 999,999 bytes, or as many as the smallest cover holds.
# It runs on the file system the build lives on and then, where a loop mount can be made
# (root, xfs-progs), on a fresh xfs with reflink, where hide can share the cover's blocks.
# Last, on the build's file system, hide of the largest size from a cover of each other
# format (8-bit palette, RLE8, 32-bit, PNG), which it converts band by band, and from a
# 24-bit one it streams rather than copies.
# Usage: scripts/bench-growth.sh [RUNS] [WIDTHxHEIGHT ...]
#        (default 5 600x556 4000x3000 10000x10000 18000x19000)
# VELKAST_CLI=path times another build of velkast-cli (an older one, for a before/after);
# VELKAST_BENCH_XFS=0 skips the xfs run.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/bench-compare.sh
bench_setup 5 "600x556 4000x3000 10000x10000 18000x19000" velkast-cli png_floor -- "$@"

cli=$(realpath "${VELKAST_CLI:-build/bench/src/cli/velkast-cli}")
floor=$(realpath build/bench/bench/png_floor)
work=$(mktemp -d "$PWD/build/bench/growth.XXXXXX")
mnt=
cleanup() {
  if [ -n "$mnt" ] && mountpoint -q "$mnt"; then umount "$mnt"; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Runs every size in the folder $1, named $2 in the heading.
run_sizes() {
  local dir=$1 fs=$2
  echo
  echo "On $fs ($(stat -f -c %T "$dir")), $runs runs each"
  compare_header "command / plain copy of the same bytes" "copy ms"
  for size in "${sizes[@]}"; do
    local w=${size%x*} h=${size#*x}
    (
      cd "$dir"
      make_cover "$w" "$h" cover.bmp
      local bytes capacity
      bytes=$(stat -c %s cover.bmp)
      capacity=$("$cli" capacity cover.bmp)
      yes 'Meet at noon by the old mill, and bring the map.' | head -c "$((capacity < 999999 ? capacity : 999999))" \
        >message.txt || true
      "$cli" hide cover.bmp carrier.bmp --file message.txt
      local mb
      mb=$(awk -v b="$bytes" 'BEGIN {printf "%.0f MB", b / 1e6}')
      compare "probe --json, $size ($mb) / cat" "$cli probe --json carrier.bmp" "cat carrier.bmp" "$bytes"
      compare "extract, $size / cat" "$cli extract carrier.bmp" "cat carrier.bmp" "$bytes"
      compare "hide, $size / dd conv=fsync" "$cli hide cover.bmp out.bmp --file message.txt" \
        "dd if=cover.bmp of=copy.bmp bs=4M conv=fsync status=none" "$bytes"
      rm -f cover.bmp carrier.bmp out.bmp copy.bmp message.txt
    )
  done
}

label_width=46
describe_machine
mkdir "$work/default"
run_sizes "$work/default" "the build's file system"

if [ "${VELKAST_BENCH_XFS:-1}" != 0 ]; then
  # Room for the cover, the carrier, hide's output and the copy of the largest size.
  largest=0
  for size in "${sizes[@]}"; do
    w=${size%x*} h=${size#*x}
    largest=$((largest > (w * 3 + 3) / 4 * 4 * h ? largest : (w * 3 + 3) / 4 * 4 * h))
  done
  truncate -s $((5 * largest + (512 << 20))) "$work/xfs.img"
  mnt=$work/xfs
  mkdir "$mnt"
  if mkfs.xfs -q -m reflink=1 "$work/xfs.img" 2>/dev/null && mount -o loop "$work/xfs.img" "$mnt" 2>/dev/null; then
    run_sizes "$mnt" "xfs with reflink, on a loop device in the build's folder"
  else
    echo
    echo "xfs with reflink: no loop mount can be made here; skipped"
    mnt=
  fi
fi

size=${sizes[-1]}
w=${size%x*} h=${size#*x}
echo
echo "Hide from covers of other formats, $size, on the build's file system, $runs runs each"
compare_header "command / plain copy of the same bytes" "copy ms"
(
  cd "$work/default"
  yes 'Meet at noon by the old mill, and bring the map.' | head -c 999999 >message.txt || true
  for format in 24-streamed 8 rle8 32 png; do
    if [ "$format" = png ]; then
      "$floor" make "$w" "$h" cover.bmp  # photo-like; the name does not decide the kind
    elif [ "$format" = 24-streamed ]; then
      # A 24-bit cover whose resolution field differs from the one Velkast writes: not in
      # the writer's layout, so it is read and written band by band, not copied.
      make_cover "$w" "$h" cover.bmp
      printf '\x00\x00' | dd of=cover.bmp bs=1 seek=38 conv=notrunc status=none
    else
      make_cover "$w" "$h" cover.bmp "$format"
    fi
    compare "hide, $format cover / dd conv=fsync" "$cli hide cover.bmp out.bmp --file message.txt" \
      "dd if=cover.bmp of=copy.bmp bs=4M conv=fsync status=none" "$(stat -c %s cover.bmp)"
    rm -f cover.bmp out.bmp copy.bmp
  done
)
