#!/bin/sh
# stage-preview.sh <release build folder> <staging folder>: adds the pack preview to the
# package's staging folder, in a preview\ folder of its own: the demo's host program as
# preview.exe, the rendering bass.dll beside it (so it neither touches nor picks up the
# player's real one), the scene's data\surfaud.dat and its instructions.
set -eu
build=$1
stage=$2
here=$(cd "$(dirname "$0")" && pwd)
for file in bin/demo_host.exe bin/render/bass.dll; do
  if [ ! -f "$build/$file" ]; then
    echo "stage-preview: $build/$file is missing" >&2
    exit 1
  fi
done
mkdir -p "$stage/preview/data"
cp "$build/bin/demo_host.exe" "$stage/preview/preview.exe"
cp "$build/bin/render/bass.dll" "$stage/preview/bass.dll"
cp "$here/../demo/surfaud.dat" "$stage/preview/data/surfaud.dat"
# Players open it in Notepad.
sed 's/\r*$/\r/' "$here/../demo/PREVIEW.txt" >"$stage/preview/README.txt"
