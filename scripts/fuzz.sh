#!/usr/bin/env bash
# Builds the libFuzzer harnesses of fuzz/ with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every harness for SECONDS (default 60),
# all at once, one process each. New inputs collect in build/fuzz/corpus/;
# an input that breaks a harness is kept in build/fuzz/artifacts/ and the
# script exits non-zero. Replay one with: build/fuzz/fuzz/<harness> FILE
#
#   scripts/fuzz.sh [SECONDS] [--merge]
#
# --merge then minimises what was found into the seed folders fuzz/corpus/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
merge=${2:-}
"$root/scripts/setup.sh"

build="$root/build/fuzz"
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKELMORA_FUZZ=ON -DKELMORA_BUILD_TESTS=OFF -DKELMORA_BUILD_BENCHMARKS=OFF > /dev/null
cmake --build "$build" -j "$(( $(nproc) < 3 ? $(nproc) : 3 ))" --target kelmora_fuzzers

harnesses=(state automation midifile style preset)
# A small quarantine: the engine's buffers are large, and fresh pages for
# every run would cost more than the run.
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=16}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
mkdir -p "$build/logs" "$build/artifacts"

pids=()
for h in "${harnesses[@]}"; do
  mkdir -p "$build/corpus/$h"
  "$build/fuzz/${h}_fuzz" "$build/corpus/$h" "$root/fuzz/corpus/$h" \
    -max_total_time="$seconds" -timeout=20 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$h-" > "$build/logs/$h.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!harnesses[@]}"; do
  h=${harnesses[$i]}
  if wait "${pids[$i]}"; then outcome=clean; else outcome=FAILED; failed=1; fi
  runs=$(sed -n 's/^stat::number_of_executed_units: //p' "$build/logs/$h.log")
  echo "$h: $outcome, ${runs:-?} runs, corpus $(ls "$build/corpus/$h" | wc -l) new + $(ls "$root/fuzz/corpus/$h" | wc -l) seeds"
  [ "$outcome" = clean ] || tail -n 40 "$build/logs/$h.log"
done

if [ "$merge" = "--merge" ] && [ "$failed" = 0 ]; then
  for h in "${harnesses[@]}"; do
    "$build/fuzz/${h}_fuzz" -merge=1 "$root/fuzz/corpus/$h" "$build/corpus/$h" > "$build/logs/$h-merge.log" 2>&1
  done
fi
exit "$failed"
