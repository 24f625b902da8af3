#!/usr/bin/env bash
# Builds Tessary and starts it in the per-user data folder, with font.dat and skysphere.bmp in place.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/scripts/deps.sh"
cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$here/build" --target tessary -j"$(nproc)"
data="${XDG_DATA_HOME:-$HOME/.local/share}/tessary"
mkdir -p "$data"
cp "$here/build/font.dat" "$here/build/skysphere.bmp" "$data/"
cd "$data"
exec "$here/build/tessary"
