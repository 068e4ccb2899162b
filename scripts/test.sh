#!/usr/bin/env bash
# Checks the format, then runs the whole test suite on the builds that
# matter, in this order:
#   1. debug with AddressSanitizer and UndefinedBehaviorSanitizer;
#   2. release, the build scripts/demo.sh makes and users install;
#   3. the thread tests under ThreadSanitizer;
#   4. the Windows module, cross-built with mingw-w64, and the tests that are
#      not tied to X11 or cairo, run under Wine.
# With CI=true, warnings in our own code are errors. KELMORA_JOBS sets the
# parallelism (default: every core). Exits non-zero on any failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
jobs=${KELMORA_JOBS:-$(nproc)}
werror=OFF
if [ "${CI:-}" = true ]; then werror=ON; fi

# 0. The format: every C++ file as .clang-format has it.
"$root/scripts/format.sh" --check

# Steinberg's validator, in normal and in extensive mode, on the Linux bundle
# after the release build and on the Windows bundle under Wine after the
# Windows build, where the prebuilt SDK tools are: KELMORA_VST3_TOOLS, or
# shared/tools/vst3 beside the checkout (for a worktree, beside its
# repository). Without them the steps say they skipped.
tools=${KELMORA_VST3_TOOLS:-}
if [ -z "$tools" ]; then
  common=$(git -C "$root" rev-parse --path-format=absolute --git-common-dir 2>/dev/null || true)
  for candidate in "$root/../shared/tools/vst3" "${common:+$(dirname "$common")/../shared/tools/vst3}"; do
    if [ -n "$candidate" ] && [ -d "$candidate" ]; then tools=$candidate; break; fi
  done
fi

# validate LABEL LOG-PREFIX BUNDLE COMMAND...: runs COMMAND on BUNDLE in both
# modes, each passing only with no failed test.
validate() {
  local label=$1 prefix=$2 bundle=$3 mode flag log
  shift 3
  for mode in normal extensive; do
    log="$prefix-$mode.log"
    flag=""; [ "$mode" = extensive ] && flag=-e
    if ! "$@" $flag "$bundle" >"$log" 2>&1 || ! grep -q " 0 tests failed" "$log"; then
      cat "$log"
      echo "Steinberg's validator ($mode) failed on the $label bundle" >&2
      exit 1
    fi
    echo "Steinberg's validator ($mode), $label bundle: $(grep "tests passed" "$log")"
  done
}

# 1. Sanitizer debug build, every test but the thread tests and those that
# need a release build's speed (the factory bank's renders).
cmake -S "$root" -B "$root/build/debug" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DKELMORA_SANITIZE=address -DKELMORA_BUILD_BENCHMARKS=OFF -DKELMORA_WERROR="$werror"
cmake --build "$root/build/debug" -j "$jobs"
(cd "$root/build/debug" && ctest --output-on-failure -j "$jobs" -LE "threads|release-only")

# 2. Release build as the demo makes it (benchmarks included), every test.
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DKELMORA_WERROR="$werror"
cmake --build "$root/build/release" -j "$jobs"
(cd "$root/build/release" && ctest --output-on-failure -j "$jobs")
if [ -n "$tools" ] && [ -x "$tools/validator" ]; then
  validate Linux "$root/build/release/validator" "$root/build/release/Kelmora.vst3" "$tools/validator"
else
  echo "Steinberg's validator on the Linux bundle: skipped (no shared/tools/vst3 found; KELMORA_VST3_TOOLS names the folder)"
fi

# 3. ThreadSanitizer build of the thread tests.
cmake -S "$root" -B "$root/build/tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DKELMORA_SANITIZE=thread -DKELMORA_BUILD_BENCHMARKS=OFF -DKELMORA_WERROR="$werror"
cmake --build "$root/build/tsan" -j "$jobs" --target kelmora_thread_tests
(cd "$root/build/tsan" && ctest --output-on-failure -j "$jobs" -L threads)

# 4. Windows: cross-built, and tested under Wine in a Wine prefix made afresh
#    inside the build folder (cmake/wine-run.sh creates it on first use). Its
#    bundle's render is compared with the release build's.
windows="$root/build/windows"
if [ -d "$windows/wineprefix" ]; then
  WINEPREFIX="$windows/wineprefix" /usr/lib/wine/wineserver -k 2>/dev/null || true
fi
rm -rf "$windows/wineprefix" "$windows/wineprefix.log"
cmake -S "$root" -B "$windows" -G Ninja --toolchain "$root/cmake/toolchain-mingw64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DKELMORA_WERROR="$werror" -DKELMORA_LINUX_BUILD="$root/build/release" \
  -DKELMORA_BUILD_EDITOR=ON
# The new prefix is made before the build (it takes seconds), so that the
# test listings run while linking keep to their time limit.
"$windows/wine-run" cmd /c exit
cmake --build "$windows" -j "$jobs"
(cd "$windows" && ctest --output-on-failure -j "$jobs" --timeout 600)

if [ -n "$tools" ] && [ -f "$tools/validator.exe" ]; then
  validate Windows "$windows/validator" "$windows/Kelmora.vst3" \
    env KELMORA_WINE_TIMEOUT=600 "$windows/wine-run" "$tools/validator.exe"
else
  echo "Steinberg's validator on the Windows bundle: skipped (no shared/tools/vst3 found; KELMORA_VST3_TOOLS names the folder)"
fi
WINEPREFIX="$windows/wineprefix" /usr/lib/wine/wineserver -k 2>/dev/null || true

# Fuzzing smoke run: every libFuzzer harness on the same inputs each time
# (a fixed seed and number of inputs), about 20 s on two cores, 30 s at most.
"$root/scripts/fuzz.sh" 30 --smoke
