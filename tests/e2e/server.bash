# Shared by the score-server scripts (source after common.bash): starts tessary-server from the build
# dir on a free port of 127.0.0.1 and waits until it serves. Sets serverpid and serverport.

# e2e_start_server DATABASE LOGFILE [more options]
e2e_start_server() {
  local db="$1" log="$2"
  shift 2
  serverport=""
  "$e2e_build/tessary-server" --listen 127.0.0.1:0 --database "$db" --upload-rate 0 "$@" 2>"$log" &
  serverpid=$!
  e2e_pids+=($serverpid)
  for _ in $(seq 100); do
    serverport=$(sed -n 's|.*serving http://127\.0\.0\.1:\([0-9]*\)/.*|\1|p' "$log" 2>/dev/null || true)
    [ -n "$serverport" ] && return 0
    kill -0 "$serverpid" 2>/dev/null || break
    sleep 0.05
  done
  e2e_fail "tessary-server did not start: $(cat "$log")"
}
