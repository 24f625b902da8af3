#!/usr/bin/env bash
# A gamepad plugged into the running game (SDL's virtual pad, driven through the test-only
# TESSARY_TEST_PAD command file): the title's bottom line names the pad's buttons, A starts a
# game, the d-pad moves the piece to the wall, and pulling the pad out mid-game loses nothing.
# Usage: gamepad.sh <tessary binary> <build dir>
source "$(dirname "$0")/common.bash"
pad="$e2e_dir/pad.txt"
: >"$pad"
export TESSARY_TEST_PAD="$pad"
e2e_start_game 1280x720x24 "Upload successful."
w=1280 h=720 cell=$((720 / 25))

# Sends pad commands; each takes effect at the game's next frame.
padsay() { printf '%s\n' "$@" >>"$pad"; sleep 0.15; }
padtap() { padsay "down $1"; padsay "up $1"; }

e2e_shot keys.png
padsay attach
sleep 0.5
e2e_shot pad.png
line="$w"x$((h / 20))+0+$((h - h / 20))
changed=$(compare -metric AE <(convert keys.png -crop "$line" +repage png:-) \
  <(convert pad.png -crop "$line" +repage png:-) null: 2>&1 || true)
above "${changed%% *}" 100 || e2e_fail "the bottom line did not change when the pad came ($changed)"
above "$(share pad.png "$line" 'r>0.7&&g>0.7&&b>0.7')" 0.005 || e2e_fail "no bottom line with the pad"

padtap a
sleep 1
kill -0 $gamepid 2>/dev/null || e2e_fail "the game ended: $(cat game.out)"

# Gem pixels in the upper part of one column of the well, where a falling piece is.
column() { share "$1" "$((cell - 8))x$((cell * 8))+$(($2 * cell + 4))+$((h - cell * 25 + 4))" 'r+g+b>0.3'; }
e2e_shot spawned.png
above "$(column spawned.png 6)" 0.05 || e2e_fail "no piece in the spawn column"
above "$(column spawned.png 1)" 0.05 && e2e_fail "a piece by the wall before moving"

padsay "down dpleft"
sleep 0.6
padsay "up dpleft"
e2e_shot moved.png
above "$(column moved.png 1)" 0.05 || e2e_fail "the d-pad did not move the piece to the wall"
above "$(column moved.png 6)" 0.05 && e2e_fail "the piece is still in the spawn column"
cp moved.png "${TESSARY_SHOTS:-$e2e_dir}/gamepad-moved.png" 2>/dev/null || true

# Pulled out mid-game: the game goes on, the keyboard plays.
padsay "down a" detach
sleep 0.5
kill -0 $gamepid 2>/dev/null || e2e_fail "pulling the pad out ended the game: $(cat game.out)"
e2e_hold Right 0.06
sleep 0.3
e2e_shot after.png
above "$(column after.png 2)" 0.05 || e2e_fail "the keyboard does not move the piece after the pad went"
grep -q "test pad" game.out && e2e_fail "the test pad complained: $(cat game.out)"

e2e_escape_twice
for _ in $(seq 50); do kill -0 $gamepid 2>/dev/null || break; sleep 0.1; done
kill -0 $gamepid 2>/dev/null && e2e_fail "Escape did not end the game"
echo "gamepad: ok"
