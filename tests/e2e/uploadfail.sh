#!/usr/bin/env bash
# A score server that answers anything but "Upload successful." makes the high-score screen show
# "Score upload failed." after a name is entered.
# Usage: uploadfail.sh <tessary binary> <build dir>
source "$(dirname "$0")/common.bash"
e2e_start_game 1280x720x24 "Upload refused."
e2e_start_playing
e2e_hold q 0.3
e2e_after_banner || e2e_fail "the game-over banner stayed"
xdotool type --delay 80 "Bo"
e2e_hold Return 0.15
e2e_until 5 grep -q uploadscore requests.log || e2e_fail "no upload reached the server"
failed() { e2e_shot failed.png && above "$(share failed.png 400x30+853+0 'r>0.6&&g<0.25&&b<0.25')" 0.005; }
e2e_until 5 failed || e2e_fail "no 'Score upload failed.'"
e2e_hold Escape 0.2
wait $gamepid && status=0 || status=$?
[ "$status" = 0 ] || e2e_fail "exit status $status"
echo "uploadfail: pass"
