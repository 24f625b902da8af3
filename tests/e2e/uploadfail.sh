#!/usr/bin/env bash
# A score server that answers anything but "Upload successful." makes the high-score screen show
# "Score upload failed." after a name is entered.
# Usage: uploadfail.sh <tessary binary> <build dir>
source "$(dirname "$0")/common.bash"
game="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
build="$(cd "$2" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"

e2e_start_x 1280x720x24
cp "$build/font.dat" "$build/skysphere.bmp" "$e2e_dir/"
cd "$e2e_dir"
python3 "$here/scoreserver.py" --answer "Upload refused." --portfile port --log requests.log --lifetime 120 &
e2e_pids+=($!)
for _ in $(seq 100); do [ -s port ] && break; sleep 0.1; done
[ -s port ] || e2e_fail "the score server did not start"

unset http_proxy HTTP_PROXY
TESSARY_SCORE_SERVER="127.0.0.1:$(cat port)" "$game" >game.out 2>&1 &
gamepid=$!
e2e_pids+=($gamepid)
e2e_wait_window Tessary 20 >/dev/null || e2e_fail "no window"
sleep 1.5
e2e_hold space 0.15
sleep 1.5
e2e_hold q 0.3
sleep 1
xdotool type --delay 80 "Bo"
e2e_hold Return 0.15
for _ in $(seq 50); do grep -q uploadscore requests.log 2>/dev/null && break; sleep 0.1; done
sleep 0.5
e2e_shot failed.png
red=$(convert failed.png -crop 400x30+853+0 +repage -fx 'r>0.6&&g<0.25&&b<0.25' -format '%[fx:mean]' info:)
awk -v a="$red" 'BEGIN { exit !(a > 0.005) }' || e2e_fail "no 'Score upload failed.' ($red)"
e2e_hold Escape 0.2
wait $gamepid && status=0 || status=$?
[ "$status" = 0 ] || e2e_fail "exit status $status"
echo "uploadfail: pass"
