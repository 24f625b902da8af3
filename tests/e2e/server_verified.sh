#!/usr/bin/env bash
# Verified results, end to end: the real game under Xvfb plays a game and uploads it to the real score
# server, which plays the replay sent after the upload again and marks the row verified: in the
# database, in the JSON and on the page in headless Chromium; the replay downloaded from the page's
# mark is the one the game kept. Screenshot: the page with its mark.
# Usage: server_verified.sh <tessary binary> <build dir>
source "$(dirname "$0")/common.bash"
source "$(dirname "$0")/server.bash"
shots="${TESSARY_SHOTS:-$e2e_dir}"
e2e_game="$(cd "$(dirname "$e2e_binary")" && pwd)/$(basename "$e2e_binary")"

e2e_start_x 1280x720x24
cp "$e2e_build/font.dat" "$e2e_build/skysphere.bmp" "$e2e_dir/"
cd "$e2e_dir"
export XDG_DATA_HOME="$e2e_root"
e2e_start_server "$e2e_dir/scores.sqlite" server.log
unset http_proxy HTTP_PROXY TESSARY_UPLOAD_KEY
TESSARY_SCORE_SERVER="127.0.0.1:$serverport" "$e2e_game" >game.out 2>&1 &
gamepid=$!
e2e_pids+=($gamepid)
e2e_wait_game 20

# A short game: a few pieces moved, turned and dropped.
e2e_start_playing
for key in Left Right Up Left Right; do
  e2e_hold "$key" 0.08
  sleep 0.05
  e2e_hold Return 0.12
  sleep 0.6
done
e2e_hold q 0.3
e2e_after_banner || e2e_fail "the game-over banner stayed"
xdotool type --delay 80 "Ada"
e2e_hold Return 0.15
for _ in $(seq 150); do
  [ "$(sqlite3 scores.sqlite 'SELECT verified FROM results' 2>/dev/null)" = 1 ] && break
  sleep 0.1
done
[ "$(sqlite3 scores.sqlite 'SELECT verified FROM results')" = 1 ] ||
  e2e_fail "the result was not verified: $(sqlite3 scores.sqlite 'SELECT * FROM results') $(cat server.log)"
e2e_hold Escape 0.2

json=$(python3 -c "import urllib.request,sys; print(urllib.request.urlopen(sys.argv[1]).read().decode())" \
  "http://127.0.0.1:$serverport/api/scores")
echo "$json" | grep -q '"name":"Ada".*"verified":true' || e2e_fail "not verified in the JSON: $json"

profile="$e2e_dir/chromium"
browse() {
  timeout 90 /usr/bin/chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync --user-data-dir="$profile" \
    --window-size=1280,800 "$@" 2>>chromium.log
}
browse --dump-dom "http://127.0.0.1:$serverport/?verified=1" >page.html || e2e_fail "chromium failed: $(tail -5 chromium.log)"
link=$(sed -n 's|.*<a class="verified" href="\(/api/replays/[0-9]*\)".*|\1|p' page.html | head -n 1)
[ -n "$link" ] || e2e_fail "no verified mark on the page"
grep -q '>Ada<a class="verified"' page.html || e2e_fail "the mark is not beside the name"
browse --screenshot="$e2e_dir/verified.png" "http://127.0.0.1:$serverport/" >/dev/null || e2e_fail "no screenshot"
python3 -c "import urllib.request,sys; open(sys.argv[2],'wb').write(urllib.request.urlopen(sys.argv[1]).read())" \
  "http://127.0.0.1:$serverport$link" downloaded.replay
kept=(replays/*.replay)
cmp -s downloaded.replay "${kept[0]}" || e2e_fail "the replay downloaded is not the one the game kept"
[ "$shots" != "$e2e_dir" ] && cp verified.png "$shots/"
echo "server_verified: pass"
