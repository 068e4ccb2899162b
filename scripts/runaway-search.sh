#!/usr/bin/env bash
# The search behind the engine's runaway level (dsp/outputbound.hpp), on the
# release build: COUNT random settings on each of three processes, then a
# climb of STEPS steps from each of the three loudest stable ones found, the
# 100 loudest stable ones through the engine (played exactly as the model?),
# then random automation through the engine (the stress figure). Prints the
# loudest stable voice and the stress peaks; every line goes to
# build/runaway-search/. With the defaults it takes about two hours on three
# cores; run it under `taskset` to keep it off cores others time on.
#
#   scripts/runaway-search.sh [COUNT] [STEPS] [STRESS_SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
count=${1:-5000}
steps=${2:-1500}
stressSeconds=${3:-600}
build="$root/build/release"
out="$root/build/runaway-search"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$build" -j 3 --target kelmora_runaway_search kelmora_runaway_stress
search="$build/tests/dsp/kelmora_runaway_search"
stress="$build/tests/dsp/kelmora_runaway_stress"
mkdir -p "$out"

run3() { # command prefix; each of the three runs gets its number as the last argument
  local pids=()
  for i in 1 2 3; do "$@" "$i" & pids+=($!); done
  for p in "${pids[@]}"; do wait "$p"; done
}

randomRun() { "$search" random "$1" "$count" > "$out/random$1.txt"; }
run3 randomRun
cat "$out"/random?.txt > "$out/random.txt"

climbRun() { "$search" climb "$((100 + $1))" "$steps" "$out/random.txt" "$1" > "$out/climb$1.txt"; }
run3 climbRun

grep -h '  stable  ' "$out"/random.txt "$out"/climb?.txt | sort -g -k2 -r > "$out/stable.txt"
echo "loudest stable voice:"
head -n 1 "$out/stable.txt"
if "$search" confirm "$out/stable.txt" 100 > "$out/confirm.txt"; then
  echo "the engine plays the 100 loudest exactly as the model"
else
  echo "the engine plays some of the 100 loudest differently:"
  grep DIFFERS "$out/confirm.txt"
fi

stressRun() { "$stress" "$1" "$stressSeconds" > "$out/stress$1.txt" || true; }
run3 stressRun
cat "$out"/stress?.txt
