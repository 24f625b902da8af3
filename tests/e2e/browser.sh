#!/usr/bin/env bash
# The browser build end to end: headless Chromium against the real tessary-server serving it at
# /play. A game played in the page uploads and verifies; a replay recorded by the desktop game is
# watched at /watch/ID to its score; the local table survives a reload; the server's answers (types,
# compression, caching, the page's policy) are what the page needs. Prints the page's figures.
# Skips (77) when the browser build (scripts/web.sh) is not in <build dir>/web.
# Usage: browser.sh <tessary binary> <build dir>
source "$(dirname "$0")/common.bash"
source "$(dirname "$0")/server.bash"
web="$e2e_build/web"
[ -f "$web/tessary.wasm" ] || { echo "no browser build in $web: scripts/web.sh makes it"; exit 77; }
here="$(cd "$(dirname "$0")" && pwd)"
cd "$e2e_dir"
export XDG_DATA_HOME="$e2e_root"
unset http_proxy HTTP_PROXY TESSARY_UPLOAD_KEY
e2e_start_server "$e2e_dir/scores.sqlite" server.log --web "$web" --workers 1
/usr/bin/python3 "$here/browser.py" "http://127.0.0.1:$serverport" "$e2e_build" "$e2e_dir" "$here/../replays/realgame.replay"
