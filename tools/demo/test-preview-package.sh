#!/bin/sh
# test-preview-package.sh <release build folder> <sounds folder> <scratch folder>
# The preview as a player meets it: the release zip is built and unzipped into an empty game
# folder that also holds a bass.dll of the player's own (here a file that is no library at
# all, so that loading it would fail), the pack is copied into its sounds folder, and
# preview\preview.exe runs the short scene under Wine from there without arguments. Its
# files must appear beside it, and the recording and the page must match their timeline.
set -eu
if [ $# -ne 3 ]; then
  echo "usage: test-preview-package.sh <release build folder> <sounds folder> <scratch folder>" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
sounds=$(cd "$2" && pwd)
mkdir -p "$3"
scratch=$(cd "$3" && pwd)
rm -rf "$scratch/dist" "$scratch/game" "$scratch/page-check"
sh "$here/../package/make-package.sh" "$build" "$scratch/dist" >/dev/null
zip=$(ls "$scratch"/dist/Tessaline-*.zip)
mkdir -p "$scratch/game"
(cd "$scratch/game" && unzip -q "$zip")
for file in preview/preview.exe preview/bass.dll preview/data/surfaud.dat preview/README.txt \
  Tessaline.dll Tessaline.ini; do
  if [ ! -f "$scratch/game/$file" ]; then
    echo "preview package: $file is not in the zip" >&2
    exit 1
  fi
done
echo "the player's own bass.dll, which the preview must not load" >"$scratch/game/bass.dll"
cp -R "$sounds/." "$scratch/game/sounds/"

export WINEPREFIX="${TESSALINE_WINEPREFIX:-$build/wineprefix}" WINEARCH=win32 WINEDEBUG=-all \
  WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/.tessaline-prefix-ready" ]; then
  sh "$here/../../cmake/wine-server.sh" prepare
fi
preview="$scratch/game/preview"
status=0
(cd "$scratch" && wine "$preview/preview.exe" --scene short </dev/null >"$scratch/preview.log" 2>&1) ||
  status=$?
tr -d '\r' <"$scratch/preview.log" >"$scratch/preview.txt"
cat "$scratch/preview.txt"
if [ "$status" -ne 0 ]; then
  echo "preview package: preview.exe ended with $status" >&2
  exit 1
fi
for file in preview.wav preview.html preview.csv; do
  if [ ! -s "$preview/$file" ]; then
    echo "preview package: $file was not written beside preview.exe" >&2
    exit 1
  fi
done
if ! grep -q "^Tessaline preview of the install in .*\\\\game$" "$scratch/preview.txt"; then
  echo "preview package: the preview did not take the install it stands in" >&2
  exit 1
fi
python3 "$here/check_demo.py" wav "$preview" "$scratch/game/sounds" "walker A" preview
sh "$here/check-page.sh" "$preview" "$scratch/page-check" preview
echo "preview package: ok"
