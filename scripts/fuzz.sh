#!/usr/bin/env bash
# Builds the libFuzzer harnesses of fuzz/ with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every harness for SECONDS (default 60),
# all at once, one process each. New inputs collect in build/fuzz/corpus/;
# an input that breaks a harness is kept in build/fuzz/artifacts/ and the
# script exits non-zero. Replay one with: build/fuzz/fuzz/<harness> FILE
#
#   scripts/fuzz.sh [SECONDS] [--merge | --smoke]
#
# --merge then adds the few found inputs that reach the most code the seeds
# do not to the seed folders fuzz/corpus/ (scripts/fuzzseeds.py).
# --smoke is the repeatable run CI makes: a fixed random seed, only the seed
# folders as the starting corpus (nothing an earlier run found), no reloading
# of the corpus folder (it depends on timing), no mutations from compared
# values (pointers among them vary from run to run), addresses not randomised
# where the system allows it (some code paths follow alignment), and a fixed
# number of inputs per harness (smokeRuns), few enough that two cores try them
# all inside about SECONDS: the same build on the same kind of processor
# tries exactly the same inputs every time; SECONDS only cuts off a machine
# far slower than that.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
mode=${2:-}
"$root/scripts/setup.sh"

build="$root/build/fuzz"
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKELMORA_FUZZ=ON -DKELMORA_BUILD_TESTS=OFF -DKELMORA_BUILD_BENCHMARKS=OFF > /dev/null
cmake --build "$build" -j "$(( $(nproc) < 3 ? $(nproc) : 3 ))" --target kelmora_fuzzers

harnesses=(state automation midifile style preset)
declare -A smokeRuns=([state]=60 [automation]=44 [midifile]=140000 [style]=100000 [preset]=12000)
# A small quarantine: the engine's buffers are large, and fresh pages for
# every run would cost more than the run.
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=16}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
mkdir -p "$build/logs" "$build/artifacts"

found="$build/corpus"
repeatable=()
fixedAddresses=()
if [ "$mode" = "--smoke" ]; then
  found="$build/smoke"
  rm -rf "$found"
  if setarch "$(uname -m)" -R true 2> /dev/null; then fixedAddresses=(setarch "$(uname -m)" -R); fi
fi

pids=()
for h in "${harnesses[@]}"; do
  mkdir -p "$found/$h"
  if [ "$mode" = "--smoke" ]; then repeatable=(-seed=1 -runs="${smokeRuns[$h]}" -reload=0 -use_cmp=0); fi
  "${fixedAddresses[@]}" "$build/fuzz/${h}_fuzz" "$found/$h" "$root/fuzz/corpus/$h" "${repeatable[@]}" \
    -max_total_time="$seconds" -timeout=20 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$h-" > "$build/logs/$h.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!harnesses[@]}"; do
  h=${harnesses[$i]}
  if wait "${pids[$i]}"; then outcome=clean; else outcome=FAILED; failed=1; fi
  runs=$(sed -n 's/^stat::number_of_executed_units: //p' "$build/logs/$h.log")
  echo "$h: $outcome, ${runs:-?} runs, corpus $(ls "$found/$h" | wc -l) new + $(ls "$root/fuzz/corpus/$h" | wc -l) seeds"
  [ "$outcome" = clean ] || tail -n 40 "$build/logs/$h.log"
done

if [ "$mode" = "--merge" ] && [ "$failed" = 0 ]; then
  for h in "${harnesses[@]}"; do
    "$root/scripts/fuzzseeds.py" "$build/fuzz/${h}_fuzz" "$root/fuzz/corpus/$h" "$build/corpus/$h" \
      "$build/merged/$h"
  done
fi
exit "$failed"
