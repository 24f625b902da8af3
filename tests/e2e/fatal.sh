#!/usr/bin/env bash
# What the real binary says and the status it ends with when it cannot run: no display at all, a
# display that does not answer, the glyph file missing or damaged; a missing sky-sphere picture is
# one line on standard error and the game plays on.
# Usage: fatal.sh <tessary binary> <build dir>
source "$(dirname "$0")/common.bash"
# A lone copy of the binary, so the only data files it can find are those in its per-user folder.
mkdir "$e2e_root/bin"
game="$e2e_root/bin/tessary"
cp "$e2e_binary" "$game"
export XDG_DATA_HOME="$e2e_root"
cd "$e2e_dir"
cp "$e2e_build/font.dat" "$e2e_build/skysphere.bmp" .

# run <what> <expected status> <text expected on standard error> [env assignments...]
run() {
  local what="$1" want="$2" text="$3" status
  shift 3
  env "$@" timeout 20 "$game" >out.txt 2>err.txt && status=0 || status=$?
  [ "$status" = "$want" ] || e2e_fail "$what: exit status $status, expected $want: $(cat err.txt)"
  grep -qF "$text" err.txt || e2e_fail "$what: no \"$text\" on standard error: $(cat err.txt)"
}

nodisplay="It needs a graphical session (X11 or Wayland)."
run "no DISPLAY" 1 "Tessary could not open a display: no X11 or Wayland display answered (DISPLAY is not set). $nodisplay" \
  -u DISPLAY -u WAYLAND_DISPLAY
plain=$(grep -nF "Tessary could not open a display" err.txt | head -n 1 | cut -d: -f1)
box=$(grep -nF "Oh sod it" err.txt | head -n 1 | cut -d: -f1)
[ -n "$box" ] && [ "$plain" -lt "$box" ] || e2e_fail "the plain words do not come first: $(cat err.txt)"
run "a display nobody serves" 1 "(DISPLAY is \":999\"). $nodisplay" -u WAYLAND_DISPLAY DISPLAY=:999
grep -q "Couldn't register window class" graphics_error.log || e2e_fail "the display failure is not logged"

mv font.dat font.good
here="$(pwd)"
run "font.dat missing" 1 "its glyph file font.dat is missing (looked for $here/font.dat, $e2e_root/bin/font.dat" -u DISPLAY
head -c 20000 font.good >font.dat
run "font.dat cut short" 1 "its glyph file font.dat is damaged (read from $here/font.dat)" -u DISPLAY
head -c 4000 /dev/zero >font.dat
run "font.dat of empty glyphs" 1 "its glyph file font.dat is damaged" -u DISPLAY
grep -qF "font.dat is damaged (read from $here/font.dat)" graphics_error.log || e2e_fail "the damaged font is not logged"
mv font.good font.dat

# A missing sky-sphere picture: one line, and the game starts all the same.
rm skysphere.bmp
e2e_start_x 1024x768x24
"$game" >out.txt 2>err.txt &
gamepid=$!
e2e_pids+=($gamepid)
e2e_wait_game 20 err.txt
e2e_start_playing # the picture is read when the title screen is left
kill -0 $gamepid || e2e_fail "no game without skysphere.bmp: $(cat err.txt)"
[ "$(grep -c skysphere.bmp err.txt)" = 1 ] || e2e_fail "expected one line about skysphere.bmp: $(cat err.txt)"
grep -qF "skysphere.bmp is missing (looked for $here/skysphere.bmp, $e2e_root/bin/skysphere.bmp" err.txt || e2e_fail "$(cat err.txt)"
e2e_escape_twice
wait $gamepid && status=0 || status=$?
[ "$status" = 0 ] || e2e_fail "Escape: exit status $status"
echo "fatal: pass"
