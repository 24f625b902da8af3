#!/usr/bin/env bash
# The whole game loop on the real binary under Xvfb: the title screen, a game played with real key
# presses until something clears, the well and panels on screen, Q, a name typed and entered
# (hiscores.dat, the upload to a local score server), the next game offering the same name, Escape.
# Usage: game.sh <tessary binary> <build dir>
source "$(dirname "$0")/common.bash"
shots="${TESSARY_SHOTS:-$e2e_dir}"
e2e_start_game 1920x1080x24 "Upload successful."

e2e_until 10 e2e_title_shown || e2e_fail "no title text"
e2e_shot title.png
w=$(convert title.png -format '%w' info:)
h=$(convert title.png -format '%h' info:)
[ "$w" = 1920 ] && [ "$h" = 1080 ] || e2e_fail "screen is ${w}x${h}, not full screen"

# A game: pieces dropped across the well until a smash is logged.
cell=$((h / 25))
e2e_start_playing
e2e_play_until_scored
e2e_shot play.png

# The well stands on the bottom edge at the left: walls at both sides and along the floor.
for spot in "$((cell / 2)) $((h - cell * 3 - cell / 2))" "$((cell * 11 + cell / 2)) $((h - cell * 10 - cell / 2))" \
            "$((cell * 5 + cell / 2)) $((h - cell / 2))"; do
  set -- $spot
  above "$(share play.png 6x6+$(($1 - 3))+$(($2 - 3)) 'r+g+b>0.6')" 0.9 || e2e_fail "no wall at $spot"
done
# The next piece beside the well, the panels' grey outline, and the score text in the corner.
above "$(share play.png $((cell))x$((cell * 3))+$((cell * 13))+$((h - cell * 22)) 'r+g+b>0.3')" 0.3 ||
  e2e_fail "no next piece"
# The panels' top edge: a sixth of the way down, or lower where the numbers and labels over them need it.
outline=0
for y in $(seq $((h / 6)) $((h / 6 + h / 15))); do
  above "$(share play.png 400x1+$((w / 2 + 20))+$y 'abs(r-0.5)<0.02&&abs(g-0.5)<0.02')" 0.9 && outline=1 && break
done
[ $outline = 1 ] || e2e_fail "no smash panel outline"
above "$(share play.png 200x60+$((w - 200))+0 'r>0.6&&g>0.6&&b>0.6')" 0.002 || e2e_fail "no score text"

# Q ends the game; the result qualifies against a fresh table, so a name can be typed.
e2e_hold q 0.3
e2e_after_banner || e2e_fail "the game-over banner stayed"
xdotool type --delay 80 "Ada"
sleep 0.3
e2e_hold Return 0.15
e2e_until 5 grep -q uploadscore requests.log || e2e_fail "no upload reached the server"
# The status line turns green once the game has read the server's answer.
upload_shown() { e2e_shot table.png && above "$(share table.png 500x40+1280+0 'g>0.6&&r<0.25&&b<0.25')" 0.005; }
e2e_until 5 upload_shown || e2e_fail "no 'Score upload successful!'"
[ "$(stat -c %s hiscores.dat)" = 4400 ] || e2e_fail "hiscores.dat is not 4400 bytes"
grep -q "Ada" hiscores.dat || e2e_fail "the name is not in hiscores.dat"
grep -q '/games/tessary/hidden/uploadscore.php?[0-9a-f]*$' requests.log || e2e_fail "no upload reached the server"

# The next game: Q at once; the name entry offers the name typed after the first game.
e2e_start_playing
e2e_hold q 0.3
e2e_after_banner || e2e_fail "the game-over banner stayed"
e2e_shot again.png
above "$(share again.png 200x40+$((w / 8))+$((50 * h / 700)) 'r>0.7&&g>0.7&&b>0.7')" 0.02 || e2e_fail "the name was not offered again"
e2e_hold Return 0.15
sleep 0.3

e2e_hold Escape 0.2
for _ in $(seq 50); do kill -0 $gamepid 2>/dev/null || break; sleep 0.1; done
kill -0 $gamepid 2>/dev/null && e2e_fail "Escape did not end the game"
wait $gamepid && status=0 || status=$?
[ "$status" = 0 ] || e2e_fail "exit status $status"

# Every smash.log record parses; a non-zero total is the sum of its events' points.
python3 - smash.log <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
at = records = 0
while at < len(data):
    cols, rows, col, total, time, count = struct.unpack_from("<iiiIfI", data, at)
    assert (cols, rows) == (12, 25) and 1 <= count < 10000, (cols, rows, count)
    points = [struct.unpack_from("<I", data, at + 24 + 24 * k + 20)[0] for k in range(count)]
    assert total == 0 or total == sum(points) % 2**32, (total, points)
    board = data[at + 24 + 24 * count: at + 24 + 24 * count + cols * rows]
    assert len(board) == cols * rows and all(v <= 9 for v in board)
    at += 24 + 24 * count + cols * rows
    records += 1
print(records, "smash.log records")
PY
[ "$shots" != "$e2e_dir" ] && cp title.png play.png table.png again.png "$shots/"
echo "game: pass"
