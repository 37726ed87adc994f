#!/usr/bin/env bash
# The information windows under a real window manager (Xvfb and openbox): openbox draws a
# close button on the Help and License windows although they ask for none; its Close
# (the button, or Alt+F4, which runs the same action) and Escape close them as OK does,
# and Escape closes the About window. The program still runs, and ends with 0.
# Usage: window_manager.sh VELKAST. Exit 77 (skipped) without Xvfb, openbox or xdotool.
set -u
velkast=$1
. "$(dirname "$0")/../support/x11_session.sh"
x11_session xdotool
env -u QT_QPA_PLATFORM HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" "$velkast" >"$work/velkast.log" 2>&1 &
program=$!
pids+=("$program")

# NAME: waits until a window of that title is shown (or, with "gone", until none is),
# at most 20 s.
wait_window() {
  if [ "${2:-shown}" = gone ]; then window_gone "$1"; else [ -n "$(shown_window "$1" 20)" ]; fi
}

# MENU-KEY CAPTION CLOSE-KEYS: opens the window from the Help menu, closes it by the keys.
check_closes() {
  local item=$1 caption=$2 keys=$3
  local main box
  main=$(shown_window Velkast)
  open_menu "$main" "$program" alt+h || { fail "the Help menu did not open"; return; }
  xdotool key "$item"
  box=$(shown_window "$caption" 20)
  [ -n "$box" ] || { fail "$caption did not open"; return; }
  await_active "$box" 20 || fail "$caption did not get the focus"
  xdotool key "$keys"
  wait_window "$caption" gone || { fail "$keys does not close $caption"; xdotool key Return; }
}

if wait_window Velkast; then
  while read -r item caption keys; do
    check_closes "$item" "${caption//_/ }" "$keys"
  done <<'TABLE'
i Velkast_Help Escape
i Velkast_Help alt+F4
l Velkast_License Escape
l Velkast_License alt+F4
a About_Velkast Escape
TABLE
  wait_window Velkast || fail "the main window is gone"
  xdotool windowactivate --sync "$(shown_window Velkast)" >/dev/null 2>&1
  xdotool key alt+F4
else
  fail "the main window did not show: $(cat "$work/velkast.log")"
fi
rc=0
for _ in $(seq 100); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
wait "$program" || rc=$?
[ "$rc" -eq 0 ] || fail "velkast ended with $rc: $(cat "$work/velkast.log")"
[ "$failures" -eq 0 ]
