#!/bin/sh
# run-demo.sh <win32 build folder> <out folder> [full|short]
# Lays out a game folder as a player's install looks (the demo's host program with
# data\surfaud.dat, Tessaline.dll, Tessaline.ini, a freshly generated sounds\ tree and the
# rendering bass.dll), plays the scene in it under Wine, and leaves demo.wav, demo.html and
# demo.csv in the out folder.
set -eu
if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  echo "usage: run-demo.sh <win32 build folder> <out folder> [full|short]" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
scene=${3:-full}

for file in bin/demo_host.exe bin/Tessaline.dll bin/render/bass.dll bin/soundgen.exe; do
  if [ ! -f "$build/$file" ]; then
    echo "demo: $build/$file is missing; build the win32 preset first" >&2
    exit 1
  fi
done

game="$build/demo/game-$scene"
rm -rf "$game"
mkdir -p "$game/data"
cp "$build/bin/demo_host.exe" "$build/bin/Tessaline.dll" "$build/bin/render/bass.dll" "$game/"
cp "$root/tools/demo/Tessaline.ini" "$game/"
cp "$root/tools/soundgen/surfaud.dat" "$game/data/"
rm -f "$out/demo.wav" "$out/demo.html" "$out/demo.csv"

export WINEPREFIX="${TESSALINE_WINEPREFIX:-$build/wineprefix}" WINEARCH=win32 WINEDEBUG=-all \
  WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/.tessaline-prefix-ready" ]; then
  echo "demo: preparing the Wine prefix (once)"
  sh "$root/cmake/wine-server.sh" prepare
fi

# Output goes through files: a wineserver that a run starts keeps the streams it was given
# open for a while after the last program ends. Wine's console lines end with CR LF.
run() {  # log, program and arguments
  log=$1
  shift
  status=0
  wine "$@" </dev/null >"$log" 2>&1 || status=$?
  tr -d '\r' <"$log"
  return $status
}
run "$game/soundgen.log" "$build/bin/soundgen.exe" "$(winepath -w "$game/sounds")"
echo "demo: playing the $scene scene in real time under Wine..."
run "$game/demo_host.log" "$game/demo_host.exe" --out "$(winepath -w "$out")" --scene "$scene"
for file in demo.wav demo.html demo.csv; do
  if [ ! -s "$out/$file" ]; then
    echo "demo: $out/$file was not written" >&2
    exit 1
  fi
done
echo "  files:"
echo "    $out/demo.wav   the recording"
echo "    $out/demo.html  the timeline: open it in a browser, hover a mark for its details"
echo "    $out/demo.csv   the timeline as a table"
echo "    $game  the install the scene ran in, with its sounds"
