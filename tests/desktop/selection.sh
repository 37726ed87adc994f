#!/usr/bin/env bash
# Runs the selection tests on a real X server without a window manager, where a text box
# offers its selection to other programs. Usage: selection.sh TESTS. Exits 77 (skipped)
# without Xvfb.
set -u
tests=$1
X11_WINDOW_MANAGER=none
. "$(dirname "$0")/../support/x11_session.sh"
x11_session
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY QT_SCALE_FACTOR
"$tests"
