#!/bin/sh
# run-demo.sh <win32 build folder> <out folder> <sounds folder> [full|short|GROUND|GROUND/SLOT]
#   [ini file]
# Lays out a game folder as a player's install looks (the demo's host program with
# data\surfaud.dat, Tessaline.dll, Tessaline.ini, a copy of the sounds folder and the
# rendering bass.dll), plays the scene in it under Wine, and leaves demo.wav, demo.html and
# demo.csv in the out folder. A ground's name (grass, water, ...) plays that ground's
# audition instead, and GROUND/SLOT (grass/walk_l) every take of that bank once, in order.
# The ini file replaces the demo's own Tessaline.ini.
set -eu
if [ $# -lt 3 ] || [ $# -gt 5 ]; then
  echo "usage: run-demo.sh <win32 build folder> <out folder> <sounds folder>" \
    "[full|short|GROUND|GROUND/SLOT] [ini file]" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
if [ ! -d "$3" ]; then
  echo "demo: no sounds folder $3" >&2
  exit 1
fi
sounds=$(cd "$3" && pwd)
scene=${4:-full}
ini=${5:-$root/tools/demo/Tessaline.ini}
# The program itself knows the grounds, and refuses any other name with their list.
case $scene in
  full | short) what="the $scene scene"; set -- --scene "$scene" ;;
  */*) what="every take of $scene"; set -- --ground "${scene%/*}" --bank "${scene#*/}" ;;
  *) what="the audition of $scene"; set -- --ground "$scene" ;;
esac
if [ ! -f "$ini" ]; then
  echo "demo: no settings file $ini" >&2
  exit 1
fi

for file in bin/demo_host.exe bin/Tessaline.dll bin/render/bass.dll; do
  if [ ! -f "$build/$file" ]; then
    echo "demo: $build/$file is missing; build the win32 preset first" >&2
    exit 1
  fi
done

# One install per out folder, so that runs into different folders never share one.
game="$build/demo/game-$(basename "$out")"
rm -rf "$game"
mkdir -p "$game/data"
cp "$build/bin/demo_host.exe" "$build/bin/Tessaline.dll" "$build/bin/render/bass.dll" "$game/"
cp "$ini" "$game/Tessaline.ini"
cp "$root/tools/demo/surfaud.dat" "$game/data/"
# A copy, so the scene's install is what it was whatever happens to the pack later.
cp -R "$sounds" "$game/sounds"
rm -f "$out/demo.wav" "$out/demo.html" "$out/demo.csv"

export WINEPREFIX="${TESSALINE_WINEPREFIX:-$build/wineprefix}" WINEARCH=win32 WINEDEBUG=-all \
  WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/.tessaline-prefix-ready" ]; then
  echo "demo: preparing the Wine prefix (once)"
  sh "$root/cmake/wine-server.sh" prepare
fi

# Output goes through files: a wineserver that a run starts keeps the streams it was given
# open for a while after the last program ends. Wine's console lines end with CR LF.
log="$game/demo_host.log"
echo "demo: playing $what in real time under Wine, with the sounds of $sounds..."
status=0
wine "$game/demo_host.exe" --out "$(winepath -w "$out")" "$@" </dev/null \
  >"$log" 2>&1 || status=$?
tr -d '\r' <"$log"
[ "$status" -eq 0 ] || exit "$status"
for file in demo.wav demo.html demo.csv; do
  if [ ! -s "$out/$file" ]; then
    echo "demo: $out/$file was not written" >&2
    exit 1
  fi
done
echo "  the install the scene ran in, with its sounds: $game"
