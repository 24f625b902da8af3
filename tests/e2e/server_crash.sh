#!/usr/bin/env bash
# Crash safety of the score server: while uploads stream in, the server is killed with SIGKILL; after
# a restart every upload it had acknowledged is in the database and the database is intact. The
# restarted server then stops cleanly on SIGTERM.
# Usage: server_crash.sh <tessary binary> <build dir>
source "$(dirname "$0")/common.bash"
source "$(dirname "$0")/server.bash"
cd "$e2e_dir"
db="$e2e_dir/scores.sqlite"

e2e_start_server "$db" first.log
"$e2e_build/e2e_server_uploader" "http://127.0.0.1:$serverport" 4 24 >acked.txt &
uploader=$!
e2e_pids+=($uploader)
for _ in $(seq 100); do [ "$(wc -l <acked.txt)" -ge 200 ] && break; sleep 0.05; done
kill -KILL "$serverpid"
wait "$uploader"
acked=$(wc -l <acked.txt)
[ "$acked" -ge 200 ] || e2e_fail "only $acked uploads were acknowledged before the kill"

e2e_start_server "$db" second.log
grep -q "serving" second.log || e2e_fail "the server did not come back"
kill -TERM "$serverpid"
wait "$serverpid" && status=0 || status=$?
[ "$status" = 0 ] || e2e_fail "SIGTERM: exit status $status"
grep -q "stopped" second.log || e2e_fail "no clean stop: $(cat second.log)"

[ "$(sqlite3 "$db" 'PRAGMA integrity_check')" = ok ] || e2e_fail "integrity check failed"
sqlite3 "$db" 'SELECT score FROM results' | sort -n >stored.txt
sort -n acked.txt >acked.sorted
missing=$(comm -23 acked.sorted stored.txt | wc -l)
[ "$missing" = 0 ] || e2e_fail "$missing acknowledged uploads are missing"
echo "server_crash: pass ($acked acknowledged, $(wc -l <stored.txt) stored)"
