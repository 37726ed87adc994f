#!/usr/bin/env bash
# Files hidden with their names through the real windows on a real X server under a real
# window manager (Xvfb and openbox), by key presses alone:
#   - a cover opened, File > Hide a File, the file chosen, OK in the "Hide a File" window,
#     the carrier saved; velkast-cli extract -O writes the file under its name;
#   - the reverse: a carrier velkast-cli made with hide --attach opened and extracted; the
#     Hidden Message window's Save, taking the name it proposes, writes the file beside
#     the picture.
# Usage: attach_road.sh VELKAST-PROGRAM VELKAST-CLI. Exits 77 (skipped) where a tool it
# needs is absent.
set -uo pipefail
velkast=$1
cli=$2
. "$(dirname "$0")/../support/x11_session.sh"
. "$(dirname "$0")/../support/x11_program.sh"
x11_session xdotool cmp
unset QT_QPA_PLATFORM QT_SCALE_FACTOR WAYLAND_DISPLAY
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/home/.config"

# A 24-bit cover of 60 x 40 grey pixels, and a file of every byte value.
cover="$work/cover.bmp"
grey_cover "$cover"
mkdir "$work/given" "$work/out" "$work/pictures"
name='field notes.bin'
for b in $(seq 0 255) $(seq 255 -1 0); do printf "\\$(printf %03o "$b")"; done >"$work/given/$name"

# Hidden by the windows, written out by the command line under its name.
start || exit 1
open_picture "$cover"
window Information >/dev/null && xdotool key Return
window_gone Information 50 || true
xdotool windowactivate --sync "$main" >/dev/null 2>&1
xdotool key --clearmodifiers alt+f
xdotool key f
if choose_file 'Select File to Hide' "$work/given/$name" && window 'Hide a File' >/dev/null; then
  # OK has the focus and is the default button.
  xdotool key Return
  window_gone 'Hide a File' 100 || fail "the Hide a File window stayed open"
  # The hands lead to Save Bitmap, which then has the focus; a key waits for them.
  xdotool windowactivate --sync "$main" >/dev/null 2>&1
  xdotool key Return
  choose_file 'Save Bitmap As' "$work/carrier.bmp"
fi
wait_for_file "$work/carrier.bmp" || fail "no carrier was saved"
stop
if (cd "$work/out" && "$cli" extract -O "$work/carrier.bmp" 2>"$work/cli.err"); then
  cmp "$work/given/$name" "$work/out/$name" || fail "velkast-cli wrote other bytes under '$name'"
  echo "hidden by the windows, written by velkast-cli -O: $(ls "$work/out")"
else
  fail "velkast-cli did not write the file: $(cat "$work/cli.err")"
fi

# Hidden by the command line, saved from the Hidden Message window under its name.
"$cli" hide "$cover" "$work/pictures/bycli.bmp" --attach "$work/given/$name" || fail "velkast-cli did not hide the file"
start || exit 1
open_picture "$work/pictures/bycli.bmp"
# The hands lead to Extract Message; Save then has the focus in the Hidden Message window.
xdotool windowactivate --sync "$main" >/dev/null 2>&1
xdotool key Return
if window 'Hidden Message' >/dev/null; then
  xdotool key Return
  choose_file 'Save Hidden File As'
fi
wait_for_file "$work/pictures/$name" || fail "no file beside the picture; there: $(ls "$work/pictures")"
stop
if cmp "$work/given/$name" "$work/pictures/$name"; then
  echo "hidden by velkast-cli, saved by the windows: $(ls "$work/pictures")"
else
  fail "the saved file differs"
fi

[ "$failures" -eq 0 ] || { echo "$failures failed"; exit 1; }
echo "both roads by keys alone"
