#!/usr/bin/env bash
# Draws the editor at the default state, with the default colours: on Linux
# with cairo, by kelmora-render in release mode, into docs/editor.png (or
# FILE), and on Windows with Direct2D, by the Windows build's picture test
# under Wine, into docs/editor-windows.png (or FILE's name with -windows).
# Usage: scripts/editor-picture.sh [FILE] [kelmora-render options, e.g. --set gain=0.5]
# The options shape the Linux picture only; the Windows one is always the
# default state.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/docs/editor.png}
shift || true
windowsOut="${out%.png}-windows.png"

"$root/scripts/setup.sh"
mkdir -p "$(dirname "$out")"
jobs=${KELMORA_JOBS:-$(nproc)}

# Linux: an empty configuration folder, so no style file and the default
# palette.
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$root/build/release" -j "$jobs" --target kelmora-render
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
XDG_CONFIG_HOME="$config" "$root/build/release/tools/kelmora-render" \
  --plugin "$root/build/release/Kelmora.vst3" --editor-png "$out" "$@" \
  2> >(grep -v "is not regular file" >&2)

# Windows: the picture test draws the editor (its style folder is empty) and
# saves editor-direct2d.png next to itself, on the display the test run
# starts; it also compares it with the Linux picture, which it reports on
# without stopping the script.
windows="$root/build/windows"
cmake -S "$root" -B "$windows" -G Ninja --toolchain "$root/cmake/toolchain-mingw64.cmake" \
  -DCMAKE_BUILD_TYPE=Release
cmake --build "$windows" -j "$jobs" --target kelmora_editor_tests
rm -f "$windows/tests/editor/editor-direct2d.png"
(cd "$windows" && ctest -R '^EditorPicture\.' --output-on-failure >"$windows/editor-picture.log" 2>&1) ||
  echo "The Direct2D picture differs from the cairo one: see $windows/editor-picture.log" >&2
cp "$windows/tests/editor/editor-direct2d.png" "$windowsOut"

echo "Editor: $out (Linux), $windowsOut (Windows)"
