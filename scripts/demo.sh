#!/usr/bin/env bash
# Builds everything in release mode and renders the demo.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$root/build/release" -j "$(nproc)"
echo "Built:"
find "$root/build/release" -maxdepth 2 -name '*.vst3' -print
