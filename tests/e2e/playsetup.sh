#!/usr/bin/env bash
# The player's set-up: scripts/deps.sh installs only what the game, its server and its gallery need
# (the test command's packages are not among them), the project configures without the test
# libraries, and ./play.sh builds the game and the gallery.
# Usage: playsetup.sh <tessary binary> <build dir>
source "$(dirname "$0")/common.bash"
src="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$e2e_dir"

"$src/scripts/deps.sh" --list >player.txt
"$src/scripts/deps.sh" --tests --list >tester.txt
for p in libsdl2-dev libfreetype-dev fonts-dejavu-core libpng-dev libmicrohttpd-dev libsqlite3-dev libpq-dev cmake; do
  grep -qx "$p" player.txt || e2e_fail "the player's list lacks $p"
done
for p in libgtest-dev googletest libbenchmark-dev chromium clang-14 libclang-rt-14-dev xvfb xdotool imagemagick postgresql; do
  grep -qx "$p" player.txt && e2e_fail "the player's list holds the test-only $p"
  grep -qx "$p" tester.txt || e2e_fail "the test command's list lacks $p"
done
while read -r p; do grep -qx "$p" tester.txt || e2e_fail "the test command's list lacks the player's $p"; done <player.txt

# A machine without GoogleTest and Google Benchmark configures the game, the gallery and the server.
cmake -S "$src" -B notests -DCMAKE_BUILD_TYPE=Release -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
      -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >configure.log 2>&1 || { cat configure.log; e2e_fail "configure failed"; }
cmake --build notests --target help >targets.txt
for t in tessary tessary-gallery tessary-server; do
  grep -q "^\.\.\. $t$" targets.txt || e2e_fail "no target $t"
done
grep -q "_test$" targets.txt && e2e_fail "tests configured without GoogleTest"

# ./play.sh as a player runs it, with cmake and the game stood in for: what does it build?
mkdir -p play/scripts play/build fakebin
cp "$src/play.sh" play/
cp "$src/scripts/deps.sh" play/scripts/
printf '#!/bin/sh\necho "$@" >>"%s/cmake.log"\n' "$e2e_dir" >fakebin/cmake
printf '#!/bin/sh\necho started >"%s/game.log"\n' "$e2e_dir" >play/build/tessary
chmod +x fakebin/cmake play/build/tessary
PATH="$e2e_dir/fakebin:$PATH" TESSARY_SCORE_SERVER=localhost:1 XDG_DATA_HOME="$e2e_root/data" play/play.sh >play.out 2>&1 ||
  { cat play.out; e2e_fail "play.sh failed"; }
grep -q started game.log || e2e_fail "play.sh did not start the game"
grep -q -- "--build .* --target .*tessary-gallery" cmake.log || { cat cmake.log; e2e_fail "play.sh does not build the gallery"; }
grep -q -- "TESSARY_TESTS=ON\|TESSARY_BENCH=ON" cmake.log && e2e_fail "play.sh asks for the tests"
echo "player set-up ok"
