#!/usr/bin/env bash
# Replays on the real binary under Xvfb: a game played with real keys is kept in replays/, plays
# again to its row in hiscores.dat, is sent to the score server after the upload, and is watched
# with --replay and from a click on its row of the title screen's table.
# Usage: replay.sh <tessary binary> <build dir>
source "$(dirname "$0")/common.bash"
shots="${TESSARY_SHOTS:-$e2e_dir}"
e2e_start_game 1920x1080x24 "Upload successful."
h=1080
cell=$((h / 25))

# A game: pieces dropped across the well, three rows per ten pieces, some turned, until something
# scores (a result without points does not enter a fresh table).
e2e_start_playing
e2e_play_until_scored
e2e_hold q 0.3
e2e_after_banner || e2e_fail "the game-over banner stayed"
xdotool type --delay 80 "Ada"
sleep 0.3
e2e_hold Return 0.15
for _ in $(seq 100); do grep -q '/api/replays' requests.log 2>/dev/null && break; sleep 0.1; done

files=(replays/*.replay)
[ ${#files[@]} = 1 ] && [ -s "${files[0]}" ] || e2e_fail "no replay kept: $(ls -la replays 2>&1)"
replay="${files[0]}"
echo "replay: $replay, $(stat -c %s "$replay") bytes"
"$e2e_build/e2e_replaycheck" "$replay" hiscores.dat || e2e_fail "the replay does not play to its row"

# The replay followed the upload, with the result in its query and the file as its body.
grep -q '/games/tessary/hidden/uploadscore.php?[0-9a-f]*$' requests.log || e2e_fail "no upload"
grep -q '/api/replays?name=Ada&score=[0-9]*&smash=[0-9]*&time=[0-9.]*&date=[0-9]\{4\}-[A-Z][a-z][a-z]-' requests.log ||
  e2e_fail "no replay sent: $(cat requests.log)"
cmp -s post-1.bin "$replay" || e2e_fail "the replay sent is not the file kept"

# Escape ends the game program; then the replay is watched on its own.
e2e_hold Escape 0.2
for _ in $(seq 50); do kill -0 $gamepid 2>/dev/null || break; sleep 0.1; done
kill -0 $gamepid 2>/dev/null && e2e_fail "Escape did not end the game"

"$e2e_game" --replay "$replay" >watch.out 2>&1 &
watchpid=$!
e2e_pids+=($watchpid)
e2e_wait_game 20 watch.out
# The well stands on the bottom edge, and the score is drawn in the corner.
e2e_until 5 e2e_well_shown || e2e_fail "no well while watching"
e2e_shot watch.png
above "$(share watch.png 200x60+1720+0 'r>0.6&&g>0.6&&b>0.6')" 0.002 || e2e_fail "no score while watching"
e2e_hold Escape 0.2
for _ in $(seq 50); do kill -0 $watchpid 2>/dev/null || break; sleep 0.1; done
kill -0 $watchpid 2>/dev/null && e2e_fail "Escape did not end the replay"
wait $watchpid && status=0 || status=$?
[ "$status" = 0 ] || e2e_fail "--replay exit status $status: $(cat watch.out)"

# A file that is no replay is refused with a message and status 1.
head -c 100 /dev/urandom >junk.replay
"$e2e_game" --replay junk.replay >junk.out 2>&1 && e2e_fail "a junk replay was accepted"
grep -q "junk.replay" junk.out || e2e_fail "no message for a junk replay"

# From the title screen: the row with a replay is marked; a click plays it; Escape comes back.
TESSARY_SCORE_SERVER="127.0.0.1:$(cat port)" "$e2e_game" >game2.out 2>&1 &
gamepid=$!
e2e_pids+=($gamepid)
e2e_wait_game 20 game2.out
e2e_until 10 e2e_title_shown || e2e_fail "no title screen"
e2e_shot title.png
fh_row=$((100 * h / 700))
xdotool mousemove 400 $((fh_row + 10)); sleep 0.2; xdotool mousedown 1; sleep 0.2; xdotool mouseup 1
e2e_until 5 e2e_well_shown || e2e_fail "the click did not play the replay"
e2e_shot fromtable.png
e2e_hold Escape 0.2
e2e_until 5 e2e_title_shown || e2e_fail "not back on the title screen"
kill -0 $gamepid 2>/dev/null || e2e_fail "Escape in a replay ended the program"
e2e_shot back.png
e2e_hold Escape 0.2
for _ in $(seq 50); do kill -0 $gamepid 2>/dev/null || break; sleep 0.1; done
kill -0 $gamepid 2>/dev/null && e2e_fail "Escape did not end the program"

[ "$shots" != "$e2e_dir" ] && cp watch.png title.png fromtable.png back.png "$shots/"
echo "replay: pass"
