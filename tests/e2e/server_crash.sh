#!/usr/bin/env bash
# Crash safety of the score server: while uploads stream in, the server is killed with SIGKILL; it is
# restarted on the same database, takes uploads again and is stopped with SIGTERM while they stream
# in. Every upload either server acknowledged is in the database, and the database is intact.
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

# The restarted server takes uploads again, and SIGTERM in the middle of them stops it cleanly.
e2e_start_server "$db" second.log
"$e2e_build/e2e_server_uploader" "http://127.0.0.1:$serverport" 3 24 1000000 >>acked.txt &
uploader=$!
e2e_pids+=($uploader)
for _ in $(seq 100); do [ "$(wc -l <acked.txt)" -ge $((acked + 200)) ] && break; sleep 0.05; done
kill -TERM "$serverpid"
wait "$serverpid" && status=0 || status=$?
[ "$status" = 0 ] || e2e_fail "SIGTERM: exit status $status"
grep -q "stopped" second.log || e2e_fail "no clean stop: $(cat second.log)"
wait "$uploader"
[ "$(wc -l <acked.txt)" -ge $((acked + 200)) ] || e2e_fail "the restarted server took too few uploads"

[ "$(sqlite3 "$db" 'PRAGMA integrity_check')" = ok ] || e2e_fail "integrity check failed"
sqlite3 "$db" 'SELECT score FROM results' | sort >stored.txt
sort acked.txt >acked.sorted
missing=$(comm -23 acked.sorted stored.txt | wc -l)
[ "$missing" = 0 ] || e2e_fail "$missing acknowledged uploads are missing"
echo "server_crash: pass ($(wc -l <acked.txt) acknowledged, $(wc -l <stored.txt) stored)"
