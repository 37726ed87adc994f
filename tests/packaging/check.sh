#!/usr/bin/env bash
# Checks of the desktop integration, the manual pages, the install tree and the
# Debian package. Exit 77 tells ctest that a needed tool is missing (skipped).
set -euo pipefail
# Under pipefail a pipe's producer ended early by `grep -q` fails the pipe now and then
# (SIGPIPE): the greps that end a pipe read all of it.

app_id=io.github.velkast.velkast
desktop_id=velkast.desktop
failures=0
skipped=0

fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
skip() { echo "SKIP: $*" >&2; skipped=1; }
have() { command -v "$1" >/dev/null 2>&1; }
finish() {
  [ "$failures" -eq 0 ] || exit 1
  [ "$skipped" -eq 0 ] || exit 77
  exit 0
}

# Value of KEY in the [Desktop Entry] group, empty when absent.
desktop_value() {
  sed -n '/^\[Desktop Entry\]/,/^\[/p' "$1" | sed -n "s/^$2=//p" | head -n 1
}

check_desktop() {
  local file=$1
  if have desktop-file-validate; then
    local out
    # Silence: not even a hint (such as a second main category, which puts the
    # program into two menus).
    out=$(desktop-file-validate "$file" 2>&1) || fail "desktop-file-validate: $out"
    [ -z "$out" ] || fail "desktop-file-validate: $out"
  else
    skip "desktop-file-validate is not installed"
  fi
  local key want got
  while IFS='|' read -r key want; do
    got=$(desktop_value "$file" "$key")
    [ "$got" = "$want" ] || fail "$key is '$got', expected '$want'"
  done <<'TABLE'
Type|Application
Name|Velkast
Exec|velkast %f
MimeType|image/bmp;image/png;image/jpeg;
Icon|velkast
Terminal|false
Categories|Graphics;2DGraphics;RasterGraphics;
TABLE
  local key2
  for key2 in GenericName Comment; do
    [ -n "$(desktop_value "$file" "$key2")" ] || fail "$key2 is missing"
  done
  [ "$(basename "$file")" = "$desktop_id" ] || fail "desktop file is not named $desktop_id"
}

check_metainfo() {
  local file=$1 version=$2
  if have appstreamcli; then
    local out
    out=$(appstreamcli validate --pedantic --no-net "$file" 2>&1) || fail "appstreamcli validate: $out"
    # Findings of every level, pedantic ones included, are lines "X: id:line: tag".
    if grep -Eq '^[EWIP]: ' <<<"$out"; then fail "appstreamcli validate --pedantic: $out"; fi
  else
    skip "appstreamcli is not installed"
  fi
  local want got
  got=$(sed -n 's:.*<id>\(.*\)</id>.*:\1:p' "$file")
  [ "$got" = "$app_id" ] || fail "component id is '$got'"
  got=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$file")
  [ "$got" = "$desktop_id" ] || fail "launchable is '$got', the desktop file is $desktop_id"
  got=$(sed -n 's:.*<release version="\([^"]*\)".*:\1:p' "$file" | head -n 1)
  [ "$got" = "$version" ] || fail "newest release is '$got', the project is $version"
  # The newest release says what is new in it.
  got=$(sed -n '/<release /,/<\/release>/p' "$file" | sed -n '1,/<\/release>/p' |
        sed -n '/<description>/,/<\/description>/p' | sed 's/<[^>]*>//g' | tr -s ' \n' ' ')
  [ "$(wc -w <<<"$got")" -ge 5 ] || fail "newest release describes nothing new: '$got'"
  for want in velkast velkast-cli; do
    grep -q "<binary>$want</binary>" "$file" || fail "does not provide the binary $want"
  done
  # The types the desktop entry opens.
  for want in image/bmp image/png image/jpeg; do
    grep -q "<mediatype>$want</mediatype>" "$file" || fail "does not provide the media type $want"
  done
  grep -q '<content_rating type="oars-1.1"' "$file" || fail "no content rating"
  if grep -q '@[A-Z_]*@' "$file"; then fail "unreplaced placeholder: $(grep -o '@[A-Z_]*@' "$file" | head -n 1)"; fi
}

# Renders each page and requires silence from groff and man; for the page of
# velkast-cli also that every command and option its --help names is documented.
check_manpages() {
  local cli=$1; shift
  local page out
  for page in "$@"; do
    if have groff; then
      out=$(groff -man -ww -z "$page" 2>&1) || fail "groff failed on $page"
      [ -z "$out" ] || fail "groff warns on $page: $out"
    else
      skip "groff is not installed"
    fi
    if have man; then
      out=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || fail "man failed on $page"
      [ -z "$out" ] || fail "man warns on $page: $out"
    fi
    if have lexgrog; then
      # apropos finds the page by what its NAME line says.
      out=$(lexgrog "$page" 2>&1) || fail "lexgrog cannot read the NAME section of $page"
      grep -q steganography <<<"$out" || fail "the NAME line of $page does not say steganography: $out"
    fi
  done

  local cli_page=""
  for page in "$@"; do [ "$(basename "$page")" = velkast-cli.1 ] && cli_page=$page; done
  [ -n "$cli_page" ] || return 0
  local section
  for section in NAME SYNOPSIS DESCRIPTION COMMANDS OPTIONS 'EXIT STATUS' EXAMPLES NOTES; do
    grep -q "^\.SH \"\\?$section\"\\?\$" "$cli_page" || fail "velkast-cli.1 has no $section section"
  done
  local code
  for code in 0 1 2 3 4; do
    sed -n '/^\.SH EXIT STATUS/,/^\.SH /p' "$cli_page" | grep -x "\.B $code" >/dev/null || fail "exit status $code is not documented"
  done
  # Options as man writes them: \-\-json.
  local documented
  documented=$(sed 's/\\-/-/g' "$cli_page")
  local cmd opt help
  local short
  for cmd in "" probe hide extract unseal capacity exposure; do
    help=$("$cli" $cmd --help 2>&1) || fail "velkast-cli $cmd --help exits with $?"
    [ -n "$help" ] || fail "velkast-cli $cmd --help prints nothing"
    if [ -n "$cmd" ]; then
      sed -n "/^\.SH COMMANDS/,/^\.SH OPTIONS/p" "$cli_page" | grep "^\.B[IR]\? $cmd\b" >/dev/null || fail "command $cmd is not documented"
    fi
    for opt in $(grep -oE -- '--[a-z][a-z-]*' <<<"$help" | sort -u); do
      grep -qF -- "$opt" <<<"$documented" || fail "option $opt of 'velkast-cli $cmd' is not documented"
    done
    # A short option that the help pairs with a long one ("-t, --text") stands on the
    # same line of the page.
    for short in $(grep -oE -- '-[a-zA-Z], --[a-z]+' <<<"$help" | sed 's/ //' | sort -u); do
      grep -F -- "${short#*,}" <<<"$documented" | grep -E -- "(^| )${short%%,*}( |,|\"|$)" >/dev/null \
        || fail "option ${short%%,*} of 'velkast-cli $cmd' is not documented beside ${short#*,}"
    done
  done
}

# The files an install under /usr must hold, relative to the root, sorted; with
# "package", also those for Debian's tools that only the package holds.
expected_files() {
  local source=$1 gui=$2 package=${3:-}
  {
    echo usr/bin/velkast-cli
    echo usr/share/bash-completion/completions/velkast-cli
    echo usr/share/man/man1/velkast-cli.1.gz
    echo usr/share/doc/velkast/copyright
    if [ "$package" = package ]; then
      echo usr/share/doc/velkast/changelog.Debian.gz
      echo usr/share/lintian/overrides/velkast
    fi
    if [ "$gui" = ON ]; then
      echo usr/bin/velkast
      echo usr/share/man/man1/velkast.1.gz
      echo "usr/share/applications/$desktop_id"
      echo "usr/share/metainfo/$app_id.metainfo.xml"
      local icon
      for icon in "$source"/resources/icons/hicolor/*/apps/velkast.png \
                  "$source"/resources/icons/hicolor/scalable/apps/velkast.svg; do
        [ -f "$icon" ] && echo "usr/share/icons/hicolor/${icon#"$source"/resources/icons/hicolor/}"
      done
    fi
  } | LC_ALL=C sort
}

compare_lists() { # WHAT EXPECTED ACTUAL
  local diffs
  diffs=$(diff <(echo "$2") <(echo "$3")) || fail "$1 differs from what is expected (< missing, > unexpected):
$diffs"
}

# Each PNG icon sits in the folder of its own size; the usual sizes are all there.
check_icons() {
  local root=$1 dir=$root/usr/share/icons/hicolor png size info
  local pngs=("$dir"/*/apps/velkast.png)
  [ -e "${pngs[0]}" ] || { echo "note: no icons provided yet" >&2; return 0; }
  for size in 16 32 48 64 128 256; do
    [ -f "$dir/${size}x$size/apps/velkast.png" ] || fail "no ${size}x$size icon"
  done
  for png in "${pngs[@]}"; do
    size=$(basename "$(dirname "$(dirname "$png")")")
    if have file; then
      info=$(file -b "$png")
      grep -q "^PNG image data, ${size/x/ x }," <<<"$info" || fail "$size icon is: $info"
    fi
  done
  if [ -f "$dir/scalable/apps/velkast.svg" ]; then
    grep -q '<svg' "$dir/scalable/apps/velkast.svg" || fail "velkast.svg is not SVG"
  fi
}

check_install() {
  local build=$1 source=$2 gui=$3
  root=$(mktemp -d)
  # cmake --install writes the list of what it installed into the build tree: the check
  # puts back a list from before and leaves none of its own.
  manifest=$build/install_manifest.txt
  kept=$(mktemp -d)
  if [ -e "$manifest" ]; then mv "$manifest" "$kept/"; fi
  trap 'rm -rf "$root"; rm -f "$manifest"; if [ -e "$kept/install_manifest.txt" ]; then mv "$kept/install_manifest.txt" "$manifest"; fi; rm -rf "$kept"' EXIT
  # The compressed pages are made with the programs: an install after a build of the
  # programs alone, as scripts/run.sh makes, finds them.
  rm -f "$build"/packaging/*.gz
  local programs=(velkast-cli)
  [ "$gui" = ON ] && programs+=(velkast)
  cmake --build "$build" --target "${programs[@]}" >/dev/null || fail "building ${programs[*]} failed"
  DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null || fail "the install failed"
  local actual
  actual=$(cd "$root" && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort)
  compare_lists "the install tree" "$(expected_files "$source" "$gui")" "$actual"
  [ -x "$root/usr/bin/velkast-cli" ] || fail "velkast-cli is not executable"
  local page
  for page in "$root"/usr/share/man/man1/*.1.gz; do
    [ -f "$page" ] || continue
    gzip -dc "$page" | cmp -s - "$source/packaging/$(basename "$page" .gz)" || fail "$(basename "$page") is not the packaged page"
  done

  if [ "$gui" = ON ]; then
    [ -x "$root/usr/bin/velkast" ] || fail "velkast is not executable"
    check_icons "$root"
    if have appstreamcli; then
      local out
      # The tree as a whole: metainfo, its desktop file and its icon together.
      out=$(appstreamcli validate-tree --no-net "$root/usr" 2>&1) || fail "appstreamcli validate-tree: $out"
    else
      skip "appstreamcli is not installed"
    fi
  fi
}

# A 24-bit bottom-up BMP of W x H grey pixels.
write_bmp() {
  local w=$1 h=$2 file=$3
  local row=$(( (w * 3 + 3) / 4 * 4 ))
  local data=$(( row * h ))
  le() { local v=$1 n=$2 i out=""; for ((i = 0; i < n; i++)); do out+="\\x$(printf %02x $(( (v >> (8 * i)) & 255 )))"; done; printf "$out"; }
  {
    printf 'BM'; le $((54 + data)) 4; le 0 4; le 54 4
    le 40 4; le "$w" 4; le "$h" 4; le 1 2; le 24 2; le 0 4; le "$data" 4; le 2835 4; le 2835 4; le 0 4; le 0 4
    head -c "$data" /dev/zero | tr '\0' '\200'
  } >"$file"
}

check_deb() {
  local build=$1 source=$2 gui=$3 version=$4
  for tool in cpack dpkg-deb dpkg-shlibdeps dpkg-buildflags; do
    have "$tool" || { skip "$tool is not installed"; finish; }
  done
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  # The package as it ships: the release build of the packaging script, in a folder of
  # this build tree so that a later run builds only what changed.
  # It prints the path of the package last.
  local deb
  JOBS=${JOBS:-4} "$source/scripts/package.sh" "$build/release-package" >"$work/package.log" 2>&1 \
    || { tail -n 40 "$work/package.log" >&2; fail "scripts/package.sh failed"; finish; }
  deb=$(tail -n 1 "$work/package.log")
  [ -f "$deb" ] || { fail "scripts/package.sh made no package: $deb"; finish; }
  local arch
  arch=$(dpkg --print-architecture)
  [ "$(basename "$deb")" = "velkast_${version}-1_${arch}.deb" ] || fail "package file is named $(basename "$deb")"

  local field want got
  while IFS='|' read -r field want; do
    got=$(dpkg-deb -f "$deb" "$field")
    [ "$got" = "$want" ] || fail "$field is '$got', expected '$want'"
  done <<TABLE
Package|velkast
Version|${version}-1
Architecture|$arch
Section|graphics
Recommends|bash-completion
TABLE
  [ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no Maintainer"
  [ "$(dpkg-deb -f "$deb" Description | wc -l)" -gt 1 ] || fail "no extended Description"

  # Debian's checker passes it without an error or a warning, and without the notes of
  # missing hardening or an unstripped .comment section. Other notes are shown, not
  # failed: one can be a false alarm that depends on the compiled code (a "spelling
  # error" in the bytes of machine instructions).
  if have lintian; then
    local out
    out=$(lintian --display-info "$deb" 2>&1 | grep -v '^running with root privileges' || true)
    if grep -Eq '^[EW]: |^I: [^ ]+ (hardening-|binary-has-unneeded-section)' <<<"$out"; then fail "lintian: $out"; fi
    if grep -q '^I: ' <<<"$out"; then echo "note: lintian: $(grep '^I: ' <<<"$out")" >&2; fi
  else
    skip "lintian is not installed"
  fi
  # The changelog is the packaged one, its newest entry this version.
  dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/doc/velkast/changelog.Debian.gz | gzip -dc |
    cmp -s - "$source/packaging/changelog.Debian" || fail "changelog.Debian.gz is not the packaged changelog"
  got=$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/doc/velkast/changelog.Debian.gz | gzip -dc | head -n 1)
  [[ $got == "velkast (${version}-1) "* ]] || fail "newest changelog entry is '$got', the package is ${version}-1"

  # Dependencies come from dpkg-shlibdeps: versioned, one per library package.
  local depends
  depends=$(dpkg-deb -f "$deb" Depends)
  grep -Eq '(^|, )libc6 \(>= [0-9.]+\)' <<<"$depends" || fail "Depends lacks a computed libc6: '$depends'"
  grep -Eq '(^|, )libspng0 \(>= [0-9.~a-z+-]+\)' <<<"$depends" || fail "Depends lacks a computed libspng0: '$depends'"
  grep -Eq '(^|, )libsodium23 \(>= [0-9.~a-z+-]+\)' <<<"$depends" || fail "Depends lacks a computed libsodium23: '$depends'"
  grep -Eq '(^|, )libzxcvbn0 \(>= [0-9.~a-z+-]+\)' <<<"$depends" || fail "Depends lacks a computed libzxcvbn0: '$depends'"
  grep -Eq '(^|, )libjpeg62-turbo \(>= [0-9.~a-z+:-]+\)' <<<"$depends" || fail "Depends lacks a computed libjpeg62-turbo: '$depends'"
  if [ "$gui" = ON ]; then
    grep -Eq '(^|, )libqt6widgets6 \(>= [0-9.~a-z+-]+\)' <<<"$depends" || fail "Depends lacks a computed libqt6widgets6: '$depends'"
    # The layout's font is no library's dependency: it is named beside the computed ones.
    grep -Eq '(^|, )fonts-liberation2(,|$)' <<<"$depends" || fail "Depends lacks fonts-liberation2: '$depends'"
  fi

  # Contents: the same files as an install, owned by root, with sane modes.
  local listing
  listing=$(dpkg-deb -c "$deb")
  local actual
  actual=$(awk '$1 !~ /^d/ { p = $6; sub(/^\.\//, "", p); print p }' <<<"$listing" | LC_ALL=C sort)
  compare_lists "the package contents" "$(expected_files "$source" "$gui" package)" "$actual"
  local bad
  bad=$(awk '$2 != "root/root"' <<<"$listing")
  [ -z "$bad" ] || fail "entries not owned by root: $bad"
  bad=$(awk '$1 !~ /^d/ && $6 ~ /\/bin\// && $1 != "-rwxr-xr-x"' <<<"$listing")
  [ -z "$bad" ] || fail "programs without mode 755: $bad"
  bad=$(awk '$1 !~ /^d/ && $6 !~ /\/bin\// && $1 != "-rw-r--r--"' <<<"$listing")
  [ -z "$bad" ] || fail "data files without mode 644: $bad"

  # The unpacked programs run from their own root.
  root=$work/root
  dpkg -x "$deb" "$root"
  local cli=$root/usr/bin/velkast-cli out
  if have file; then
    if file -b "$cli" | grep "not stripped" >/dev/null; then fail "velkast-cli is not stripped"; fi
  fi
  # Hardened and stripped as Debian's own programs are: position independent, bound at
  # start (no lazy binding), fortified functions, no .comment section.
  if have readelf; then
    local program
    for program in "$root"/usr/bin/*; do
      # Whole outputs go to grep, which stops reading at the first match.
      grep -q 'Type: *DYN' <<<"$(readelf -h "$program")" || fail "$(basename "$program") is not position independent"
      grep -Eq 'FLAGS.*\bNOW\b' <<<"$(readelf -d "$program")" || fail "$(basename "$program") is not bound at start (bindnow)"
      grep -Eq '__[a-z]+_chk(@|$)' <<<"$(readelf --dyn-syms -W "$program")" || fail "$(basename "$program") calls no fortified function"
      if grep -q ' \.comment ' <<<"$(readelf -S -W "$program")"; then fail "$(basename "$program") keeps its .comment section"; fi
    done
  fi
  "$cli" --help >"$work/help" 2>&1 || fail "packaged velkast-cli --help exits with $?"
  grep -q hide "$work/help" || fail "packaged velkast-cli --help names no commands: $(cat "$work/help")"
  write_bmp 20 20 "$work/cover.bmp"
  out=$("$cli" capacity "$work/cover.bmp") || fail "packaged velkast-cli capacity exits with $?"
  [ "$out" = 201 ] || fail "capacity of 20 x 20 is '$out', expected 201"
  "$cli" hide "$work/cover.bmp" "$work/carrier.bmp" --text ab || fail "packaged velkast-cli hide exits with $?"
  "$cli" extract "$work/carrier.bmp" >"$work/message" || fail "packaged velkast-cli extract exits with $?"
  printf "ab " | cmp -s - "$work/message" || fail "extracted '$(cat "$work/message")', expected 'ab' and one padding space"
  # Sealing runs on the packaged libsodium and libzxcvbn, into a cover that holds the least
  # block; the message comes on standard input, never as an argument.
  (umask 077 && printf 'velvet quarry 9 lantern\n' >"$work/pass")
  write_bmp 40 40 "$work/cover.bmp"
  printf ab | "$cli" hide --seal "$work/cover.bmp" "$work/sealed.bmp" --passphrase-file "$work/pass" ||
    fail "packaged velkast-cli hide --seal exits with $?"
  out=$("$cli" extract "$work/sealed.bmp" --passphrase-file "$work/pass") || fail "packaged velkast-cli extract of a sealed carrier exits with $?"
  [ "$out" = ab ] || fail "opened '$out', expected 'ab'"
  if [ "$gui" = ON ]; then
    if have ldd; then
      bad=$(ldd "$root/usr/bin/velkast" | grep "not found" || true)
      [ -z "$bad" ] || fail "velkast misses libraries: $bad"
    fi
    # The program runs its event loop until its window closes: still running means it started.
    local rc=0
    QT_QPA_PLATFORM=offscreen timeout 3 "$root/usr/bin/velkast" >"$work/gui.log" 2>&1 || rc=$?
    [ "$rc" -eq 124 ] || fail "packaged velkast ended at start-up with $rc: $(cat "$work/gui.log")"
  fi
}

# The copyright file and the metadata say what the licence file says: the copyright
# file's licence is the file's name, its licence paragraph the file's text (each line
# indented by a space, an empty one written " ."), and so is the metadata's licence.
check_license() {
  local copyright=$1 metainfo=$2 license=$3
  local id
  id=$(basename "$license" .txt)
  local got
  got=$(sed -n '/^Files: \*$/,/^$/s/^License: //p' "$copyright")
  [ "$got" = "$id" ] || fail "the copyright file's licence of Files: * is '$got', the licence file is $id"
  got=$(sed -n 's:.*<project_license>\(.*\)</project_license>.*:\1:p' "$metainfo")
  [ "$got" = "$id" ] || fail "the metadata's project_license is '$got', the licence file is $id"
  # The stand-alone licence paragraph, decoded.
  got=$(awk -v id="$id" '
    $0 == "License: " id && previous == "" { inside = 1; next }
    inside && /^ / { line = substr($0, 2); print (line == "." ? "" : line); next }
    inside { exit }
    { previous = $0 }' "$copyright")
  [ -n "$got" ] || fail "the copyright file has no licence paragraph for $id"
  local want
  want=$(sed '/./,$!d' "$license")
  [ "$got" = "$want" ] || fail "the copyright file's licence text differs from $license:
$(diff <(echo "$want") <(echo "$got"))"
}

# Runs the completion function as bash would, in a folder of a few files.
check_completion() {
  local script=$1
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  mkdir "$work/pictures"
  touch "$work/a.bmp" "$work/B.BMP" "$work/c.png" "$work/D.PnG" "$work/notes.txt"
  local out
  out=$(cd "$work" && bash --norc --noprofile -c '
    source "$1"
    complete -p velkast-cli
    words() { COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMPREPLY=(); _velkast_cli; printf "%s|" "$*"; printf "%s\n" "${COMPREPLY[*]}" | tr " " "\n" | LC_ALL=C sort | tr "\n" " "; echo; }
    words velkast-cli ""
    words velkast-cli ca
    words velkast-cli hide -
    words velkast-cli probe --j
    words velkast-cli probe -
    words velkast-cli extract ""
    words velkast-cli extract -o ""
    words velkast-cli hide a.bmp out.bmp -t ""
    words velkast-cli hide a.bmp out.bmp --file n
    words velkast-cli hide a.bmp out.bmp --attach n
    words velkast-cli hide a.bmp out.bmp --passphrase-file n
    words velkast-cli hide a.bmp out.bmp --passphrase-fd ""
    words velkast-cli extract --s
    words velkast-cli capacity -
    words velkast-cli unseal -
    words velkast-cli exposure -
    words velkast-cli unseal ""
    words velkast-cli frobnicate ""
  ' completion "$script" 2>&1) || fail "the completion script fails: $out"
  local want
  want=$(cat <<'TABLE'
complete -F _velkast_cli velkast-cli
velkast-cli |--help --version -V -h capacity exposure extract hide probe unseal 
velkast-cli ca|capacity 
velkast-cli hide -|--attach --binary --file --fill --help --keep-high-bits --passphrase-fd --passphrase-file --report --seal --text -a -b -f -h -s -t 
velkast-cli probe --j|--json 
velkast-cli probe -|--help --json --recursive -h -j -r 
velkast-cli extract |B.BMP D.PnG a.bmp c.png pictures 
velkast-cli extract -o |B.BMP D.PnG a.bmp c.png notes.txt pictures 
velkast-cli hide a.bmp out.bmp -t | 
velkast-cli hide a.bmp out.bmp --file n|notes.txt 
velkast-cli hide a.bmp out.bmp --attach n|notes.txt 
velkast-cli hide a.bmp out.bmp --passphrase-file n|notes.txt 
velkast-cli hide a.bmp out.bmp --passphrase-fd | 
velkast-cli extract --s|--sealed --stored-name 
velkast-cli capacity -|--attach --fill --help --seal -a -h -s 
velkast-cli unseal -|--help --output --passphrase-fd --passphrase-file -h -o 
velkast-cli exposure -|--help --json -h -j 
velkast-cli unseal |B.BMP D.PnG a.bmp c.png notes.txt pictures 
velkast-cli frobnicate | 
TABLE
)
  [ "$out" = "$want" ] || fail "completions differ from what is expected:
$(diff <(echo "$want") <(echo "$out"))"
}

mode=${1:?mode}; shift
case $mode in
  desktop) check_desktop "$@" ;;
  metainfo) check_metainfo "$@" ;;
  manpages) check_manpages "$@" ;;
  install) check_install "$@" ;;
  deb) check_deb "$@" ;;
  completion) check_completion "$@" ;;
  license) check_license "$@" ;;
  *) echo "unknown mode $mode" >&2; exit 2 ;;
esac
finish
