#!/bin/sh
# check-import-doctor.sh <win32 build folder> <work folder> <sounds folder>
# import.exe as an author runs it, under Wine: a long recording of eight steps replaces the
# walking banks of grass in a working install (the demo's host, the module, the rendering
# bass.dll and a copy of the pack), and doctor.exe then has nothing to say about them and
# still finds an install that works.
set -eu
build=$(cd "$1" && pwd)
mkdir -p "$2"
work=$(cd "$2" && pwd)
sounds=$(cd "$3" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
wine_run() {
  WINEPREFIX=$TESSALINE_WINEPREFIX WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= \
    wine "$@"
}

game=$work/game
rm -rf "$game"
mkdir -p "$game/data"
cp "$build/bin/demo_host.exe" "$build/bin/Tessaline.dll" "$build/bin/render/bass.dll" "$game/"
cp "$here/../demo/surfaud.dat" "$game/data/"
cp -R "$sounds" "$game/sounds"
python3 "$here/make_recording.py" "$work/steps.wav"

status=0
wine_run "$build/bin/import.exe" --sounds "Z:$game/sounds" --ground grass --gait walk --replace \
  "Z:$work/steps.wav" >"$work/import.txt" 2>&1 || status=$?
tr -d '\r' <"$work/import.txt"
[ "$status" -eq 0 ] || { echo "check: import exited $status"; exit 1; }
grep -q "wrote 8 takes" "$work/import.txt" || { echo "check: not 8 takes"; exit 1; }
for foot in l r; do
  for n in 01 02 03 04; do
    [ -f "$game/sounds/grass/walk_${foot}_$n.wav" ] || { echo "check: no walk_${foot}_$n.wav"; exit 1; }
  done
  [ ! -e "$game/sounds/grass/walk_${foot}_05.wav" ] || { echo "check: an old take stayed"; exit 1; }
done
[ "$(ls "$game"/sounds/_replaced/*/grass/walk_* | wc -l)" -eq 16 ] || {
  echo "check: the 16 old takes are not in _replaced"
  exit 1
}

status=0
wine_run "$build/bin/doctor.exe" --module-dir "Z:$game" --host-dir "Z:$game" \
  </dev/null >"$work/doctor.txt" 2>&1 || status=$?
tr -d '\r' <"$work/doctor.txt" >"$work/doctor-lf.txt"
[ "$status" -eq 0 ] || { cat "$work/doctor-lf.txt"; echo "check: the doctor exited $status"; exit 1; }
# The doctor gives a ground with nothing to say one line, "nothing to warn of", and nothing
# under it: grass's line must be that.
python3 - "$work/doctor-lf.txt" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
block = re.search(r"^  grass: .*\n(?:    .*\n)*", text, re.M)
if block is None or not block.group(0).rstrip("\n").endswith("nothing to warn of") or \
        block.group(0).count("\n") != 1:
    print("check: the doctor has something to say of grass:\n" + (block.group(0) if block else text))
    sys.exit(1)
PY
grep "^  grass: " "$work/doctor-lf.txt"
echo "check: import wrote grass walk_l and walk_r, and the doctor has nothing to warn of there"
