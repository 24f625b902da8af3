#!/usr/bin/env bash
# Installs the Debian packages the build, the game and the tests need, when any is missing.
set -euo pipefail
packages=(build-essential cmake pkg-config libsdl2-dev libx11-dev libfreetype-dev fonts-dejavu-core
          libgtest-dev googletest libbenchmark-dev xvfb xdotool imagemagick x11-utils python3
          libpng-dev zlib1g-dev desktop-file-utils appstream dpkg-dev file chromium openbox
          libmicrohttpd-dev libsqlite3-dev sqlite3 libpq-dev postgresql curl strace clang-14 libclang-rt-14-dev
          python3-prometheus-client)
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
