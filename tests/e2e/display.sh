#!/usr/bin/env bash
# The real window under Xvfb: e2e_display draws a fixed picture; the screenshot must show it.
# Usage: display.sh <tessary binary> <build dir>
set -u
build="$(cd "$2" && pwd)"
helper="$build/e2e_display"
work="$(mktemp -d)"
xvfb=""
prog=""
cleanup() {
    [ -n "$prog" ] && kill "$prog" 2>/dev/null && wait "$prog" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# Xvfb takes a free display number itself and writes it out once it listens.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n 1 "$work/display")"
for _ in $(seq 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done

cd "$work"
"$helper" >"$work/out.txt" 2>"$work/err.txt" &
prog=$!
for _ in $(seq 200); do grep -q ready "$work/out.txt" 2>/dev/null && break; sleep 0.1; done
if ! grep -q ready "$work/out.txt"; then
    echo "the helper never showed its picture"; cat "$work/out.txt" "$work/err.txt"; exit 1
fi
sleep 0.5
import -window root "$work/shot.png"
[ -n "${TESSARY_SHOT:-}" ] && cp "$work/shot.png" "$TESSARY_SHOT"

fail=0
# expect x y rrggbb what
expect() {
    local got
    got=$(convert "$work/shot.png" -format "%[fx:int(255*p{$1,$2}.r+.5)] %[fx:int(255*p{$1,$2}.g+.5)] %[fx:int(255*p{$1,$2}.b+.5)]" info:)
    got=$(printf '%02X%02X%02X' $got)
    if [ "$got" != "$3" ]; then
        echo "FAIL $4: pixel ($1,$2) is $got, expected $3"
        fail=1
    fi
}
expect 150 150 FF0000 "filled rectangle"
expect 99 150 000000 "left of the filled rectangle"
expect 300 150 000000 "right of the filled rectangle"
expect 400 150 00FF00 "outline left side"
expect 600 200 00FF00 "outline bottom-right corner"
expect 500 150 000000 "inside the outline"
expect 705 105 0000FF "tile"
expect 720 120 FFFF00 "through the tile's transparent hole"
expect 5 305 0000FF "tile clipped by the left edge"
expect 1905 1065 0000FF "tile clipped by the corner"
expect 300 400 FFFFFF "shallow line"
expect 300 401 000000 "below the shallow line"
expect 200 600 00FFFF "steep line"
expect 0 972 FF00FF "line clipped at the left edge"
expect 300 825 8101FF "blended line over the band"
expect 300 810 800000 "the band"
expect 800 825 000000 "past the blended line"
sed -n 1p "$work/out.txt"

# Input through the real window: typed text byte by byte, Backspace and Enter as characters, keys by
# virtual-key code (held across a few frames), the mouse in screen pixels with its buttons.
xdotool type --delay 50 "Ab1"
xdotool key --delay 50 BackSpace Return
for k in Left Up Right Down shift ctrl space Super_L q; do
    xdotool keydown "$k"; sleep 0.1; xdotool keyup "$k"; sleep 0.05
done
xdotool mousemove 300 200; sleep 0.2
xdotool mousedown 3; sleep 0.2; xdotool mouseup 3; sleep 0.1
xdotool mousemove 640 360; sleep 0.2
xdotool key Escape
for _ in $(seq 50); do kill -0 "$prog" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$prog" 2>/dev/null; then
    echo "FAIL the helper did not end on Escape"; fail=1
else
    wait "$prog"; status=$?; prog=""
    [ "$status" = 0 ] || { echo "FAIL helper exit status $status"; cat "$work/err.txt"; fail=1; }
fi
line() { grep "^$1" "$work/out.txt"; }
[ "$(line typed)" = "typed 41 62 31 08 0D 20 71" ] || { echo "FAIL typed text: $(line typed)"; fail=1; }
for code in 10 11 20 25 26 27 28 51 5B A0 A2; do
    line keys | grep -q " $code" || { echo "FAIL key $code never read as down: $(line keys)"; fail=1; }
done
[ "$(line mouse)" = "mouse 640 360 2" ] || { echo "FAIL mouse: $(line mouse)"; fail=1; }
[ "$fail" = 0 ] && echo "display: all pixels as drawn, input as given"
exit "$fail"
