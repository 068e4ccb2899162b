#!/usr/bin/env bash
# Builds everything in release mode, renders the built-in demo phrase through
# the built Kelmora.vst3 to demo.wav and draws its spectrogram as demo.png.
# Usage: scripts/demo.sh [OUTPUT-FOLDER]   (default: the repository root)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root}

"$root/scripts/setup.sh"
mkdir -p "$out"
out=$(cd "$out" && pwd)

jobs=${KELMORA_JOBS:-$(nproc)}
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DKELMORA_BUILD_TESTS=OFF -DKELMORA_BUILD_BENCHMARKS=OFF
cmake --build "$root/build/release" -j "$jobs" --target kelmora-render

"$root/build/release/tools/kelmora-render" --plugin "$root/build/release/Kelmora.vst3" \
  --demo -o "$out/demo.wav"
sox -V1 "$out/demo.wav" -n spectrogram -x 1200 -y 513 -t "Kelmora demo" -o "$out/demo.png"

echo "Audio:       $out/demo.wav"
echo "Spectrogram: $out/demo.png"
