#!/bin/sh
# make-package.sh <release build> <dist> [sounds folder]: builds <dist>/Tessaline-<version>.zip
# from a release build: the module, its commented settings file, the sound folder tree with
# the default pack (the sounds folder's category folders, when given), the doctor, import and the
# player's instructions. The zip unpacks straight into the folder the module is loaded from.
set -eu
build=$1
dist=$2
pack=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
if [ -n "$pack" ] && [ ! -d "$pack" ]; then
  echo "make-package: no sound pack folder $pack" >&2
  exit 1
fi

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
if [ -z "$version" ]; then
  echo "make-package: no project version in $build/CMakeCache.txt" >&2
  exit 1
fi
for file in bin/Tessaline.dll bin/doctor.exe bin/import.exe package/Tessaline.ini \
  package/sound-folders.txt; do
  if [ ! -f "$build/$file" ]; then
    echo "make-package: $build/$file is missing" >&2
    exit 1
  fi
done

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT INT TERM

# Players open these in Notepad.
crlf() { sed 's/\r*$/\r/' "$1" >"$2"; }

cp "$build/bin/Tessaline.dll" "$build/bin/doctor.exe" "$build/bin/import.exe" "$stage/"
# The build writes the settings file and the folder list from the module's catalog.
crlf "$build/package/Tessaline.ini" "$stage/Tessaline.ini"
{
  printf 'Tessaline %s\n\n' "$version"
  # The player section of the README, so the two never drift apart, as plain text.
  sed -n '/^## For players$/,/^## /{/^## /d;p;}' "$here/../../README.md" |
    sed '1{/^$/d;}' | python3 "$here/plain_text.py"
} >"$stage/readme.tmp"
crlf "$stage/readme.tmp" "$stage/Tessaline-README.txt"
rm "$stage/readme.tmp"
mkdir "$stage/sounds"
crlf "$here/SOUNDS.txt" "$stage/sounds/README.txt"
# One folder per ground, and "damage".
while read -r folder; do
  [ -n "$folder" ] || continue
  mkdir "$stage/sounds/$folder"
  if [ -n "$pack" ] && [ -d "$pack/$folder" ]; then
    find "$pack/$folder" -maxdepth 1 -type f -iname '*.wav' -exec cp {} "$stage/sounds/$folder/" \;
  fi
done <"$build/package/sound-folders.txt"
if [ -n "$pack" ] && [ -z "$(find "$stage/sounds" -type f -iname '*.wav' | head -n 1)" ]; then
  echo "make-package: $pack holds no sound files" >&2
  exit 1
fi

"$here/stage-preview.sh" "$build" "$stage"

# The same sources give the same zip: fixed times, fixed order, no extra attributes.
stamp=$(git -C "$here" log -1 --format=%ct 2>/dev/null || date +%s)
find "$stage" -exec touch -h -d "@$stamp" {} +

mkdir -p "$dist"
zip_path=$(cd "$dist" && pwd)/Tessaline-$version.zip
rm -f "$zip_path"
(cd "$stage" && find . -mindepth 1 | sed 's|^\./||' | LC_ALL=C sort | zip -q -X -@ "$zip_path")
echo "make-package: $zip_path"
