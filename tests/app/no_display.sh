#!/usr/bin/env bash
# The desktop program started without a display it can open: one line on standard error
# and exit status 1, whatever the arguments; --help and --version need no display.
# Usage: no_display.sh VELKAST VERSION
set -u
velkast=$1 version=$2
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A display number that no X server has taken.
n=90
while [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ]; do n=$((n + 1)); done

# NAME STATUS STDOUT-PATTERN STDERR-PATTERN DISPLAY ARGS...: the environment holds no
# display but the one given ('-' for none), and no Qt platform or Wayland session.
check() {
  local name=$1 status=$2 out=$3 err=$4 display=$5; shift 5
  local env=(env -i "PATH=$PATH" "HOME=$work")
  [ "$display" = - ] || env+=("DISPLAY=$display")
  local rc=0
  "${env[@]}" timeout 20 "$velkast" "$@" >"$work/out" 2>"$work/err" </dev/null || rc=$?
  [ "$rc" -eq "$status" ] || fail "$name: exit status $rc, expected $status; stderr: $(cat "$work/err")"
  expect_output "$name: standard output" "$out" "$work/out"
  expect_output "$name: standard error" "$err" "$work/err"
  [ "$(wc -l <"$work/err")" -le 1 ] || fail "$name: standard error is more than one line: $(cat "$work/err")"
}

# WHAT PATTERN FILE: an empty pattern wants an empty file, another a first line that
# matches it.
expect_output() {
  if [ -z "$2" ]; then
    [ ! -s "$3" ] || fail "$1 is not empty: $(cat "$3")"
  else
    head -n 1 "$3" | grep -Eq "$2" || fail "$1 '$(cat "$3")' does not match '$2'"
  fi
}

line='^velkast: needs a graphical display.*velkast-cli works without one'
while IFS='|' read -r name status out err display args; do
  # shellcheck disable=SC2086 # the arguments are words
  check "$name" "$status" "$out" "$err" "$display" $args
done <<TABLE
no DISPLAY|1||$line|-|
a DISPLAY nothing answers|1||$line|:$n|
a file name is ignored|1||$line|-|$work/picture.bmp
Qt's options are not read|1||$line|:$n|-platform offscreen -title Foo
--help|0|^Usage: velkast \\[||-|--help
-h among other arguments|0|^Usage: velkast \\[||:$n|picture.bmp -h
--version|0|^velkast $version\$||:$n|--version
-V|0|^velkast $version\$||-|-V
TABLE
[ "$failures" -eq 0 ]
