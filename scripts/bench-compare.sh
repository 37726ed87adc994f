# Shared by the benchmark scripts: sourced, not run. `compare LABEL A B [SIZE]` runs the
# command lines A and B (each split into words, globs expanded) in turn, after one warm-up
# run each, `runs` times, and prints the median milliseconds of each, of their ratio, and
# A's peak memory, with SIZE (bytes) also that peak's ratio to it; the label column is
# `label_width` wide (default 44), and `compare_header LABEL FLOOR` titles its columns.
# `bench_setup DEFAULT_RUNS DEFAULT_SIZES TARGET... -- ARGS`
# reads the scripts' common arguments ([RUNS] [WIDTHxHEIGHT ...]) into `runs` and `sizes`
# and builds the Release targets in build/bench. `make_cover W H FILE [BITS]` writes a
# bottom-up BMP of random pixels, 24 bits per pixel unless BITS is 8 (a palette of 256
# greys), 32, or rle8 (runs of random colours).

bench_setup() {
  local default_runs=$1 default_sizes=$2 targets=()
  shift 2
  while [ $# -gt 0 ] && [ "$1" != -- ]; do targets+=("$1"); shift; done
  shift || true
  runs=${1:-$default_runs}
  shift || true
  sizes=("$@")
  [ ${#sizes[@]} -eq 0 ] && read -r -a sizes <<<"$default_sizes"
  scripts/deps.sh bench
  cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DVELKAST_BENCH=ON -DVELKAST_GUI=OFF -DVELKAST_TESTS=OFF >/dev/null
  cmake --build build/bench -j"${JOBS:-$(nproc)}" --target "${targets[@]}" >/dev/null
}

# Makes the private folder `work` under build/bench that goes when the script ends.
bench_folder() {
  work=$(mktemp -d "$PWD/build/bench/$1.XXXXXX")
  trap 'rm -rf "$work"' EXIT
}

# Prints the machine the figures come from, with anything to add after it.
describe_machine() {
  echo "Machine: $(nproc) threads, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')$*"
}

# Prints the median of the numbers on standard input.
median() { sort -g | awk '{v[NR] = $1} END {print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# Runs "$a" and "$b" (each one command line, split into words) in turn, after one
# warm-up run each; times them in seconds and prints the medians in milliseconds, the
# median ratio and A's peak memory in MiB.
compare() {
  local label=$1 a=$2 b=$3 size=${4:-} ta=() tb=() ratio=() t0 t1 t2
  $a >/dev/null && $b >/dev/null
  for ((i = 0; i < runs; i++)); do
    t0=$EPOCHREALTIME; $a >/dev/null
    t1=$EPOCHREALTIME; $b >/dev/null
    t2=$EPOCHREALTIME
    ta+=("$(awk -v s="$t0" -v e="$t1" 'BEGIN {print e - s}')")
    tb+=("$(awk -v s="$t1" -v e="$t2" 'BEGIN {print e - s}')")
    ratio+=("$(awk -v a="${ta[-1]}" -v b="${tb[-1]}" 'BEGIN {print a / b}')")
  done
  local peak
  peak=$(/usr/bin/time -f %M $a 2>&1 >/dev/null | tail -n 1)
  printf "%-${label_width:-44}s %8.1f %8.1f %7.3fx %9.1f %s\n" "$label" \
    "$(printf '%s\n' "${ta[@]}" | median | awk '{print $1 * 1000}')" \
    "$(printf '%s\n' "${tb[@]}" | median | awk '{print $1 * 1000}')" \
    "$(printf '%s\n' "${ratio[@]}" | median)" "$(awk -v k="$peak" 'BEGIN {print k / 1024}')" \
    "$([ -n "$size" ] && awk -v k="$peak" -v s="$size" 'BEGIN {printf "%.3fx the file", k * 1024 / s}')"
}

# Prints the head of compare's table: the label column's title and the second command's.
compare_header() {
  printf "%-${label_width:-44}s %8s %8s %8s %9s\n" "$1" "ms" "$2" "ratio" "peak MiB"
}

# A 32-bit number as four bytes, lowest first.
le32() {
  local n=$1
  printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((n & 255)) $((n >> 8 & 255)) $((n >> 16 & 255)) $((n >> 24 & 255)))"
}

# A bottom-up BMP of random pixels: 24-bit, 8-bit, 32-bit or RLE8.
make_cover() {
  local w=$1 h=$2 bits=${4:-24} compression=0 palette=0
  case $bits in
    8) palette=1024 ;;
    rle8) palette=1024 bits=8 compression=1 ;;
  esac
  local stride=$((($1 * bits + 31) / 32 * 4))
  local size=$((stride * h))
  if [ "$compression" = 1 ]; then
    # One row of codes: runs of up to 255 pixels, then an end of line.
    local row=$3.row left=$w
    : >"$row"
    while [ "$left" -gt 0 ]; do
      local n=$((left > 255 ? 255 : left))
      printf "$(printf '\\x%02x\\x%02x' "$n" $((RANDOM % 256)))" >>"$row"
      left=$((left - n))
    done
    printf '\x00\x00' >>"$row"
    size=$(($(stat -c %s "$row") * h + 2))
  fi
  {
    printf 'BM'; le32 $((54 + palette + size)); le32 0; le32 $((54 + palette))
    le32 40; le32 "$w"; le32 "$h"; printf '\x01\x00'; printf "$(printf '\\x%02x' "$bits")"; printf '\x00'
    le32 "$compression"; le32 "$size"; le32 2835; le32 2835; le32 0; le32 0
    local i
    for ((i = 0; i < palette / 4; i++)); do printf "$(printf '\\x%02x\\x%02x\\x%02x\\x00' "$i" "$i" "$i")"; done
    if [ "$compression" = 1 ]; then
      for ((i = 0; i < h; i++)); do cat "$row"; done
      printf '\x00\x01'
    else
      head -c "$size" /dev/urandom
    fi
  } >"$3"
  [ "$compression" = 1 ] && rm -f "$3.row"
  return 0
}
