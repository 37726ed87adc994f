#!/usr/bin/env bash
# room_includes.sh passes a tree that keeps the order and fails each kind of include that
# breaks it, one planted at a time.
# Usage: room_includes_test.sh CHECKER
set -euo pipefail
checker=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

# The file that breaks the order, and the include it holds.
breaks=(
  'codec/A.cpp|#include "ui/W.h"'
  'codec/A.cpp|#include "platform/file/File.h"'
  'codec/A.cpp|#include <QString>'
  'platform/file/F.cpp|#include "cli/C.h"'
  'platform/seal/S.cpp|#include <QtCore/qstring.h>'
  'ui/W.cpp|#include "cli/C.h"'
  'ui/W.cpp|#include "app/P.h"'
  'cli/C.cpp|#include "ui/W.h"'
  'cli/C.cpp|#include "app/P.h"'
)

plant_clean() {
  rm -rf "$tree/src"
  mkdir -p "$tree"/src/{codec,platform/file,platform/bitmap,platform/seal,platform/qt,ui,app,cli}
  printf '#include "platform/bitmap/TBitmap.h"\n' >"$tree/src/codec/A.cpp"
  printf '#include <string>\n' >"$tree/src/platform/file/F.cpp"
  : >"$tree/src/platform/bitmap/TBitmap.h"
  printf '#include "platform/file/F.h"\n' >"$tree/src/platform/seal/S.cpp"
  printf '#include <QWidget>\n' >"$tree/src/platform/qt/Q.cpp"
  printf '#include "platform/qt/Q.h"\n#include "codec/A.h"\n#include <QDialog>\n' >"$tree/src/ui/W.cpp"
  printf '#include "ui/W.h"\n#include "cli/C.h"\n' >"$tree/src/app/P.cpp"
  printf '#include "platform/seal/S.h"\n#include "codec/A.h"\n' >"$tree/src/cli/C.cpp"
}

status=0
plant_clean
if ! "$checker" "$tree/src" >/dev/null; then
  echo "a tree that keeps the order was refused"
  status=1
fi
for case in "${breaks[@]}"; do
  plant_clean
  file=${case%%|*}
  printf '%s\n' "${case#*|}" >>"$tree/src/$file"
  if "$checker" "$tree/src" >/dev/null; then
    echo "not caught: $file with ${case#*|}"
    status=1
  fi
done
[ $status -eq 0 ] && echo "every planted include that breaks the order was caught"
exit $status
