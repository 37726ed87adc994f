# Sourced by the tests that run the program on a real X server under a real window
# manager. x11_session TOOL... exits 77 (skipped) unless Xvfb, openbox, xprop and every
# TOOL are installed; otherwise it starts Xvfb on a free display with a 1280 x 1024 screen
# (XVFB_SCREEN, as WIDTHxHEIGHTxDEPTH, if set) and openbox on it (none with
# X11_WINDOW_MANAGER=none), exports DISPLAY, and makes the private folder $work with a home
# and a runtime folder for the program. fail() counts failures; what was started ($pids) ends,
# and $work goes, when the script exits.
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pids=()
# TITLE [SECONDS]: prints the id of a shown window of that title, waiting for one at most
# SECONDS (10); prints nothing when none comes.
shown_window() { timeout "${2:-10}" xdotool search --sync --onlyvisible --name "^$1\$" 2>/dev/null | head -1; }
# TITLE [TENTHS]: waits until no window of that title is shown, at most TENTHS tenths of a
# second (200); fails when one still is.
window_gone() {
  local _
  for _ in $(seq "${2:-200}"); do
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  return 1
}
# The titles of the windows shown, for a failure's message.
shown_titles() {
  local w
  for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do xdotool getwindowname "$w"; done | tr "\n" ","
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
  # Xvfb picks a free display and writes its number once it takes connections.
  Xvfb -displayfd 3 -screen 0 ${XVFB_SCREEN:-1280x1024x24} -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || { echo "FAIL: Xvfb did not start: $(cat "$work/xvfb.log")" >&2; exit 1; }
  export DISPLAY=:$(cat "$work/display")
  mkdir -m 700 "$work/home" "$work/runtime"
  [ "${X11_WINDOW_MANAGER:-openbox}" = none ] && return 0
  # openbox keeps its log and sessions in the home folder's cache: the private one.
  HOME=$work/home XDG_CACHE_HOME= XDG_CONFIG_HOME= openbox >"$work/openbox.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
}
