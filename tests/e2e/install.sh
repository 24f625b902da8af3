#!/usr/bin/env bash
# cmake --install into a staging DESTDIR, then the installed game started from an unrelated folder
# with a fresh HOME: the installed tree holds every file in its standard place (the menu entry and
# metainfo valid, an icon of each size), the title screen shows, the per-user folder is created, a
# game's hiscores.dat lands there, and nothing is written into the install tree.
# Usage: install.sh <tessary binary> <build dir>
source "$(dirname "$0")/common.bash"
here="$(cd "$(dirname "$0")" && pwd)"
stage="$e2e_root/stage"
DESTDIR="$stage" cmake --install "$e2e_build" --prefix /usr >"$e2e_root/install.log" ||
  e2e_fail "cmake --install failed: $(cat "$e2e_root/install.log")"

id=io.github.tessary.Tessary
for f in usr/bin/tessary usr/share/tessary/font.dat usr/share/tessary/skysphere.bmp \
         usr/share/applications/$id.desktop usr/share/metainfo/$id.metainfo.xml usr/share/man/man6/tessary.6; do
  [ -s "$stage/$f" ] || e2e_fail "not installed: /$f"
done
[ -x "$stage/usr/bin/tessary" ] || e2e_fail "/usr/bin/tessary is not executable"
unit="$stage/usr/lib/systemd/system/tessary-server.service"
grep -qx "ExecStart=/usr/bin/tessary-server .*" "$unit" || e2e_fail "the server's unit does not start /usr/bin/tessary-server"
grep -qx "ExecStart=/usr/bin/tessary-server verify .*" "$stage/usr/lib/systemd/system/tessary-verify.service" ||
  e2e_fail "the verify workers' unit does not start /usr/bin/tessary-server verify"
[ -x "$stage/usr/bin/tessary-server" ] || e2e_fail "/usr/bin/tessary-server is not installed"
desktop-file-validate "$stage/usr/share/applications/$id.desktop" || e2e_fail "the desktop file is not valid"
appstreamcli validate --no-net "$stage/usr/share/metainfo/$id.metainfo.xml" >"$e2e_root/appstream.log" ||
  e2e_fail "the metainfo is not valid: $(cat "$e2e_root/appstream.log")"
grep -q "^Icon=$id$" "$stage/usr/share/applications/$id.desktop" || e2e_fail "the menu entry names another icon"
for size in 16 32 48 64 128 256; do
  icon="$stage/usr/share/icons/hicolor/${size}x${size}/apps/$id.png"
  [ -f "$icon" ] || e2e_fail "no ${size}px icon"
  file -b "$icon" | grep -q "^PNG image data, $size x $size," || e2e_fail "the ${size}px icon is $(file -b "$icon")"
  # Identify decodes the whole picture, so a broken file fails here even with a good header.
  [ "$(identify -format '%wx%h' "$icon")" = "${size}x${size}" ] || e2e_fail "the ${size}px icon does not decode"
done
if command -v man >/dev/null; then
  man -l "$stage/usr/share/man/man6/tessary.6" 2>/dev/null | grep -q TESSARY_SCORE_SERVER || e2e_fail "the man page does not render"
fi
"$stage/usr/bin/tessary" --version | grep -qx "tessary [0-9.]*" || e2e_fail "--version printed something else"

# The installed game, found through the staging tree alone, run as a new user from an unrelated folder.
snapshot() { (cd "$stage" && find . -printf '%p %y %s %m %T@\n' | sort); }
snapshot >"$e2e_root/before.txt"
export HOME="$e2e_root/home"
mkdir -p "$HOME" "$e2e_root/elsewhere"
unset XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME http_proxy HTTP_PROXY
data="$HOME/.local/share/tessary"
e2e_start_x 1920x1080x24
cd "$e2e_root"
python3 "$here/scoreserver.py" --answer "Upload successful." --portfile port --log requests.log --lifetime 240 &
e2e_pids+=($!)
for _ in $(seq 100); do [ -s port ] && break; sleep 0.1; done
[ -s port ] || e2e_fail "the score server did not start"
cd "$e2e_root/elsewhere"
TESSARY_SCORE_SERVER="127.0.0.1:$(cat "$e2e_root/port")" "$stage/usr/bin/tessary" >"$e2e_root/game.out" 2>&1 &
gamepid=$!
e2e_pids+=($gamepid)
e2e_wait_game 20 "$e2e_root/game.out"
e2e_until 10 e2e_title_shown || e2e_fail "no title text"
[ -d "$data" ] || e2e_fail "the per-user folder $data was not created"
[ -e "$data/hiscores.dat" ] && e2e_fail "hiscores.dat was written before any game"

# A game ended at once with Q and a name entered: the table is saved in the per-user folder. (A
# result of nothing ranks after the empty slots, so the name itself is not in the table.)
e2e_start_playing
e2e_hold q 0.3
e2e_after_banner || e2e_fail "the game-over banner stayed"
xdotool type --delay 80 "Cy"
e2e_hold Return 0.15
for _ in $(seq 50); do grep -q uploadscore "$e2e_root/requests.log" 2>/dev/null && break; sleep 0.1; done
grep -q uploadscore "$e2e_root/requests.log" || e2e_fail "the result was not entered"
sleep 0.3
[ "$(stat -c %s "$data/hiscores.dat" 2>/dev/null)" = 4400 ] || e2e_fail "no 4400-byte hiscores.dat in $data"
e2e_hold Escape 0.2
for _ in $(seq 50); do kill -0 $gamepid 2>/dev/null || break; sleep 0.1; done
wait $gamepid && status=0 || status=$?
[ "$status" = 0 ] || e2e_fail "exit status $status: $(cat "$e2e_root/game.out")"
grep -q "not found" "$e2e_root/game.out" && e2e_fail "a data file was missed: $(cat "$e2e_root/game.out")"

snapshot >"$e2e_root/after.txt"
diff "$e2e_root/before.txt" "$e2e_root/after.txt" >&2 || e2e_fail "the game changed the install tree"
[ -z "$(ls -A "$e2e_root/elsewhere")" ] || e2e_fail "the game wrote into its start folder: $(ls -A "$e2e_root/elsewhere")"
echo "install: pass"
