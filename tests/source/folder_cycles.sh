#!/usr/bin/env bash
# Fails when a folder of the sources includes a header of a folder that includes, directly
# or through others, one of its own: src/codec, src/ui, src/app, src/cli and each folder of
# src/platform count as one each, and src/platform also counts as one against the others.
# Usage: folder_cycles.sh SRC
set -euo pipefail
src=$1
cd "$src"

# The folder a source path (relative to src) belongs to, at the given depth of platform/.
folder() {
  local path=$1 whole=$2 top=${1%%/*}
  if [ "$top" = platform ] && [ "$whole" = no ]; then
    local rest=${path#platform/}
    echo "platform/${rest%%/*}"
  else
    echo "$top"
  fi
}

status=0
for whole in no yes; do
  edges=$(mktemp)
  while IFS= read -r file; do
    from=$(folder "$file" "$whole")
    while IFS= read -r header; do
      [ -f "$header" ] || continue  # a system or Qt header
      to=$(folder "$header" "$whole")
      [ "$from" = "$to" ] || printf '%s %s %s\n' "$from" "$to" "$file"
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
  done < <(find . -name '*.h' -o -name '*.cpp' | sed 's|^\./||' | sort) >"$edges"
  # tsort names a folder of each loop it finds on standard error.
  if ! loops=$(cut -d' ' -f1,2 "$edges" | sort -u | tsort 2>&1 >/dev/null) || [ -n "$loops" ]; then
    members=$(echo "$loops" | sed -n 's/^tsort: //p' | grep -v 'contains a loop' | sort -u | tr '\n' ' ')
    echo "folders that include each other (platform as $([ "$whole" = yes ] && echo one || echo its folders)):"
    awk -v m=" $members" '
      index(m, " " $1 " ") && index(m, " " $2 " ") && !seen[$1 " " $2]++ { print "  " $1 " includes " $2 " (" $3 ")" }
    ' "$edges"
    status=1
  fi
  rm -f "$edges"
done
[ $status -eq 0 ] && echo "no folder of $src includes one that includes it back"
exit $status
