# Sourced after x11_session.sh by the tests that drive the program by key presses: the
# program is $velkast; its log goes to $work/velkast.log.

# Waits for the window of that title and makes it the active one; prints its id.
window() {
  local w
  w=$(shown_window "$1" 30)
  [ -n "$w" ] || { fail "$1 did not open; shown: $(shown_titles)"; return 1; }
  xdotool windowactivate --sync "$w" >/dev/null 2>&1
  echo "$w"
}

# In the file dialog of that title, types the path (none: takes the name it proposes) and
# presses Return until it closes (a slow build may still show the name's completion
# list, which a Return only closes).
choose_file() {
  window "$1" >/dev/null || return 1
  [ -z "${2:-}" ] || xdotool type --delay 20 "$2"
  for _ in 1 2 3 4 5; do
    xdotool key Return
    window_gone "$1" 20 && return 0
  done
  fail "the dialog $1 stayed open"
}

# Starts the program; sets pid and main, the main window's id.
start() {
  "$velkast" >>"$work/velkast.log" 2>&1 &
  pid=$!
  pids+=("$pid")
  main=$(window Velkast) || return 1
}

stop() {
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}

# Opens a picture through File > Open Bitmap.
open_picture() {
  xdotool windowactivate --sync "$main" >/dev/null 2>&1
  xdotool key --clearmodifiers alt+f
  xdotool key o
  choose_file 'Select New Bitmap' "$1"
}

# Waits until the file exists and is not empty, at most 10 s.
wait_for_file() {
  for _ in $(seq 100); do [ -s "$1" ] && return 0; sleep 0.1; done
  return 1
}

# Writes a 24-bit cover of 60 x 40 grey pixels to the path.
grey_cover() {
  {
    printf 'BM\x56\x1c\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00'
    printf '\x28\x00\x00\x00\x3c\x00\x00\x00\x28\x00\x00\x00\x01\x00\x18\x00'
    printf '\x00\x00\x00\x00\x20\x1c\x00\x00\x13\x0b\x00\x00\x13\x0b\x00\x00'
    printf '\x00\x00\x00\x00\x00\x00\x00\x00'
    head -c 7200 /dev/zero | tr '\0' '\200'
  } >"$1"
}
