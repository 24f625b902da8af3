#!/usr/bin/env bash
# The whole online loop: the real game under Xvfb ends a game, a name is typed and entered, the real
# score server stores the upload, and the leaderboard page loaded in headless Chromium shows the row
# with the name escaped. Screenshots: the game's "Score upload successful!" and the page.
# Usage: server_board.sh <tessary binary> <build dir>
source "$(dirname "$0")/common.bash"
source "$(dirname "$0")/server.bash"
shots="${TESSARY_SHOTS:-$e2e_dir}"
e2e_game="$(cd "$(dirname "$e2e_binary")" && pwd)/$(basename "$e2e_binary")"

e2e_start_x 1280x720x24
cp "$e2e_build/font.dat" "$e2e_build/skysphere.bmp" "$e2e_dir/"
cd "$e2e_dir"
e2e_start_server "$e2e_dir/scores.sqlite" server.log
unset http_proxy HTTP_PROXY TESSARY_UPLOAD_KEY
TESSARY_SCORE_SERVER="127.0.0.1:$serverport" "$e2e_game" >game.out 2>&1 &
gamepid=$!
e2e_pids+=($gamepid)
e2e_wait_game 20

e2e_start_playing
e2e_hold q 0.3
e2e_after_banner || e2e_fail "the game-over banner stayed"
xdotool type --delay 80 "Ada<b>&"
e2e_hold Return 0.15
for _ in $(seq 100); do
  [ "$(sqlite3 scores.sqlite 'SELECT count(*) FROM results' 2>/dev/null)" = 1 ] && break
  sleep 0.1
done
[ "$(sqlite3 scores.sqlite 'SELECT name FROM results')" = "Ada<b>&" ] || e2e_fail "the upload was not stored: $(cat server.log)"
# The status line turns green once the game has read the server's answer.
for _ in $(seq 25); do
  e2e_shot game.png
  above "$(share game.png 400x30+853+0 'g>0.6&&r<0.25&&b<0.25')" 0.005 && break
  sleep 0.2
done
above "$(share game.png 400x30+853+0 'g>0.6&&r<0.25&&b<0.25')" 0.005 || e2e_fail "no 'Score upload successful!'"
e2e_hold Escape 0.2

# The page in a headless browser: the row is there, the name escaped, nothing fetched from elsewhere.
profile="$e2e_dir/chromium"
browse() {
  timeout 90 /usr/bin/chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync --user-data-dir="$profile" \
    --window-size=1280,800 "$@" 2>>chromium.log
}
browse --dump-dom "http://127.0.0.1:$serverport/" >page.html || e2e_fail "chromium failed: $(tail -5 chromium.log)"
grep -q 'Ada&lt;b&gt;&amp;' page.html || e2e_fail "the name is not on the page"
grep -q '<td class="rank">1\.</td>' page.html || e2e_fail "no ranked row"
! grep -q '<b>&' page.html || e2e_fail "the name was not escaped"
score=$(sqlite3 scores.sqlite 'SELECT score FROM results')
grep -q "<b>$score</b>" page.html || e2e_fail "the score $score is not on the page"
browse --screenshot="$e2e_dir/page.png" "http://127.0.0.1:$serverport/" >/dev/null || e2e_fail "no screenshot"
# The dark page with the table's blue score bar.
above "$(share page.png 320x200+480+400 'r<0.1&&g<0.1&&b<0.1')" 0.9 || e2e_fail "the page is not dark"
above "$(share page.png 1280x40+0+170 'r<0.05&&abs(g-0.188)<0.03&&abs(b-0.502)<0.03')" 0.05 || e2e_fail "no blue score column"
[ "$shots" != "$e2e_dir" ] && cp game.png page.png "$shots/"
echo "server_board: pass"
