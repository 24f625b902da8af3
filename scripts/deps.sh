#!/usr/bin/env bash
# Installs the Debian packages Tessary needs, when any is missing: with no argument what building and
# playing the game (with its score server and gallery) needs; with --tests also what the tests, the
# benchmarks and the fuzzers need. --list prints the packages instead, one a line.
# Usage: scripts/deps.sh [--tests] [--list]
set -euo pipefail
player=(build-essential cmake pkg-config libsdl2-dev libx11-dev libfreetype-dev fonts-dejavu-core
        libpng-dev zlib1g-dev libmicrohttpd-dev libsqlite3-dev libpq-dev
        emscripten binutils-source)
tester=(libgtest-dev googletest libbenchmark-dev xvfb xdotool imagemagick x11-utils python3
        desktop-file-utils appstream dpkg-dev file chromium openbox sqlite3 strace clang-14 libclang-rt-14-dev
        postgresql curl python3-prometheus-client
        chromium-driver python3-selenium)
packages=("${player[@]}")
list=0
for arg in "$@"; do
  case "$arg" in
    --tests) packages+=("${tester[@]}") ;;
    --list) list=1 ;;
    *) echo "usage: scripts/deps.sh [--tests] [--list]" >&2; exit 2 ;;
  esac
done
if [ $list = 1 ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
