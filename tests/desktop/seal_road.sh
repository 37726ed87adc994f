#!/usr/bin/env bash
# Sealed messages through the real windows on a real X server under a real window manager
# (Xvfb and openbox), by key presses alone:
#   - a cover opened, a message typed, "Seal with a passphrase" ticked, the passphrase typed
#     twice, the carrier saved; velkast-cli opens it with the same passphrase;
#   - the reverse: a carrier sealed by velkast-cli opened and extracted, a wrong passphrase
#     first, then the right one; the Hidden Message window's Save writes the message.
# Usage: seal_road.sh VELKAST-PROGRAM VELKAST-CLI. Exits 77 (skipped) where a tool it
# needs is absent.
set -uo pipefail
velkast=$1
cli=$2
. "$(dirname "$0")/../support/x11_session.sh"
. "$(dirname "$0")/../support/x11_program.sh"
x11_session xdotool
unset QT_QPA_PLATFORM QT_SCALE_FACTOR WAYLAND_DISPLAY
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/home/.config"

passphrase='violet anchor 42 drift'
printf '%s\n' "$passphrase" >"$work/pass.txt"
# A 24-bit cover of 60 x 40 grey pixels.
cover="$work/cover.bmp"
grey_cover "$cover"

# The road into the windows: hide sealed, save, and open with the companion.
message='Meet at the old mill at noon.'
start || exit 1
open_picture "$cover"
window Information >/dev/null && xdotool key Return
window_gone Information 50 || true
# The hands lead to Hide New Message, which has the focus; a key waits for them.
xdotool windowactivate --sync "$main" >/dev/null 2>&1
xdotool key Return
if window 'Enter New Message' >/dev/null; then
  xdotool type --delay 20 "$message"
  # Alt+S ticks the box; Return then presses OK, which asks for the passphrase.
  xdotool key alt+s
  xdotool key Return
  if window 'Seal with a Passphrase' >/dev/null; then
    xdotool type --delay 20 "$passphrase"
    xdotool key Tab
    xdotool type --delay 20 "$passphrase"
    xdotool key Return
    window_gone 'Seal with a Passphrase' 100 || fail "the passphrase window stayed open"
    window_gone 'Enter New Message' 100 || fail "the new-message window stayed open"
    # The hands lead to Save Bitmap.
    xdotool windowactivate --sync "$main" >/dev/null 2>&1
    xdotool key Return
    choose_file 'Save Bitmap As' "$work/sealed.bmp"
  fi
fi
wait_for_file "$work/sealed.bmp" || fail "no carrier was saved"
stop
if opened=$("$cli" extract "$work/sealed.bmp" --passphrase-file "$work/pass.txt" 2>"$work/cli.err"); then
  [ "$opened" = "$message" ] || fail "velkast-cli opened \"$opened\", not \"$message\""
  echo "sealed in the windows, opened by velkast-cli: $opened"
else
  fail "velkast-cli did not open the carrier: $(cat "$work/cli.err")"
fi

# The reverse: sealed by the companion, opened in the windows, saved as text.
printf 'Zweite Nachricht\r\nline two\r\n' >"$work/message.txt"
"$cli" hide --seal "$cover" "$work/bycli.bmp" --file "$work/message.txt" --passphrase-file "$work/pass.txt" ||
  fail "velkast-cli did not seal"
start || exit 1
open_picture "$work/bycli.bmp"
# The hands lead to Extract Message.
xdotool windowactivate --sync "$main" >/dev/null 2>&1
xdotool key Return
if window 'Sealed Message' >/dev/null; then
  # A wrong passphrase keeps the window open; the right one then opens the message.
  xdotool type --delay 20 "wrong $passphrase"
  xdotool key Return
  xdotool type --delay 20 "$passphrase"
  xdotool key Return
  # Save has the focus in the Hidden Message window.
  if window 'Hidden Message' >/dev/null; then
    xdotool key Return
    choose_file 'Save Hidden Message As' "$work/opened.txt"
  fi
fi
wait_for_file "$work/opened.txt" || fail "no message was saved"
stop
if cmp -s "$work/message.txt" "$work/opened.txt"; then
  echo "sealed by velkast-cli, opened and saved by the windows: $(od -c "$work/opened.txt" | head -2 | tr -s ' ')"
else
  fail "the saved message differs: $(od -c "$work/opened.txt" 2>&1 | head -3)"
fi

[ "$failures" -eq 0 ] || { echo "$failures failed"; exit 1; }
echo "both roads by keys alone"
