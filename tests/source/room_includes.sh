#!/usr/bin/env bash
# Fails when a folder of the sources includes a header of a folder above it: codec
# includes nothing of ui, app or cli, and of platform only the pixel container it works
# on; platform nothing of ui, app or cli; ui and cli, side by side below app, neither the
# other nor app. Only platform/qt, ui and app include Qt. Lists every include that breaks
# the order.
# Usage: room_includes.sh SRC
set -euo pipefail
src=$1
cd "$src"

# The folders that files of a folder must not include, as an extended regular expression
# over the included path.
forbidden() {
  case $1 in
    codec) echo '^(ui|app|cli)/|^platform/(?!bitmap/TBitmap\.h$)' ;;
    platform) echo '^(ui|app|cli)/' ;;
    ui) echo '^(cli|app)/' ;;
    cli) echo '^(ui|app)/' ;;
    *) echo '^$' ;;
  esac
}

# Whether files of this folder may include Qt headers.
takes_qt() {
  case $1 in
    codec/* | cli/* | platform/file/* | platform/text/* | platform/bitmap/* | platform/png/* | platform/seal/*) return 1 ;;
    *) return 0 ;;
  esac
}

status=0
while IFS= read -r file; do
  room=${file%%/*}
  rule=$(forbidden "$room")
  while IFS= read -r header; do
    if printf '%s\n' "$header" | grep -qP "$rule"; then
      echo "$file includes \"$header\", which $room must not include"
      status=1
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
  if ! takes_qt "$file"; then
    while IFS= read -r header; do
      echo "$file includes <$header>, and ${file%/*} uses no Qt"
      status=1
    done < <(sed -n 's|^[[:space:]]*#[[:space:]]*include[[:space:]]*<\(Q[A-Za-z]*\(/[^>]*\)\?\)>.*|\1|p' "$file")
  fi
done < <(find . \( -name '*.h' -o -name '*.cpp' \) | sed 's|^\./||' | sort)
[ $status -eq 0 ] && echo "every folder of $src includes only the folders below it"
exit $status
