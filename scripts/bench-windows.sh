#!/usr/bin/env bash
# Measures how fast the windows answer, on a private X server (Xvfb) under openbox, the
# program driven by xdotool as a user drives it: moving through the open dialog's list
# (the preview of a 4000 x 3000 24-bit and of an RLE8 picture), pasting 999,999
# characters without a line break into the new-message window and typing into them,
# extracting such a message, and opening, copying and saving a 10000 x 10000 picture.
# Prints medians of 5 (RUNS) in milliseconds, beside `dd conv=fsync` of the big picture.
#
# What a figure measures: the program logs, for each key press or click it receives, the
# time until its event loop next waits for input (it answers again) and until each window
# has painted (VELKAST_LATENCY_LOG). "answer" is the later of the two for the window that
# shows the result; times exclude the cue pauses except where a row says so. "faults" is
# the page faults the program took for the action (fresh memory it touched, 4 KiB each
# unless huge pages are in use); "RSS" its resident memory afterwards.
#
# Usage: scripts/bench-windows.sh [FOLDER]  (FOLDER for the pictures, default a temporary
# one in /var/tmp; it needs about 400 MB). BUILD names the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${RUNS:-5}
build=${BUILD:-build/bench-windows}
scripts/deps.sh bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELKAST_TESTS=OFF >/dev/null
cmake --build "$build" -j"${JOBS:-3}" --target velkast velkast-cli velkast-clipboard >/dev/null
velkast=$root/$build/src/app/velkast
cli=$root/$build/src/cli/velkast-cli
clipboard=$root/$build/tools/velkast-clipboard

work=${1:-$(mktemp -d /var/tmp/velkast-bench-windows.XXXXXX)}
mkdir -p "$work/home"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  [ -z "${1:-}" ] && rm -rf "$work"
}
trap cleanup EXIT

python3 bench/window_fixtures.py "$work"
"$cli" hide "$work/cover.bmp" "$work/carrier.bmp" -f "$work/words.txt" >/dev/null

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1
chmod 700 "$work/home"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/home

log=$work/latency.log
app=
# start_app FOLDER: runs the program in FOLDER; the open dialog is given full paths.
start_app() {
  : >"$log"
  (cd "$1" && VELKAST_LATENCY_LOG=$log exec "$velkast") >/dev/null 2>&1 &
  app=$!
  xdotool search --sync --name '^Velkast$' >/dev/null
  sleep 0.5
}
stop_app() {
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
}
last_record() { tail -n 1 "$log" | cut -d' ' -f1; }
faults() { awk '{print $10 + $12}' "/proc/$app/stat"; }
rss_mib() { awk '/VmRSS/ {printf "%d", $2 / 1024}' "/proc/$app/status"; }
# act XDOTOOL-ARGS...: sends the input, waits until the program has logged it and then
# stayed quiet for 0.4 s, and sets `line` to the input's last record and `faulted` to the
# page faults it took.
act() {
  local before size=-1 now f0
  before=$(last_record)
  f0=$(faults)
  xdotool "$@"
  for _ in $(seq 600); do [ "$(last_record)" != "${before:-}" ] && break; sleep 0.05; done
  while now=$(stat -c %s "$log") && [ "$now" != "$size" ]; do size=$now; sleep 0.4; done
  line=$(tail -n 1 "$log")
  faulted=$(($(faults) - f0))
}
# field NAME: the number after NAME in `line`, or nothing.
field() { awk -v k="$1" '{for (i = 1; i < NF; i++) if ($i == k) {print $(i + 1); exit}}' <<<"$line"; }
# answer WINDOW: the later of idle and the window's first paint.
answer() {
  local idle painted
  idle=$(field idle)
  painted=$(field "$1")
  awk -v a="$idle" -v b="${painted:-0}" 'BEGIN {printf "%.1f", (a > b ? a : b)}'
}
declare -A samples
add() { samples[$1]+="$2 "; }
median() { tr ' ' '\n' <<<"${samples[$1]:-}" | grep . | sort -g | awk '{v[NR] = $1} END {if (NR) printf "%.1f", (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2); else printf "-"}'; }

open_file() {  # open_file NAME: the open dialog, the name in the work folder typed, Return
  act key alt+f
  act key o
  act key ctrl+a
  act type --delay 20 "$work/$1"
  act key Return
}

for run in $(seq "$runs"); do
  # The preview: the list's first Down selects a.bmp, then b.bmp (RLE8) and back.
  start_app "$work/preview"
  act key alt+f
  act key o
  act key ctrl+a
  act type --delay 20 "$work/preview/"
  act key Return  # into the folder
  act key shift+Tab
  act key Down
  for _ in 1 2; do
    act key Down
    add "preview RLE8" "$(answer OpenPictureDialog1)"
    act key Up
    add "preview 24-bit" "$(answer OpenPictureDialog1)"
  done
  act key Escape
  stop_app

  # The text box: 999,999 characters of words, then one word of as many.
  start_app "$work"
  open_file cover.bmp
  act key Return  # the pixel-format message
  for text in words word; do
    "$clipboard" "$work/$text.txt" >"$work/clip.out" &
    clip=$!
    for _ in $(seq 100); do grep -q ready "$work/clip.out" 2>/dev/null && break; sleep 0.05; done
    act key Return  # Hide New Message
    act key ctrl+v
    add "paste $text" "$(answer NewMsg)"
    # The box is full: each letter typed follows a deletion.
    for _ in 1 2 3; do
      for k in BackSpace x; do
        act key $k
        add "key at end, $text" "$(answer NewMsg)"
      done
    done
    act key ctrl+Home
    for _ in 1 2 3; do
      for k in Delete x; do
        act key $k
        add "key at start, $text" "$(answer NewMsg)"
      done
    done
    act key Escape
    kill "$clip"
    wait "$clip" 2>/dev/null || true
  done
  stop_app

  # Extract of a 999,999-character message without a line break.
  start_app "$work"
  open_file carrier.bmp
  act key Return  # Extract Message
  add "extract" "$(answer OldMsg)"
  act key Escape
  stop_app

  # 10000 x 10000: open, the working copy, hide (a fresh working copy), save.
  start_app "$work"
  open_file huge.bmp
  add "open 10000x10000" "$(answer velkast::TMessageBox)"
  add "open faults" "$faulted"
  act key Return  # the pixel-format message: the working copy is made and drawn
  add "working copy 10000x10000" "$(field Form1)"
  add "working copy faults" "$faulted"
  act key Return  # Hide New Message: another working copy
  add "hide's working copy" "$(answer NewMsg)"
  act type "hi"
  act key Tab
  act key Return  # OK; the Sa cues follow
  act key Return  # Save Bitmap
  act key ctrl+a
  act type --delay 20 "saved$run.bmp"
  act key Return
  add "save 10000x10000" "$(field idle)"
  add "save faults" "$faulted"
  # Opened again: the two bitmaps are there already.
  open_file huge.bmp
  add "open again" "$(answer velkast::TMessageBox)"
  add "open again faults" "$faulted"
  act key Return
  add "working copy again" "$(field Form1)"
  add "working copy again faults" "$faulted"
  add "RSS at the end (MiB)" "$(rss_mib)"
  stop_app
  rm -f "$work/saved$run.bmp"

  start=$(date +%s.%N)
  dd if="$work/huge.bmp" of="$work/copy.bmp" bs=1M conv=fsync status=none
  add "dd conv=fsync 10000x10000" "$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN {printf "%.1f", (e - s) * 1000}')"
  rm -f "$work/copy.bmp"
done

printf '%-32s %12s\n' "median of $runs" "ms"
for k in "preview 24-bit" "preview RLE8" "paste words" "key at end, words" "key at start, words" "paste word" \
  "key at end, word" "key at start, word" "extract" "open 10000x10000" "working copy 10000x10000" \
  "hide's working copy" "save 10000x10000" "dd conv=fsync 10000x10000" "open again" "working copy again" \
  "open faults" "working copy faults" "save faults" "open again faults" "working copy again faults" \
  "RSS at the end (MiB)"; do
  printf '%-32s %12s\n' "$k" "$(median "$k")"
done
# The ratios the windows are held to: the save against the durable copy of the same bytes,
# the first open and working copy against the same again in memory the bitmaps hold.
ratio() { awk -v a="$(median "$1")" -v b="$(median "$2")" 'BEGIN {if (b > 0) printf "%.2f x", a / b; else printf "-"}'; }
printf '%-32s %12s\n' "save / dd conv=fsync" "$(ratio "save 10000x10000" "dd conv=fsync 10000x10000")" \
  "first open / open again" "$(ratio "open 10000x10000" "open again")" \
  "first / again working copy" "$(ratio "working copy 10000x10000" "working copy again")" \
  "preview RLE8 / 24-bit" "$(ratio "preview RLE8" "preview 24-bit")"
