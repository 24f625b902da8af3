#!/usr/bin/env bash
# The game heard: with SDL's disk audio driver the real binary writes what it plays to a file. Pieces
# are dropped until a smash is logged; the file must show the first pass's chime at its frequency.
# Then M mutes: what is played afterwards (moves, landings) leaves exact silence at the file's end.
# Last, with no output device the game says so in one line and starts as ever.
# Usage: sound.sh <tessary binary> <build dir>
source "$(dirname "$0")/common.bash"
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$e2e_dir/audio.raw"
e2e_start_game 1280x720x24 "Upload successful."
peak="$e2e_build/e2e_soundpeak"
[ -x "$peak" ] || e2e_fail "no $peak"
grep -q "no sound" game.out && e2e_fail "the disk driver was not taken: $(cat game.out)"

e2e_start_playing
e2e_play_until_scored
sleep 1

# Muted, the piece is moved and dropped; nothing of it may reach the output.
e2e_hold m 0.1
sleep 0.5
for _ in 1 2 3; do e2e_hold Left 0.06; sleep 0.1; e2e_hold Right 0.06; sleep 0.1; done
e2e_hold Return 0.12
sleep 1.5
e2e_escape_twice
for _ in $(seq 50); do kill -0 $gamepid 2>/dev/null || break; sleep 0.1; done
kill -0 $gamepid 2>/dev/null && e2e_fail "Escape did not end the game"
wait $gamepid && status=0 || status=$?
[ "$status" = 0 ] || e2e_fail "exit status $status"

"$peak" audio.raw >peaks.txt
tail -n 1 peaks.txt
# The first pass's chime: C5, 523.25 Hz, the strongest frequency of some stretch, clearly heard.
awk '$1 != "length" && $2 > 515 && $2 < 531 && $3 > 0.01 { found = 1 } END { exit !found }' peaks.txt ||
  e2e_fail "no chime at 523 Hz in the output: $(head -c 2000 peaks.txt)"
# Something else was heard too (moves, landings), and the end after the mute is silent.
[ "$(grep -vc length peaks.txt)" -gt 5 ] || e2e_fail "hardly anything was heard"
awk '$1 == "length" { exit !($4 > 2.0) }' peaks.txt || e2e_fail "sound after the mute: $(tail -n 1 peaks.txt)"

# No output device: one line says so, nothing else about it, and the game starts as ever.
SDL_AUDIODRIVER=alsa AUDIODEV=tessary_no_such_device TESSARY_SCORE_SERVER="127.0.0.1:$(cat port)" \
  "$e2e_game" >nosound.out 2>&1 &
gamepid=$!
e2e_pids+=($gamepid)
e2e_wait_game 20 nosound.out
e2e_shot title.png
above "$(share title.png 600x40+0+0 'r>0.7&&g>0.7&&b>0.7')" 0.01 || e2e_fail "no title text without sound"
e2e_hold Escape 0.2
wait $gamepid || e2e_fail "exit status $? without sound"
[ "$(grep -c 'no sound' nosound.out)" = 1 ] || e2e_fail "not one line about the sound: $(cat nosound.out)"
[ "$(grep -ci alsa nosound.out)" -le 1 ] || e2e_fail "the sound library's own lines got out: $(cat nosound.out)"
echo "sound: pass"
