#!/usr/bin/env bash
# The search behind the engine's runaway level (dsp/outputbound.hpp), on the
# release build: COUNT random settings on each of three processes, then a
# climb of STEPS steps from each of the three loudest stable ones found (or
# of FROM, the stable.txt of an earlier run), the 100 loudest stable ones
# through the engine (played exactly as the model?), then random automation
# through the engine (the stress figure). Prints how many settings it
# played, the loudest stable voice of each family (connection and range of
# notes) and of all, and the stress peaks; every line goes to
# build/runaway-search/. With the defaults it takes about two hours on three
# cores; run it under `taskset` to keep it off cores others time on.
#
#   scripts/runaway-search.sh [COUNT] [STEPS] [STRESS_SECONDS] [FROM]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
count=${1:-5000}
steps=${2:-1500}
stressSeconds=${3:-600}
from=${4:-}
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

climbFrom=$out/random.txt
if [ -n "$from" ]; then climbFrom=$(realpath "$from"); fi
climbRun() { "$search" climb "$((100 + $1))" "$steps" "$climbFrom" "$1" > "$out/climb$1.txt"; }
run3 climbRun

grep -h '  stable  ' "$out"/random.txt "$out"/climb?.txt | sort -g -k2 -r > "$out/stable.txt"
echo "settings played: $((3 * count)) random ($(grep -c '  stable  ' "$out/random.txt") stable)," \
  "$((3 * steps)) climbing ($(cat "$out"/climb?.txt | wc -l) kept)"

# The loudest stable voice of each connection and range of notes, linear and
# in dBFS, with its rate and note ("connection", p48, is "Serial" from 0.5).
families() {
  awk '{
    connection = "Parallel"
    for (i = 1; i <= NF; ++i) {
      if ($i ~ /^fs=/) rate = substr($i, 4)
      if ($i ~ /^note=/) note = substr($i, 6) + 0
      if ($i ~ /^p48=/ && substr($i, 5) + 0 >= 0.5) connection = "Serial"
    }
    low = int(note / 32) * 32
    family = sprintf("%-8s notes %3d-%3d", connection, low, low + 31)
    count[family]++
    if (!(family in loudest) || $2 + 0 > loudest[family]) {
      loudest[family] = $2 + 0
      at[family] = "fs=" rate " note=" note
    }
  } END {
    for (f in loudest)
      printf "%s  %6d stable  loudest %10.4g  %+6.1f dBFS  %s\n", f, count[f], loudest[f],
        20 * log(loudest[f]) / log(10), at[f]
  }' "$1" | sort
}
echo "loudest stable voice by family (each voice's output; 1.0 is 0 dBFS):"
families "$out/stable.txt" | tee "$out/families.txt"
echo "loudest stable voice:"
head -n 1 "$out/stable.txt" | awk '{
  for (i = 1; i <= NF; ++i) if ($i ~ /^(fs|note|retrigger)=/) where = where " " $i
  printf "%.6g (%+.1f dBFS)%s\n", $2, 20 * log($2) / log(10), where
}'
if "$search" confirm "$out/stable.txt" 100 > "$out/confirm.txt"; then
  echo "the engine plays the 100 loudest exactly as the model"
else
  echo "the engine plays some of the 100 loudest differently:"
  grep DIFFERS "$out/confirm.txt"
fi

stressRun() { "$stress" "$1" "$stressSeconds" > "$out/stress$1.txt" || true; }
run3 stressRun
cat "$out"/stress?.txt
