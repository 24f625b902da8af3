#!/usr/bin/env bash
# What the real game costs under a private Xvfb: the share of one core used by the game and by the X
# server over SECS seconds (default 30) on the title screen and then while a piece falls (moved left
# and right every two seconds), read from /proc/PID/stat, and the game's resident memory (VmRSS)
# while playing. The machine's load average is printed beside them.
#
#   bench/xvfb_usage.sh <tessary binary> <folder holding font.dat and skysphere.bmp> <W>x<H> <display>
set -euo pipefail
binary="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
data="$2"
size="$3"
display="$4"
secs="${SECS:-30}"
folder="$(mktemp -d /tmp/tessary-usage.XXXXXX)"
cp "$data/font.dat" "$data/skysphere.bmp" "$folder/"
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$folder"
}
trap cleanup EXIT

Xvfb ":$display" -screen 0 "${size}x24" -nolisten tcp -noreset >"$folder/xvfb.log" 2>&1 &
xpid=$!
pids+=("$xpid")
export DISPLAY=":$display"
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
(cd "$folder" && exec env TESSARY_SCORE_SERVER=127.0.0.1:1 "$binary") >"$folder/game.out" 2>&1 &
gpid=$!
pids+=("$gpid")
sleep 5

hz="$(getconf CLK_TCK)"
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# Prints "<label> game N% X server M%" for the next SECS seconds.
measure() {
  local g0 x0 t0 g1 x1 t1
  g0=$(ticks "$gpid"); x0=$(ticks "$xpid"); t0=$(date +%s.%N)
  sleep "$secs"
  g1=$(ticks "$gpid"); x1=$(ticks "$xpid"); t1=$(date +%s.%N)
  awk -v l="$1" -v g="$((g1 - g0))" -v x="$((x1 - x0))" -v t="$(echo "$t1 - $t0" | bc)" -v hz="$hz" \
    'BEGIN { printf "%-8s game %5.1f%%  X server %5.1f%%  together %5.1f%%\n", l, 100*g/hz/t, 100*x/hz/t, 100*(g+x)/hz/t }'
}

echo "$size $(basename "$binary"), load average $(cut -d' ' -f1-3 /proc/loadavg)"
xdotool mousemove 10 10
measure title
xdotool key space
sleep 2
(for _ in $(seq $((secs / 2 + 2))); do xdotool key Left; sleep 1; xdotool key Right; sleep 1; done) &
pids+=("$!")
measure playing
echo "playing  VmRSS $(awk '/VmRSS/ { print $2, $3 }' "/proc/$gpid/status"), threads $(ls "/proc/$gpid/task" | wc -l)"
grep -q . "$folder/game.out" && sed 's/^/game: /' "$folder/game.out"
exit 0
