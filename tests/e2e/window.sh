#!/usr/bin/env bash
# The game in a window under a window manager: --window=1024x768 opens a 1024x768 window whose well
# fills its height; F11 goes full screen and back with the game going on; the choices and the
# colourblind mode are in settings.ini and come back when the game starts again.
# Usage: window.sh <tessary binary> <build dir>
source "$(dirname "$0")/common.bash"
shots="${TESSARY_SHOTS:-$e2e_dir}"
export XDG_CONFIG_HOME="$e2e_dir/config"
E2E_WM=1 e2e_start_game 1920x1080x24 "Upload successful." --window=1024x768

# The game window's place on the screen and size, as X, Y, WIDTH and HEIGHT.
geometry() {
  local id
  id=$(xdotool search --onlyvisible --name Tessary | head -n 1)
  xwininfo -id "$id" | awk '/Absolute upper-left X/ { print "X=" $NF } /Absolute upper-left Y/ { print "Y=" $NF }
                            /Width:/ { print "WIDTH=" $NF } /Height:/ { print "HEIGHT=" $NF }'
}
eval "$(geometry)"
[ "$WIDTH" = 1024 ] && [ "$HEIGHT" = 768 ] || e2e_fail "the window is ${WIDTH}x${HEIGHT}"

# Is the pixel at window position (x, y) lit (not black) in the screenshot $1?
lit() { above "$(share "$1" 4x4+$((X + $2 - 2))+$((Y + $3 - 2)) 'r+g+b>0.3')" 0.9; }

e2e_start_playing
cell=$((768 / 25))
# Drop the first piece and wait for it to stand on the floor; a drop the window manager's focus
# change swallowed is tried again.
landed() { e2e_shot window.png && lit window.png $((cell * 6 + cell / 2)) $((768 - cell - cell / 2)); }
for _ in 1 2 3; do
  e2e_hold Return 0.8
  e2e_until 3 landed && break
done
lit window.png $((cell / 2)) $((768 - cell * 12)) || e2e_fail "no left wall in the window"
lit window.png $((cell * 11 + cell / 2)) $((768 - 25 * cell + cell / 2)) || e2e_fail "the right wall does not reach the top row"
lit window.png $((cell * 3 + cell / 2)) $((768 - cell / 2)) || e2e_fail "no floor along the window's bottom"
lit window.png $((cell * 6 + cell / 2)) $((768 - cell - cell / 2)) || e2e_fail "the dropped piece is not on the floor"

# F11: full screen, with the dropped piece still in the well.
e2e_key F11
X=0 Y=0 cell=$((1080 / 25))
full() { e2e_shot full.png && lit full.png $((cell / 2)) $((1080 - cell / 2)); }
e2e_until 5 full || e2e_fail "no well in full screen"
lit full.png $((cell * 6 + cell / 2)) $((1080 - cell - cell / 2)) || e2e_fail "full screen lost the game"
lit full.png $((cell / 2)) $((1080 - cell / 2)) || e2e_fail "no well in full screen"

# F11 again: the window, the same game.
e2e_key F11
cell=$((768 / 25))
windowed() {
  eval "$(geometry)"
  [ "$WIDTH" = 1024 ] && [ "$HEIGHT" = 768 ] && e2e_shot back.png && lit back.png $((cell / 2)) $((768 - cell / 2))
}
e2e_until 5 windowed || e2e_fail "back in a window of ${WIDTH}x${HEIGHT}"
lit back.png $((cell * 6 + cell / 2)) $((768 - cell - cell / 2)) || e2e_fail "the window lost the game"
grep -q "^fullscreen = 0$" "$XDG_CONFIG_HOME/tessary/settings.ini" || e2e_fail "the window is not remembered"
grep -q "^window = 1024x768$" "$XDG_CONFIG_HOME/tessary/settings.ini" || e2e_fail "the size is not remembered"

# Q, then on the high-score screen a click on the gems turns the colourblind patterns on.
e2e_hold q 0.3
e2e_after_banner || e2e_fail "the game-over banner stayed"
e2e_shot plain.png
plainx=$X plainy=$Y
xdotool mousemove $((X + 512 + 4 * cell)) $((Y + 768 - cell / 2)); sleep 0.3
xdotool mousedown 1; sleep 0.2; xdotool mouseup 1
e2e_until 3 grep -q "^colourblind = 1$" "$XDG_CONFIG_HOME/tessary/settings.ini" || e2e_fail "colourblind is not remembered"
e2e_shot patterned.png
e2e_hold Escape 0.2
for _ in $(seq 50); do kill -0 $gamepid 2>/dev/null || break; sleep 0.1; done

# Started again with no options: a 1024x768 window with the patterns on.
"$e2e_game" >game2.out 2>&1 &
gamepid=$!
e2e_pids+=($gamepid)
e2e_wait_game 20 game2.out
eval "$(geometry)"
[ "$WIDTH" = 1024 ] && [ "$HEIGHT" = 768 ] || e2e_fail "started again in ${WIDTH}x${HEIGHT}"
e2e_shot again.png
# The gem preview on the high-score screen, the same place in both windows.
preview="$((8 * cell))x$((cell - 4))+$((X + 512 + cell))+$((Y + 768 - cell + 2))"
convert plain.png -crop "$((8 * cell))x$((cell - 4))+$((plainx + 512 + cell))+$((plainy + 768 - cell + 2))" +repage p1.png
convert again.png -crop "$preview" +repage p2.png
ae=$(compare -metric AE p1.png p2.png null: 2>&1 || true)
[ "$ae" != 0 ] || e2e_fail "the gems look as without colourblind patterns after the restart"
e2e_hold Escape 0.2
[ "$shots" != "$e2e_dir" ] && cp window.png full.png back.png patterned.png again.png "$shots/"
echo "window: pass"
