#!/usr/bin/env bash
# Builds the fuzz programs (clang, libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) in
# build-fuzz and runs each for a number of seconds from its seeds, one after the other. Any finding
# (crash, sanitizer report, an input over 5 seconds or an allocation over 256 MB) fails the run;
# the input that caused it is kept in build-fuzz/findings/.
#
#   scripts/fuzz.sh                     every fuzzer for 30 seconds
#   scripts/fuzz.sh 3600 text_draw      one fuzzer for an hour
# TESSARY_FUZZ_BUILD names another build folder.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-30}"
[ $# -gt 0 ] && shift
"$here/scripts/deps.sh" --tests

build="${TESSARY_FUZZ_BUILD:-$here/build-fuzz}"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S "$here" -B "$build" -DTESSARY_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARY_BENCH=OFF \
      -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 "${launcher[@]}" >/dev/null
cmake --build "$build" --target fuzzers -j"$(nproc)"

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for program in "$build"/fuzz_*; do
    [ -x "$program" ] && names+=("$(basename "$program" | sed 's/^fuzz_//')")
  done
fi

# The data files the build makes are seeds too; they are too large to keep in the tree.
mkdir -p "$build/madeseeds/text_glyphfile" "$build/madeseeds/tiles_bmp"
cp "$build/font.dat" "$build/madeseeds/text_glyphfile/"
cp "$build/skysphere.bmp" "$build/madeseeds/tiles_bmp/"

failed=()
mkdir -p "$build/findings" "$build/logs"
for name in "${names[@]}"; do
  program="$build/fuzz_$name"
  [ -x "$program" ] || { echo "no fuzzer $name"; failed+=("$name"); continue; }
  # New inputs go to the first folder, in the build; the tree's seeds are only read.
  corpora=("$build/corpus/$name")
  mkdir -p "$build/corpus/$name"
  [ -d "$here/fuzz/corpus/$name" ] && corpora+=("$here/fuzz/corpus/$name")
  [ -d "$build/madeseeds/$name" ] && corpora+=("$build/madeseeds/$name")
  options=(-max_total_time="$seconds" -malloc_limit_mb=256 -timeout=5 -print_final_stats=1
           -artifact_prefix="$build/findings/$name-")
  [ -f "$here/fuzz/$name.dict" ] && options+=(-dict="$here/fuzz/$name.dict")
  log="$build/logs/$name.log"
  echo "== $name: $seconds s"
  if "$program" "${options[@]}" "${corpora[@]}" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log")
    cov=$(grep -o 'cov: [0-9]* ft: [0-9]* corp: [0-9]*/[0-9a-zA-Z]*' "$log" | tail -1)
    echo "   ok: $runs runs, $rate exec/s, $cov, peak RSS ${rss} MB, load $(cut -d' ' -f1-3 /proc/loadavg)"
  else
    echo "   FINDING (log: $log)"
    grep -E '^(==[0-9]+==ERROR|SUMMARY|.*runtime error|artifact_prefix|Test unit written)' "$log" | head -20 || true
    failed+=("$name")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing failed: ${failed[*]}"
  exit 1
fi
echo "fuzzing passed: ${names[*]}"
