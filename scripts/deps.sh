#!/usr/bin/env bash
# Installs the Debian 12 packages Velkast needs: "run" for building and running the
# program, "package" for building the Debian package, "test" for the tests as well,
# "fuzz" for the fuzzing build (scripts/fuzz.sh), "bench" for the benchmarks
# (scripts/bench*.sh), "mutate" for the mutation pass (scripts/mutate.py: the tests and
# Python). Nothing is downloaded but Debian packages.
set -euo pipefail
what=${1:-run}
pkgs=(cmake g++ make pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev libxcb1-dev libspng-dev libjpeg62-turbo-dev zlib1g-dev libsodium-dev libzxcvbn-dev fonts-liberation2)
# bash-completion tells where completions are installed (pkg-config) and runs them in the tests.
if [ "$what" = package ]; then
  pkgs+=(dpkg-dev file bash-completion)
fi
# jq runs the documented probe pipeline in the tests.
if [ "$what" = test ] || [ "$what" = mutate ]; then
  pkgs+=(libgtest-dev libgmock-dev
         desktop-file-utils appstream dpkg-dev file man-db strace bash-completion gnupg jq)
  # The package checks, and the conversion of PNG carriers by ImageMagick.
  pkgs+=(lintian imagemagick)
  # The writer's tests on FUSE mounts (bindfs, FAT through fusefat, exFAT through
  # exfat-fuse) and a loop-mounted btrfs.
  pkgs+=(fuse3 bindfs fusefat dosfstools btrfs-progs exfat-fuse exfatprogs)
  # The windows under a real window manager, the accessibility bridge's session bus.
  pkgs+=(xvfb openbox xdotool x11-utils dbus-daemon)
  # The locale sources that localedef builds a collation from (probe -r's order).
  pkgs+=(locales)
fi
if [ "$what" = mutate ]; then
  pkgs+=(python3)
fi
# libFuzzer comes with clang's runtime.
if [ "$what" = fuzz ]; then
  pkgs+=(clang libclang-rt-14-dev)
fi
# Google Benchmark; GNU time for peak memory; xfsprogs for the runs on xfs with reflink;
# an X server, a window manager, xdotool and Python for the windows' (bench-windows.sh).
if [ "$what" = bench ]; then
  pkgs+=(libbenchmark-dev time xfsprogs xvfb openbox xdotool python3)
fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo=sudo
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
