#!/usr/bin/env bash
# Builds in debug mode with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs the whole test suite; then builds the thread tests with ThreadSanitizer
# and runs them. Exits non-zero on any failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
jobs=$(nproc)

cmake -S "$root" -B "$root/build/debug" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DKELMORA_SANITIZE=address -DKELMORA_BUILD_BENCHMARKS=OFF
cmake --build "$root/build/debug" -j "$jobs"
(cd "$root/build/debug" && ctest --output-on-failure -j "$jobs" -LE threads)

cmake -S "$root" -B "$root/build/tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DKELMORA_SANITIZE=thread -DKELMORA_BUILD_BENCHMARKS=OFF
cmake --build "$root/build/tsan" -j "$jobs" --target kelmora_thread_tests
(cd "$root/build/tsan" && ctest --output-on-failure -j "$jobs" -L threads)

# Fuzzing smoke run: every libFuzzer harness for 20 s.
"$root/scripts/fuzz.sh" 20
