#!/usr/bin/env bash
# Runs the frame request tests on a real X server: with "none", without a window manager
# (the tests play one), at a scale factor of 2; with "openbox", under openbox.
# Usage: frame_request.sh TESTS none|openbox. Exits 77 (skipped) without Xvfb or openbox.
set -u
tests=$1
X11_WINDOW_MANAGER=$2
. "$(dirname "$0")/../support/x11_session.sh"
x11_session
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
if [ "$X11_WINDOW_MANAGER" = none ]; then
  QT_SCALE_FACTOR=2 "$tests" --gtest_filter='WithoutWindowManager.*'
else
  VELKAST_TEST_WM_PID=$wm_pid QT_SCALE_FACTOR=2 "$tests" --gtest_filter='UnderWindowManager.*'
fi
