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

# The score server's tests on PostgreSQL (the names holding "postgres") skip in the first run and run
# again against a throw-away cluster that lives as long as their ctest. The rest stays outside it: the
# end-to-end tests' X servers do not start reliably inside pg_virtualenv.
withpostgres=(pg_virtualenv env TESSARY_TEST_POSTGRES=postgresql://)
onpostgres=(-R "[Pp]ostgres")

cmake -S "$here" -B "$here/build-asan" -DCMAKE_BUILD_TYPE=Debug -DTESSARY_SANITIZE=ON -DTESSARY_TESTS=ON -DTESSARY_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build "$here/build-asan" -j"$jobs"
(cd "$here/build-asan" && export ASAN_OPTIONS=detect_leaks=1 && ctest -L unit -j"$jobs" --output-on-failure &&
  "${withpostgres[@]}" ctest -L unit "${onpostgres[@]}" -j"$jobs" --output-on-failure)

cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=Release -DTESSARY_TESTS=ON -DTESSARY_BENCH=ON "${launcher[@]}" >/dev/null
cmake --build "$here/build" -j"$jobs"
# The browser build, which the browser test (e2e_browser) plays in headless Chromium.
"$here/scripts/web.sh" "$here/build"
cd "$here/build"
ctest -j"$jobs" --output-on-failure
"${withpostgres[@]}" ctest "${onpostgres[@]}" -j"$jobs" --output-on-failure
