#!/usr/bin/env bash
# One score server on SQLite beside two servers sharing one PostgreSQL database, in the same run, so
# that the cost of the shared database shows: durable uploads, the page and the JSON over 64
# connections, and the replay checks through each queue. Needs pg_virtualenv (postgresql-common).
# Usage: bench/server_shared.sh [build dir]
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
echo "== one server on SQLite"
"$build/bench_server_load"
"$build/bench_server_verify"
echo "== two servers on one PostgreSQL database (a throw-away cluster, syncing to disk as a real one does)"
pg_virtualenv -o fsync=on env TESSARY_BENCH_DATABASE=postgresql:// TESSARY_BENCH_SERVERS=2 "$build/bench_server_load"
pg_virtualenv -o fsync=on env TESSARY_BENCH_DATABASE=postgresql:// "$build/bench_server_verify"
