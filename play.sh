#!/usr/bin/env bash
# Builds Tessary and starts it; the game runs in its per-user data folder and finds its data files itself.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/scripts/deps.sh"
cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$here/build" --target tessary -j"$(nproc)"
exec "$here/build/tessary"
