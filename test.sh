#!/usr/bin/env bash
# Builds Tessary and runs every test: the unit and end-to-end tests on a normal build, then the
# unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/scripts/deps.sh" --tests
jobs="$(nproc)"
# A compiler cache, when the machine has one, makes rebuilds of unchanged files free.
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

# The score server's tests on PostgreSQL run against a throw-away cluster that lives as long as ctest.
withpostgres=(pg_virtualenv env TESSARY_TEST_POSTGRES=postgresql://)

cmake -S "$here" -B "$here/build-asan" -DCMAKE_BUILD_TYPE=Debug -DTESSARY_SANITIZE=ON -DTESSARY_TESTS=ON -DTESSARY_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build "$here/build-asan" -j"$jobs"
(cd "$here/build-asan" && ASAN_OPTIONS=detect_leaks=1 "${withpostgres[@]}" ctest -L unit -j"$jobs" --output-on-failure)

cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=Release -DTESSARY_TESTS=ON -DTESSARY_BENCH=ON "${launcher[@]}" >/dev/null
cmake --build "$here/build" -j"$jobs"
cd "$here/build"
"${withpostgres[@]}" ctest -j"$jobs" --output-on-failure
