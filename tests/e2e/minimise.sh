#!/usr/bin/env bash
# Ctrl+Escape minimises and never ends the program: on a bare X server (nothing to minimise to, the
# game goes on) and under a window manager (openbox), where the window is iconified (which pauses
# the game), restored and played on after P, time after time. Escape twice still quits with status 0.
# Usage: minimise.sh <tessary binary> <build dir>
source "$(dirname "$0")/common.bash"
e2e_start_game 1280x720x24 "Upload successful."
e2e_start_playing

alive() { kill -0 "$gamepid" 2>/dev/null || e2e_fail "$1 ended the game: $(cat game.out)"; }
# The well's floor along the bottom edge: the game is on the screen.
showsboard() {
  e2e_shot "$1"
  above "$(share "$1" 200x6+20+712 'r+g+b>0.6')" 0.8 || e2e_fail "no board on the screen ($1)"
}
state() { xprop -id "$window" WM_STATE 2>/dev/null | sed -n 's/.*window state: //p'; }

xdotool key ctrl+Escape
sleep 1
alive "Ctrl+Escape without a window manager"
# Ctrl read alone first, then let go as Escape goes down: the press still carries Ctrl with it.
for _ in 1 2 3; do
  xdotool keydown Control_L
  sleep 0.05
  xdotool keydown Escape keyup Control_L
  sleep 0.3
  xdotool keyup Escape
  sleep 0.3
  alive "Ctrl+Escape with Ctrl let go as Escape went down"
done
e2e_hold Control_L 0.1 # Ctrl let go while Escape is still down
xdotool keydown Control_L keydown Escape
sleep 0.2
xdotool keyup Control_L
sleep 0.3
xdotool keyup Escape
sleep 0.5
alive "Escape held on after Ctrl+Escape"
showsboard bare.png

command -v openbox >/dev/null || { echo "minimise: pass (openbox missing: window manager part skipped)"; exit 0; }
window=$(xdotool search --name Tessary | head -n 1)
openbox >openbox.log 2>&1 &
e2e_pids+=($!)
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done
sleep 1
xdotool windowactivate "$window" 2>/dev/null || true # the window manager gives it the keyboard
sleep 0.5
for round in 1 2 3; do
  xdotool key ctrl+Escape
  for _ in $(seq 30); do [ "$(state)" = Iconic ] && break; sleep 0.1; done
  [ "$(state)" = Iconic ] || e2e_fail "round $round: Ctrl+Escape did not minimise (state $(state))"
  sleep 0.5
  alive "round $round: minimising"
  xdotool windowactivate "$window" 2>/dev/null || xdotool windowmap "$window"
  for _ in $(seq 30); do [ "$(state)" = Normal ] && break; sleep 0.1; done
  sleep 1
  alive "round $round: restoring"
  # Minimising paused the game; P goes on.
  e2e_hold p 0.15
  sleep 0.5
  showsboard "restored$round.png"
done

e2e_escape_twice
wait $gamepid && status=0 || status=$?
[ "$status" = 0 ] || e2e_fail "Escape: exit status $status"
echo "minimise: pass"
