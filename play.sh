#!/usr/bin/env bash
# Builds Tessary and starts it; the game runs in its per-user data folder and finds its data files itself.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/scripts/deps.sh"
# The player's build: the game, its gallery and (below) its score server. The tests and benchmarks
# are configured only where their libraries are installed (./test.sh installs them).
cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$here/build" --target tessary tessary-gallery -j"$(nproc)"
data="${XDG_DATA_HOME:-$HOME/.local/share}/tessary"
mkdir -p "$data"
# A local score server when nothing answers on the default address, so that uploads have a home.
if [ -z "${TESSARY_SCORE_SERVER:-}" ] && ! (exec 3<>/dev/tcp/127.0.0.1/8642) 2>/dev/null; then
  cmake --build "$here/build" --target tessary-server -j"$(nproc)"
  # The browser version, which the server offers at /play.
  "$here/scripts/web.sh" "$here/build" >/dev/null
  "$here/build/tessary-server" --database "$data/scores.sqlite" --web "$here/build/web" 2>>"$data/server.log" &
  echo "Started a score server (pid $!; stop it with: kill $!). The leaderboard is at http://localhost:8642/,"
  echo "and the game plays in a browser at http://localhost:8642/play"
fi
exec "$here/build/tessary"
