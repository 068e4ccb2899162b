#!/usr/bin/env bash
# Builds kelmora-render in release mode and draws the editor at the default
# state, with the default colours, into docs/editor.png (or FILE).
# Usage: scripts/editor-picture.sh [FILE] [kelmora-render options, e.g. --set gain=0.5]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/docs/editor.png}
shift || true

"$root/scripts/setup.sh"
mkdir -p "$(dirname "$out")"

jobs=${KELMORA_JOBS:-$(nproc)}
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$root/build/release" -j "$jobs" --target kelmora-render

# An empty configuration folder: no style file, so the default palette.
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
XDG_CONFIG_HOME="$config" "$root/build/release/tools/kelmora-render" \
  --plugin "$root/build/release/Kelmora.vst3" --editor-png "$out" "$@" \
  2> >(grep -v "is not regular file" >&2)

echo "Editor: $out"
