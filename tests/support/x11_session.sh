# Sourced by the tests that run the program on a real X server under a real window
# manager. x11_session TOOL... exits 77 (skipped) unless Xvfb, openbox, xprop and every
# TOOL are installed; otherwise it starts Xvfb on a free display with a 1280 x 1024 screen
# (XVFB_SCREEN, as WIDTHxHEIGHTxDEPTH, if set) and openbox on it (none with
# X11_WINDOW_MANAGER=none; its process is $wm_pid), exports DISPLAY, and makes the private
# folder $work with a home and a runtime folder for the program. fail() counts failures;
# what was started ($pids) ends, and $work goes, when the script exits.
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pids=()
# Microseconds on the clock, for deadlines.
now_us() { echo "${EPOCHREALTIME/./}"; }
# ARGS...: the ids of the windows `xdotool search ARGS...` finds, one a line; fails when
# there are none. This xdotool ends with an X error, and prints no window, when a window
# it looks at goes away meanwhile (a menu, a completion list): that search is made again.
find_windows() {
  local out _
  for _ in $(seq 50); do
    out=$(xdotool search "$@" 2>&1)
    grep -q '^X Error' <<<"$out" || break
  done
  grep -E '^[0-9]+$' <<<"$out"
}
# SECONDS ARGS...: prints the id of a window that `xdotool search ARGS...` finds, waiting
# for one at most SECONDS; prints nothing when none comes.
await_window() {
  local deadline=$(($(now_us) + $1 * 1000000)) ids
  shift
  until ids=$(find_windows "$@"); do
    [ "$(now_us)" -lt "$deadline" ] || return 0
    sleep 0.05
  done
  head -1 <<<"$ids"
}
# TITLE [SECONDS]: prints the id of a shown window of that title, waiting for one at most
# SECONDS (10); prints nothing when none comes.
shown_window() { await_window "${2:-10}" --onlyvisible --name "^$1\$"; }
# WINDOW [SECONDS]: waits until the window manager has made WINDOW the active window, at
# most SECONDS (10); fails when it has not. Keys pressed from then on go to it.
await_active() {
  local deadline=$(($(now_us) + ${2:-10} * 1000000))
  until [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; do
    [ "$(now_us)" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}
# WINDOW PID KEY: activates WINDOW, presses KEY (a menu's key) and waits until the menu
# shows, a second shown window of process PID, at most 10 s; fails when none shows.
open_menu() {
  local deadline=$(($(now_us) + 10000000))
  xdotool windowactivate --sync "$1" >/dev/null 2>&1
  xdotool key --clearmodifiers "$3"
  until [ "$(find_windows --onlyvisible --pid "$2" | wc -l)" -ge 2 ]; do
    [ "$(now_us)" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}
# TITLE [TENTHS]: waits until no window of that title is shown, at most TENTHS tenths of a
# second (200); fails when one still is.
window_gone() {
  local _
  for _ in $(seq "${2:-200}"); do
    find_windows --onlyvisible --name "^$1\$" >/dev/null || return 0
    sleep 0.1
  done
  return 1
}
# The titles of the windows shown, for a failure's message.
shown_titles() {
  local w
  for w in $(find_windows --onlyvisible --name .); do xdotool getwindowname "$w" 2>/dev/null; done | tr "\n" ","
}
x11_session_end() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
x11_session() {
  local tool _
  for tool in Xvfb openbox xprop "$@"; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed" >&2; exit 77; }
  done
  work=$(mktemp -d)
  trap x11_session_end EXIT
  # Xvfb picks a free display and writes its number once it takes connections. It does
  # not reset when its last client leaves: a reset closes the connections being opened at
  # that moment, and the first clients here (xprop, openbox) come and go at once.
  Xvfb -displayfd 3 -screen 0 ${XVFB_SCREEN:-1280x1024x24} -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || { echo "FAIL: Xvfb did not start: $(cat "$work/xvfb.log")" >&2; exit 1; }
  export DISPLAY=:$(cat "$work/display")
  mkdir -m 700 "$work/home" "$work/runtime"
  [ "${X11_WINDOW_MANAGER:-openbox}" = none ] && return 0
  # openbox keeps its log and sessions in the home folder's cache: the private one.
  HOME=$work/home XDG_CACHE_HOME= XDG_CONFIG_HOME= openbox >"$work/openbox.log" 2>&1 &
  wm_pid=$!
  pids+=($wm_pid)
  for _ in $(seq 200); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    kill -0 "$wm_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "FAIL: openbox did not start: $(cat "$work/openbox.log")" >&2
  exit 1
}
