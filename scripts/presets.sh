#!/usr/bin/env bash
# Builds the factory bank and its previews from the preset sources:
#   1. presets/source/NAME.txt -> presets/NAME.vstpreset (kelmora-makepreset);
#      a .vstpreset without a source is removed;
#   2. each preset playing the phrase its source names -> docs/presets/NAME.ogg;
#   3. their spectrograms on one contact sheet -> docs/presets.png;
#   4. the bank's table in README.md, between its two "factory bank" marks.
# Builds the release build first. KELMORA_JOBS sets the parallelism of the
# build and of the renders (default: every core). Fails when the previews
# take 4 MB or more.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
jobs=${KELMORA_JOBS:-$(nproc)}
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j "$jobs" --target kelmora-render kelmora-makepreset kelmora_vst3

sources="$root/presets/source"
previews="$root/docs/presets"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$previews"

# The value of KEY in a preset source: the rest of its line.
field() { sed -n "s/^$2[[:space:]]\{1,\}\(.*[^[:space:]]\)[[:space:]]*\$/\1/p" "$1"; }

# 1. The .vstpreset files.
for vstpreset in "$root"/presets/*.vstpreset; do
  [ -e "$vstpreset" ] || continue
  name=$(basename "$vstpreset" .vstpreset)
  [ -e "$sources/$name.txt" ] || rm "$vstpreset"
done
for source in "$sources"/*.txt; do
  "$build/tools/kelmora-makepreset" "$source" "$root/presets/$(basename "$source" .txt).vstpreset"
done

# 2. The previews: the phrase, rendered until silent within the preset's tail,
# as Ogg Vorbis at a low quality (about 64 kbit/s in stereo); -R makes sox
# repeatable, so that an unchanged preset gives the same file.
render() {
  local source=$1 name
  name=$(basename "$source" .txt)
  "$build/tools/kelmora-render" -q --plugin "$build/Kelmora.vst3" \
    --preset "$root/presets/$name.vstpreset" \
    --phrase "$(field "$source" phrase)" --tail "$(field "$source" tail)" -o "$scratch/$name.wav"
  sox -R -V1 "$scratch/$name.wav" -C 0 "$previews/$name.ogg"
  sox -R -V1 "$scratch/$name.wav" -n remix - \
    spectrogram -x 360 -y 129 -z 90 -r -o "$scratch/$name.png"
}
export -f render field
export build root scratch previews
rm -f "$previews"/*.ogg
printf '%s\0' "$sources"/*.txt | xargs -0 -P "$jobs" -I{} bash -c 'render "$1"' _ {}

# 3. The contact sheet, in the order of the bank.
labels=()
for source in "$sources"/*.txt; do
  name=$(basename "$source" .txt)
  labels+=(-label "$name" "$scratch/$name.png")
done
montage -background '#202020' -fill '#e0e0e0' -font Liberation-Sans -pointsize 13 "${labels[@]}" \
  -tile 6x -geometry +4+4 -colors 96 "PNG8:$root/docs/presets.png"

# 4. The README's table: category, name and the line on the sound, with the
# preview linked.
table="$scratch/table.md"
{
  echo "| Category | Preset | Sound | Phrase |"
  echo "|---|---|---|---|"
  for source in "$sources"/*.txt; do
    name=$(basename "$source" .txt)
    link=$(printf '%s' "$name" | sed 's/ /%20/g')
    echo "| ${name%% - *} | [${name#* - }](docs/presets/$link.ogg)" \
      "| $(field "$source" sound) | $(field "$source" phrase) |"
  done
} > "$table"
awk -v table="$table" '
  /<!-- factory bank: begin -->/ {
    print
    while ((getline line < table) > 0) print line
    skip = 1
    next
  }
  /<!-- factory bank: end -->/ { skip = 0 }
  !skip { print }
' "$root/README.md" > "$scratch/README.md"
cp "$scratch/README.md" "$root/README.md"

size=$(du -sk "$previews" | cut -f1)
echo "Presets:  $(ls "$root"/presets/*.vstpreset | wc -l) in $root/presets"
echo "Previews: $previews (${size} kB)"
echo "Sheet:    $root/docs/presets.png"
if [ "$size" -ge 4096 ]; then
  echo "The previews take ${size} kB, more than 4 MB: shorten the phrases or tails" >&2
  exit 1
fi
