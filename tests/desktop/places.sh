#!/usr/bin/env bash
# Where the windows' frames land on a real X server under a real window manager (Xvfb and
# openbox), read back with xwininfo and _NET_FRAME_EXTENTS, to the device pixel:
#   - the main window's frame at (193, 106) on every one of STARTS starts (30 unless set),
#     with the accessibility bridge off and on;
#   - at a scale factor of 1.5 the whole frame on the screen, its top where the layout puts it;
#   - Help and About centred on the screen by their frames;
#   - the open dialog centred on the main window, the new-message window at (100, 197).
# With "2x", the same at a scale factor of 2 on a 1920 x 1080 screen, where every place
# is twice the layout's and the new-message window, too tall to fit below 197, moves up
# by the least (the frame's extents there are odd numbers of pixels: rounded once, each
# frame still lands on its pixel). Otherwise the screen is 1280 x 1024.
# Usage: places.sh VELKAST-PROGRAM [2x]. Exits 77 (skipped) where a tool it needs is absent.
set -uo pipefail
velkast=$1
mode=${2:-1x}
if [ "$mode" = 2x ]; then
  screen_w=1920 screen_h=1080 scale=2 starts=${STARTS:-5}
else
  screen_w=1280 screen_h=1024 scale=1 starts=${STARTS:-30}
fi
XVFB_SCREEN=${screen_w}x${screen_h}x24
. "$(dirname "$0")/../support/x11_session.sh"
x11_session xwininfo xdotool
unset QT_QPA_PLATFORM QT_SCALE_FACTOR WAYLAND_DISPLAY
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/home/.config"
[ "$scale" = 1 ] || export QT_SCALE_FACTOR=$scale
main_at="$((193 * scale)) $((106 * scale))"

# "x y width height" of the frame around window $1, once the window manager has framed it.
frame_of() {
  local extents info
  extents=$(xprop -id "$1" -notype _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/^_NET_FRAME_EXTENTS *= *//p' | tr -d ' ')
  [ -n "$extents" ] || return 1
  info=$(xwininfo -id "$1" 2>/dev/null) || return 1
  IFS=, read -r left right top bottom <<<"$extents"
  awk -v l="$left" -v r="$right" -v t="$top" -v b="$bottom" '
    /Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4}
    /Width:/ {w = $2} /Height:/ {h = $2}
    END {print x - l, y - t, w + l + r, h + t + b}' <<<"$info"
}

# The frame of window $1 once it stays where it is (read every 50 ms, for up to 3 s).
settled_frame() {
  local last="" now
  for _ in $(seq 60); do
    now=$(frame_of "$1") || now=""
    if [ -n "$now" ] && [ "$now" = "$last" ]; then echo "$now"; return 0; fi
    last=$now
    sleep 0.05
  done
  echo "${last:-none}"
}

# Starts the program with the given environment; sets pid and the main window's id.
start() {
  env "$@" "$velkast" >>"$work/velkast.log" 2>&1 &
  pid=$!
  id=$(await_window 20 --onlyvisible --pid "$pid" --name '^Velkast$')
}

stop() {
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}

# A session bus for the accessibility bridge to talk over, where one can be had.
bus_env=()
if command -v dbus-daemon >/dev/null; then
  if address=$(dbus-daemon --session --fork --print-address=1 --print-pid=4 4>"$work/bus.pid" 2>/dev/null); then
    pids+=("$(cat "$work/bus.pid")")
    bus_env=(DBUS_SESSION_BUS_ADDRESS="$address")
  fi
fi

for bridge in off on; do
  environment=()
  [ "$bridge" = on ] && environment=("${bus_env[@]}" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1)
  : >"$work/places"
  for _ in $(seq "$starts"); do
    start "${environment[@]}"
    if [ -z "$id" ]; then
      echo "no window" >>"$work/places"
      echo "no main window within 20 s; the program $(kill -0 "$pid" 2>/dev/null && echo runs || echo ended);" \
        "its output: $(tail -n 5 "$work/velkast.log"); shown: $(shown_titles)" >&2
    else
      settled_frame "$id" | cut -d' ' -f1,2 >>"$work/places"
    fi
    stop
  done
  echo "main window's frame, accessibility bridge $bridge, $starts starts (count, place):"
  sort "$work/places" | uniq -c
  wrong=$(grep -cv "^$main_at\$" "$work/places")
  [ "$wrong" -eq 0 ] || fail "the main window's frame missed ($main_at) in $wrong of $starts starts, bridge $bridge"
done

# At 1.5 the frame at (193, 106) would reach past the right edge: it moves left, no further.
[ "$scale" = 1 ] && start QT_SCALE_FACTOR=1.5
if [ "$scale" != 1 ]; then
  :
elif [ -n "$id" ]; then
  read -r x y w h <<<"$(settled_frame "$id")"
  echo "at 1.5: frame at ($x, $y), $w x $h"
  { [ "$x" -ge 0 ] && [ "$((x + w))" -le 1280 ] && [ "$((x + w))" -ge 1278 ] && [ "$((y + h))" -le 1024 ]; } ||
    fail "at 1.5 the frame ($x, $y, $w x $h) is not at the right edge of the screen"
  [ "$((y - 159))" -le 1 ] && [ "$((159 - y))" -le 1 ] || fail "at 1.5 the frame's top moved: $y, not 159"
else
  fail "no main window at 1.5"
fi
[ "$scale" = 1 ] && stop

# Help and About, opened from the keyboard, centred on the screen by their frames.
start
if [ -n "$id" ]; then
  for window in "Velkast Help:i" "About Velkast:a"; do
    title=${window%:*}
    open_menu "$id" "$pid" alt+h || fail "the menu of alt+h did not open"
    xdotool key "${window#*:}"
    box=$(shown_window "$title")
    if [ -z "$box" ]; then
      fail "$title did not open"
      continue
    fi
    read -r x y w h <<<"$(settled_frame "$box")"
    echo "$title: frame at ($x, $y), $w x $h"
    [ "$x $y" = "$(((screen_w - w) / 2)) $(((screen_h - h) / 2))" ] ||
      fail "$title is not centred by its frame: ($x, $y, $w x $h)"
    await_active "$box" || fail "$title did not get the focus"
    xdotool key Return
    window_gone "$title" 50 || true
  done
else
  fail "no main window"
fi
stop

# A 24-bit picture of 16 x 4 grey pixels, to open.
picture="$work/grey.bmp"
{
  printf 'BM\xf6\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00'
  printf '\x28\x00\x00\x00\x10\x00\x00\x00\x04\x00\x00\x00\x01\x00\x18\x00'
  printf '\x00\x00\x00\x00\xc0\x00\x00\x00\x13\x0b\x00\x00\x13\x0b\x00\x00'
  printf '\x00\x00\x00\x00\x00\x00\x00\x00'
  head -c 192 /dev/zero | tr '\0' '\200'
} >"$picture"

# The open dialog centred on the main window's frame; then, the picture opened and Hide
# pressed, the new-message window's frame at (100, 197).
start
if [ -n "$id" ]; then
  read -r mx my mw mh <<<"$(settled_frame "$id")"
  open_menu "$id" "$pid" alt+f || fail "the menu of alt+f did not open"
  xdotool key o
  dialog=$(shown_window 'Select New Bitmap')
  if [ -n "$dialog" ]; then
    read -r x y w h <<<"$(settled_frame "$dialog")"
    echo "open dialog: frame at ($x, $y), $w x $h, over the main window's ($mx, $my), $mw x $mh"
    dx=$((2 * x + w - 2 * mx - mw))
    dy=$((2 * y + h - 2 * my - mh))
    { [ "${dx#-}" -le 2 ] || [ "$x" -eq 0 ] || [ "$((x + w))" -eq "$screen_w" ]; } &&
      { [ "${dy#-}" -le 2 ] || [ "$y" -eq 0 ] || [ "$((y + h))" -eq "$screen_h" ]; } ||
      fail "the open dialog is not centred on the main window: ($x, $y, $w x $h)"
    await_active "$dialog" || fail "the open dialog did not get the focus"
    xdotool type --delay 20 "$picture"
    # A slow build may still show the name's completion list when Return comes, which
    # then only closes the list: press it again while the dialog is still there.
    box=
    for _ in 1 2 3; do
      xdotool key Return
      box=$(shown_window Information)
      [ -n "$box" ] && break
      find_windows --onlyvisible --name '^Select New Bitmap$' >/dev/null || break
    done
    [ -n "$box" ] || fail "no message about the picture's colour format; shown: $(shown_titles)"
    xdotool windowactivate --sync "$box" >/dev/null 2>&1
    xdotool key Return
    window_gone Information 50 || true
    # The pointing hands lead to Hide, which then has the focus; a key pressed meanwhile
    # waits for them.
    xdotool windowactivate --sync "$id" >/dev/null 2>&1
    xdotool key Return
    message=$(shown_window 'Enter New Message')
    if [ -n "$message" ]; then
      read -r x y w h <<<"$(settled_frame "$message")"
      echo "new-message window: frame at ($x, $y), $w x $h"
      # Where it fits below (100, 197); else moved up by the least, onto the screen's bottom.
      wanted="$((100 * scale)) $((197 * scale))"
      [ "$((197 * scale + h))" -le "$screen_h" ] || wanted="$((100 * scale)) $((screen_h - h))"
      [ "$x $y" = "$wanted" ] || fail "the new-message window's frame is at ($x, $y), not ($wanted)"
      await_active "$message" && xdotool key Escape
    else
      fail "the new-message window did not open; shown: $(shown_titles)"
    fi
  else
    fail "the open dialog did not open"
  fi
else
  fail "no main window"
fi
stop

[ "$failures" -eq 0 ] || { echo "$failures failed"; exit 1; }
echo "all frames in place"
