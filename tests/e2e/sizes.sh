#!/usr/bin/env bash
# The smallest window and two odd shapes, each on a screen of its size: the title screen's key help
# and colourblind gems both show, side by side, and a game's well stands on the bottom edge with its
# walls, the score in the corner and the labels under the score and over the next piece. Screenshots land in $TESSARY_SHOTS when set.
# Usage: sizes.sh <tessary binary> <build dir>
source "$(dirname "$0")/common.bash"
shots="${TESSARY_SHOTS:-$e2e_dir}"
mkdir -p "$shots"

# Waits up to 10 seconds for the region $2 of a fresh screenshot $1 to satisfy the fx test $3 on more
# than a share $4 of its pixels.
wait_for() {
  for _ in $(seq 50); do
    e2e_shot "$1"
    above "$(share "$1" "$2" "$3")" "$4" && return 0
    sleep 0.2
  done
  return 1
}

lit='r+g+b>0.6'
grey='abs(r-g)<0.02&&abs(g-b)<0.02&&r>0.25&&r<0.6'
e2e_start_game 640x480x24 "Upload successful." --window=640x480
xvfb=${e2e_pids[0]}
for size in 640x480 1000x1000 2560x1080; do
  w=${size%x*} h=${size#*x} cell=$((h / 25))
  if [ "$size" != 640x480 ]; then
    e2e_escape_twice
    for _ in $(seq 50); do kill -0 $gamepid 2>/dev/null || break; sleep 0.1; done
    # The next screen comes up on a display number of its own before the last one goes, so the game
    # never meets a server on its way out under a reused number.
    old=$xvfb
    e2e_start_x "${size}x24"
    xvfb=${e2e_pids[-1]}
    kill "$old"; wait "$old" 2>/dev/null || true
    "$e2e_game" --window="$size" >>game.out 2>&1 &
    gamepid=$!
    e2e_pids+=($gamepid)
    e2e_wait_game 20
  fi
  # The key help along the bottom edge, and beside or above it the red gem of the preview.
  wait_for "$shots/sizes-title-$size.png" "$((w / 4))x$((h / 30))+0+$((h - h / 30))" "$lit" 0.02 ||
    e2e_fail "$size: no key help along the bottom"
  red=$(convert "$shots/sizes-title-$size.png" -crop "${w}x$((3 * cell))+0+$((h - 3 * cell))" +repage \
        -fx 'r>0.6&&g<0.3&&b<0.3' -format '%[fx:mean*w*h]' info:)
  above "$red" $((cell * cell / 3)) || e2e_fail "$size: no colourblind gems near the bottom"
  # A game: the floor along the bottom edge, both walls, the score at the top right.
  e2e_hold space 0.15
  wait_for "$shots/sizes-game-$size.png" "$((cell * 10))x4+$cell+$((h - cell / 2 - 2))" "$lit" 0.9 ||
    e2e_fail "$size: no floor along the bottom edge"
  above "$(share "$shots/sizes-game-$size.png" "4x$((cell * 20))+$((cell / 2))+$((cell * 2))" "$lit")" 0.9 ||
    e2e_fail "$size: no left wall"
  above "$(share "$shots/sizes-game-$size.png" "4x$((cell * 20))+$((cell * 11 + cell / 2))+$((cell * 2))" "$lit")" 0.9 ||
    e2e_fail "$size: no right wall"
  above "$(share "$shots/sizes-game-$size.png" "$((w / 10))x$((h / 12))+$((w - w / 10))+0" "$lit")" 0.005 ||
    e2e_fail "$size: no score at the top right"
  # The grey labels: "Score" under the score (2.5 lines of the screen font down), "Next" over the
  # next piece (whose top gem starts three cells down, a cell right of the well).
  line=$((18 * h / 700))
  above "$(share "$shots/sizes-game-$size.png" "$((w / 12))x$((line + 8))+$((w - w / 12))+$((5 * line / 2))" "$grey")" 0.01 ||
    e2e_fail "$size: no label under the score"
  above "$(share "$shots/sizes-game-$size.png" "$((2 * cell))x$((3 * cell / 4))+$((13 * cell))+$((3 * cell - 3 * cell / 4))" "$grey")" 0.01 ||
    e2e_fail "$size: no label over the next piece"
done
echo "sizes: ok"
