#!/usr/bin/env bash
# Two score servers on one PostgreSQL database: uploads spread over both are each stored once, a row
# stored through one shows on the other's page within a second, one is killed with SIGKILL under load,
# and the database is stopped hard and started again while uploads stream in: nothing acknowledged is
# lost, uploads during the outage are refused rather than acknowledged, and the servers carry on
# without a restart. Needs the PostgreSQL server the test command starts (TESSARY_TEST_POSTGRES).
# Usage: server_postgres.sh <tessary binary> <build dir>
source "$(dirname "$0")/common.bash"
source "$(dirname "$0")/server.bash"
sources="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$e2e_dir"
if [ -z "${TESSARY_TEST_POSTGRES:-}" ]; then
  echo "server_postgres: skipped (no PostgreSQL server: run it through ./test.sh)"
  exit 0
fi
name="tessary_e2e_$$"
psql -qX "$TESSARY_TEST_POSTGRES" -c "DROP DATABASE IF EXISTS $name" -c "CREATE DATABASE $name" >/dev/null 2>&1 ||
  e2e_fail "cannot create a database"
db="postgresql:///$name"
dropdb() { psql -qX "$TESSARY_TEST_POSTGRES" -c "DROP DATABASE IF EXISTS $name WITH (FORCE)" >/dev/null 2>&1 || true; }
trap 'e2e_cleanup; dropdb' EXIT
# acked FILE N: waits (at most 20 s) until FILE has N lines.
acked() { for _ in $(seq 400); do [ "$(wc -l <"$1")" -ge "$2" ] && return 0; sleep 0.05; done; return 1; }

e2e_start_server "$db" a.log
porta=$serverport pida=$serverpid
e2e_start_server "$db" b.log
portb=$serverport pidb=$serverpid

# A row stored through A is on B's page and in its JSON within a second (caches hear of it).
curl -s "http://127.0.0.1:$portb/api/scores" >/dev/null
"$e2e_build/e2e_server_uploader" "http://127.0.0.1:$porta" 0.2 1 777000000 >first.txt
[ -s first.txt ] || e2e_fail "A acknowledged nothing: $(cat a.log)"
seen=""
for _ in $(seq 20); do
  curl -s "http://127.0.0.1:$portb/api/scores" | grep -q "\"score\":$(tail -1 first.txt)" && seen=yes && break
  sleep 0.05
done
[ -n "$seen" ] || e2e_fail "B's board does not show A's row after a second"

# Load through both; A is killed with SIGKILL in the middle of it.
"$e2e_build/e2e_server_uploader" "http://127.0.0.1:$porta" 3 16 1 >a.txt &
upa=$!
"$e2e_build/e2e_server_uploader" "http://127.0.0.1:$portb" 3 16 100000000 >b.txt &
upb=$!
e2e_pids+=($upa $upb)
acked a.txt 200 || e2e_fail "A acknowledged too few uploads"
kill -KILL "$pida"
wait "$upa" "$upb" || true

# The database stops hard and comes back while B takes uploads.
cluster=$(pg_lsclusters -h 2>/dev/null | awk -v p="${PGPORT:-5432}" '$3 == p { print $1 " " $2 }')
[ -n "$cluster" ] || e2e_fail "cannot find the cluster on port ${PGPORT:-5432}"
"$e2e_build/e2e_server_uploader" "http://127.0.0.1:$portb" 6 8 200000000 >c.txt &
upc=$!
e2e_pids+=($upc)
acked c.txt 100 || e2e_fail "B acknowledged too few uploads before the outage"
pg_ctlcluster $cluster stop -m immediate
before=$(wc -l <c.txt)
code=$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$portb/healthz")
[ "$code" = 503 ] || e2e_fail "/healthz answered $code with the database down"
pg_ctlcluster $cluster start
acked c.txt $((before + 100)) || e2e_fail "B did not take uploads again once the database was back: $(tail -5 b.log)"
wait "$upc" || true
code=$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$portb/healthz")
[ "$code" = 200 ] || e2e_fail "/healthz answered $code after the outage"

# Verification across processes: the upload through A, its replay through B, checked by a worker
# process of its own; A and B check nothing themselves.
kill -TERM "$pidb"
wait "$pidb" || true
e2e_start_server "$db" a2.log --workers 0
porta=$serverport
e2e_start_server "$db" b2.log --workers 0
portb=$serverport
replay="$sources/fuzz/corpus/game_replay/whole_game"
geturls() { "$e2e_build/e2e_urls" "http://127.0.0.1:$1" "$2" "$3" "$4" 53.661535008983762 "2026-Dec-13 05:00"; }
mapfile -t ada < <(geturls "$porta" Ada 136 80)
[ "$(curl -s "${ada[0]}")" = "Upload successful." ] || e2e_fail "A refused the upload"
mapfile -t ada < <(geturls "$portb" Ada 136 80)
code=$(curl -s -o /dev/null -w '%{http_code}' --data-binary @"$replay" "${ada[1]}")
[ "$code" = 202 ] || e2e_fail "B answered the replay with $code"
# A worker took the job and was killed in the middle of it: the job is held until its lease runs out.
held=$(psql -qXAt "$db" -c "UPDATE verify_jobs SET leased_until = extract(epoch FROM now())::bigint + 3,
  attempts = 1 RETURNING leased_until")
[ -n "$held" ] || e2e_fail "no job was queued"
# A forged replay: another result claimed with the same game.
mapfile -t eve < <(geturls "$porta" Eve 9999 80)
[ "$(curl -s "${eve[0]}")" = "Upload successful." ] || e2e_fail "A refused Eve's upload"
curl -s -o /dev/null --data-binary @"$replay" "${eve[1]}"
"$e2e_build/tessary-server" verify --database "$db" --workers 1 2>worker.log &
e2e_pids+=($!)
verified() { psql -qXAt "$db" -c "SELECT verified FROM results WHERE name = '\x$(printf %s "$1" | od -An -tx1 | tr -d ' \n')'"; }
for _ in $(seq 200); do [ "$(verified Ada)" = t ] && break; sleep 0.05; done
[ "$(verified Ada)" = t ] || e2e_fail "Ada's result was not verified: $(cat worker.log)"
now=$(date +%s)
[ "$now" -ge "$held" ] || e2e_fail "verified before the dead worker's lease ran out"
for _ in $(seq 100); do [ "$(psql -qXAt "$db" -c 'SELECT count(*) FROM verify_jobs')" = 0 ] && break; sleep 0.05; done
[ "$(verified Eve)" = f ] || e2e_fail "the forged replay verified Eve's result"
grep -q "replay refused: replay gives another result" worker.log || e2e_fail "no refusal logged: $(cat worker.log)"
curl -s "http://127.0.0.1:$portb/api/scores?verified=1" | grep -q '"name":"Ada".*"verified":true' ||
  e2e_fail "B's board does not show the mark"

# Every acknowledged upload is stored, and each exactly once.
cat first.txt a.txt b.txt c.txt | sort >acked.sorted
psql -qXAt "$db" -c "SELECT score FROM results WHERE name NOT IN ('Ada'::bytea, 'Eve'::bytea)" | sort >stored.txt
missing=$(comm -23 acked.sorted stored.txt | wc -l)
[ "$missing" = 0 ] || e2e_fail "$missing acknowledged uploads are missing"
twice=$(uniq -d stored.txt | wc -l)
[ "$twice" = 0 ] || e2e_fail "$twice uploads were stored twice"
echo "server_postgres: pass ($(wc -l <acked.sorted) acknowledged through two servers, $(wc -l <stored.txt) stored)"
