# Shared by the end-to-end scripts: a private Xvfb, a temporary game folder, screenshots and pixels.
# Source it from a script run as <script> <tessary binary> <build dir>; then call e2e_start_game (or
# e2e_start_x [WxHxD] alone). Everything started is stopped on exit.

set -euo pipefail
e2e_binary="$1"
e2e_build="$(cd "$2" && pwd)"
e2e_pids=()
# The games under test stay silent on a machine with speakers (the sound test picks its own driver).
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
# The game makes $XDG_DATA_HOME/tessary its current folder; the scripts point that at e2e_dir.
e2e_root="$(mktemp -d /tmp/tessary-e2e.XXXXXX)"
e2e_dir="$e2e_root/tessary"
mkdir "$e2e_dir"
# The player's own settings (a remembered window, say) never reach a game under test.
export XDG_CONFIG_HOME="$e2e_root/config"

e2e_cleanup() {
  local p
  for p in "${e2e_pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${e2e_pids[@]}"; do wait "$p" 2>/dev/null || true; done
  if [ -n "${E2E_KEEP:-}" ]; then echo "kept $e2e_dir"; else rm -rf "$e2e_root"; fi
}
trap e2e_cleanup EXIT

# Starts Xvfb on a free display number of its own choosing and exports DISPLAY. The server takes the
# number itself (its lock file is made atomically) and writes it to a pipe once it is listening, so
# two scripts starting at once never end up sharing, or fighting over, one display. -noreset: by
# default the server resets whenever its last client leaves (the xdpyinfo below, a game that
# quit), and a game connecting during the reset is refused.
e2e_start_x() {
  local screen="${1:-1920x1080x24}" numberfile i
  numberfile="$(mktemp "$e2e_dir/xvfb.XXXXXX")"
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$numberfile" >>"$e2e_dir/xvfb.log" 2>&1 &
  local xvfb=$!
  e2e_pids+=($xvfb)
  for i in $(seq 1 100); do
    [ -s "$numberfile" ] && break
    kill -0 "$xvfb" 2>/dev/null || { echo "Xvfb ended: $(cat "$e2e_dir/xvfb.log")" >&2; return 1; }
    sleep 0.1
  done
  [ -s "$numberfile" ] || { echo "Xvfb did not start" >&2; return 1; }
  export DISPLAY=":$(head -n 1 "$numberfile")"
  e2e_until 10 xdpyinfo >/dev/null 2>&1 || { echo "Xvfb on $DISPLAY does not answer" >&2; return 1; }
}

# Saves a screenshot of the whole screen.
e2e_shot() { import -window root "$1"; }

# Fraction of the pixels of a region (WxH+X+Y) matching an fx condition (r, g, b from 0 to 1).
share() { convert "$1" -crop "$2" +repage -fx "$3" -format '%[fx:mean]' info:; }
# True when the number $1 is above $2.
above() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }

# Waits up to $1 seconds (tenths allowed) for a command to succeed, trying ten times a second.
e2e_until() {
  local tries i
  tries=$(awk -v s="$1" 'BEGIN { print int(s * 10 + 0.5) }')
  shift
  for i in $(seq 1 "$tries"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# Waits up to $2 seconds for a window to be mapped, printing its id.
e2e_wait_window() {
  local name="$1" secs="${2:-20}" i id
  for i in $(seq 1 $((secs * 10))); do
    id=$(xdotool search --onlyvisible --name "$name" 2>/dev/null | head -n 1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

# The game's window and what it shows, in the window's own coordinates. e2e_window is the window
# the last e2e_wait_game found.
e2e_window=
e2e_winshot() { import -window "$e2e_window" "$1"; }
# True once the window shows a drawn frame: not a blank (black) window.
e2e_drawn() {
  e2e_winshot "$e2e_dir/drawn.png" 2>/dev/null &&
    above "$(convert "$e2e_dir/drawn.png" -format '%[fx:mean]' info:)" 0.01
}
# True when the well stands in the window: the left wall, the right wall high up and the floor.
e2e_well_shown() {
  local h cell spot
  e2e_winshot "$e2e_dir/well.png" 2>/dev/null || return 1
  h=$(convert "$e2e_dir/well.png" -format '%h' info:)
  cell=$((h / 25))
  for spot in "$((cell / 2)) $((h - cell * 3 - cell / 2))" "$((cell * 11 + cell / 2)) $((h - cell * 10 - cell / 2))" \
              "$((cell * 5 + cell / 2)) $((h - cell / 2))"; do
    set -- $spot
    above "$(share "$e2e_dir/well.png" 6x6+$(($1 - 3))+$(($2 - 3)) 'r+g+b>0.6')" 0.9 || return 1
  done
}
# True when the title screen's white title line is drawn at the window's top left.
e2e_title_shown() {
  e2e_winshot "$e2e_dir/title.png" 2>/dev/null &&
    above "$(share "$e2e_dir/title.png" 600x40+0+0 'r>0.7&&g>0.7&&b>0.7')" 0.01
}

# Waits for the game's window (up to $1 seconds, 20 unless told) and for its first frame; sets
# e2e_window. Fails with the game's output ($2, game.out unless told) when either does not come.
e2e_wait_game() {
  local secs="${1:-20}" out="${2:-game.out}"
  e2e_window=$(e2e_wait_window Tessary "$secs") ||
    e2e_fail "no window: $(cat "$out" 2>/dev/null); the screen's windows: $(xwininfo -root -tree 2>&1 | head -20)"
  e2e_until "$secs" e2e_drawn || e2e_fail "the window stayed blank: $(cat "$out" 2>/dev/null)"
}

# From the title screen, Space starts a game: waits until the well is drawn, pressing again when a
# press was not seen (a window manager's focus change can swallow one).
e2e_start_playing() {
  local try
  for try in 1 2 3; do
    e2e_hold space 0.15
    e2e_until 5 e2e_well_shown && return 0
  done
  e2e_fail "Space did not start a game"
}

# Drops pieces across the well, three rows per ten pieces and every third one turned, until
# smash.log (in the current folder) holds a smash; at most $1 pieces (80 unless told).
e2e_play_until_scored() {
  local pieces="${1:-80}" i target moves key
  for i in $(seq 0 $((pieces - 1))); do
    target=$((1 + i % 10))
    moves=$((target - 6))
    key=Right
    [ $moves -lt 0 ] && { key=Left; moves=$((-moves)); }
    for _ in $(seq 1 $moves); do e2e_hold "$key" 0.06; sleep 0.04; done
    [ $((i % 3)) -eq 1 ] && { e2e_hold Up 0.06; sleep 0.04; }
    # Enter held drops the piece fast (about 25 ms a row): held long enough for the whole well.
    e2e_hold Return 0.8
    # Any smash is written within a moment of the landing.
    e2e_until 1 test -s smash.log && return 0
    kill -0 "$gamepid" 2>/dev/null || e2e_fail "the game ended early: $(cat game.out)"
    # Every ten pieces: still in a game (a well topped out would end it without a smash).
    [ $((i % 10)) -eq 9 ] && { e2e_well_shown || e2e_fail "the game ended after $((i + 1)) pieces without a smash"; }
  done
  e2e_fail "nothing scored in $pieces pieces"
}

# Presses a key for a moment (xdotool key names).
e2e_key() { xdotool key --delay 60 "$@"; }
# Holds a key down for $2 seconds.
e2e_hold() { xdotool keydown "$1"; sleep "$2"; xdotool keyup "$1"; }
# Waits up to 5 seconds for the game-over banner (its red "Game over" in the middle of the screen)
# to go, so that what is typed next reaches the high-score screen.
e2e_after_banner() {
  local size w h i
  size=$(xdpyinfo | awk '/dimensions:/ { print $2; exit }')
  w=${size%x*} h=${size#*x}
  for i in $(seq 50); do
    import -window root "$e2e_dir/banner.png"
    above "$(share "$e2e_dir/banner.png" "$((w * 3 / 10))x$((h / 5))+$((w * 7 / 20))+$((h * 3 / 10))" \
             'r>0.97&&g>0.2&&g<0.3&&b>0.2&&b<0.3')" 0.0005 || return 0
    sleep 0.1
  done
  return 1
}
# Quits from a game: the first Escape only asks, the second (after a release the game sees) quits.
e2e_escape_twice() { e2e_hold Escape 0.15; sleep 0.15; e2e_hold Escape 0.15; }

e2e_fail() { echo "FAIL: $*" >&2; exit 1; }

# Starts Xvfb at the given size, a local score server giving the given answer, and the game (binary
# $1 of the script, which finds its data files beside itself; options from the third argument on)
# with the temporary folder as its per-user folder, which becomes the current one; waits for the
# window. Sets gamepid. E2E_WM=1 also starts a window manager. The game's settings live in the
# temporary folder unless XDG_CONFIG_HOME is set.
e2e_start_game() {
  local screen="$1" answer="$2" here
  shift 2
  here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
  e2e_game="$(cd "$(dirname "$e2e_binary")" && pwd)/$(basename "$e2e_binary")"
  e2e_start_x "$screen"
  if [ -n "${E2E_WM:-}" ]; then
    openbox >"$e2e_dir/openbox.log" 2>&1 &
    e2e_pids+=($!)
    sleep 1
  fi
  export XDG_CONFIG_HOME="${XDG_CONFIG_HOME:-$e2e_dir/config}"
  cd "$e2e_dir"
  export XDG_DATA_HOME="$e2e_root"
  python3 "$here/scoreserver.py" --answer "$answer" --portfile port --log requests.log --bodies "$e2e_dir" --lifetime 240 &
  e2e_pids+=($!)
  for _ in $(seq 100); do [ -s port ] && break; sleep 0.1; done
  [ -s port ] || e2e_fail "the score server did not start"
  unset http_proxy HTTP_PROXY
  TESSARY_SCORE_SERVER="127.0.0.1:$(cat port)" "$e2e_game" "$@" >game.out 2>&1 &
  gamepid=$!
  e2e_pids+=($gamepid)
  e2e_wait_game
}
