#!/bin/sh
# check-import-safety.sh <win32 build folder> <work folder>
# import.exe under Wine where an author's folders are at stake: an install path and an input
# name outside the code page, a sounds folder that is a ground, a full disk (a small tmpfs,
# when this runs as root), and Ctrl-C (SIGINT, which Wine hands to the console handler)
# during a --replace. Each case checks the sounds folder file by file afterwards.
set -eu
build=$(cd "$1" && pwd)
mkdir -p "$2"
work=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
wine_env() {
  env WINEPREFIX=$TESSALINE_WINEPREFIX WINEARCH=win32 WINEDEBUG=-all \
    WINEDLLOVERRIDES=mscoree,mshtml= "$@"
}
fail() {
  echo "check: $*"
  exit 1
}
# Every file under a folder with its checksum, sorted.
sums() {
  (cd "$1" && find . -type f -exec sha256sum {} + | sort -k2)
}
# A sounds folder of old takes: five walking takes of grass and a landing.
old_sounds() {
  rm -rf "$1"
  mkdir -p "$1/grass" "$1/concrete"
  for name in walk_l_01 walk_l_02 walk_l_03 walk_r_01 walk_r_02 land_01; do
    echo "old take $name" >"$1/grass/$name.wav"
  done
  echo "old concrete" >"$1/concrete/run_l_01.wav"
}

python3 "$here/make_recording.py" "$work/steps.wav"
wine_env wine "$build/bin/import_fixture.exe" "Z:$work/tone.ogg"

# 1. Any path: the program in "Spiel Ordner ü" finds the sounds beside it, and reads and
#    names an input "草地 走る.ogg".
install="$work/Spiel Ordner ü"
rm -rf "$install"
mkdir -p "$install"
old_sounds "$install/sounds"
cp "$build/bin/import.exe" "$install/"
input="$work/草地 走る.ogg"
cp "$work/tone.ogg" "$input"
status=0
wine_env wine "$install/import.exe" --ground grass --pattern land "Z:$input" \
  >"$work/unicode.txt" 2>&1 || status=$?
tr -d '\r' <"$work/unicode.txt"
[ "$status" -eq 0 ] || fail "import in \"$install\" exited $status"
grep -q "草地 走る.ogg: Ogg Vorbis" "$work/unicode.txt" || fail "the input's name is not printed whole"
grep -q "Spiel Ordner ü.sounds.grass.land_02.wav" "$work/unicode.txt" || fail "no land_02.wav named"
[ -f "$install/sounds/grass/land_02.wav" ] || fail "no land_02.wav written"
echo "check: a path outside the code page works"

# 2. A ground folder given as the sounds folder is refused, and nothing changes.
before=$(sums "$install/sounds")
status=0
wine_env wine "$install/import.exe" --sounds "Z:$install/sounds/grass" --ground grass \
  --pattern land "Z:$work/steps.wav" >"$work/wrong.txt" 2>&1 || status=$?
tr -d '\r' <"$work/wrong.txt" | head -n 3
[ "$status" -eq 2 ] || fail "the ground folder as --sounds exited $status"
grep -q "not a sounds folder" "$work/wrong.txt" || fail "no hint for the ground folder"
[ "$(sums "$install/sounds")" = "$before" ] || fail "the wrong folder changed the sounds"
echo "check: a ground folder as --sounds is refused"

# 3. A full disk: nothing new is left, nothing old is gone, the system's words are printed.
disk="$work/disk"
mkdir -p "$disk"
umount "$disk" 2>/dev/null || true
if [ "$(id -u)" -eq 0 ] && mount -t tmpfs -o size=256k tmpfs "$disk" 2>/dev/null; then
  old_sounds "$disk/sounds"
  before=$(sums "$disk/sounds")
  for replace in "" --replace; do
    status=0
    wine_env wine "$build/bin/import.exe" --sounds "Z:$disk/sounds" --ground grass --gait walk \
      $replace "Z:$work/steps.wav" "Z:$work/steps.wav" "Z:$work/steps.wav" "Z:$work/steps.wav" \
      >"$work/full.txt" 2>&1 || status=$?
    tr -d '\r' <"$work/full.txt" | grep "import:" || true
    after=$(sums "$disk/sounds")
    ls -la "$disk/sounds/grass" | tail -n +2 >"$work/full-ls.txt"
    [ "$status" -eq 3 ] || { umount "$disk"; fail "a full disk ($replace) exited $status"; }
    grep -q "could not write .*: \(No space left on device\|Disk full\|There is not enough space on the disk\)" "$work/full.txt" ||
      { umount "$disk"; fail "no cause for the full disk"; }
    [ "$after" = "$before" ] || { cat "$work/full-ls.txt"; umount "$disk"; fail "the full disk left changes"; }
  done
  umount "$disk"
  echo "check: a full disk leaves the folder as it was"
else
  echo "check: a full disk not tried (needs root to mount a tmpfs)"
fi

# 4. Started without arguments in a window of its own (a double-click): its usage, then it
#    waits for Enter.
if command -v script >/dev/null; then
  # Enter once a second from the third on: one typed before the window is up is lost. The
  # console draws spaces as cursor moves.
  (sleep 3; for i in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do
    printf '\r\n'
    sleep 1
  done) | wine_env timeout 60 script -qec "wine '$build/bin/import.exe'" "$work/click.txt" \
    >/dev/null 2>&1 || true
  sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' "$work/click.txt" | tr -d ' \r' >"$work/click-text.txt"
  grep -a -q "usage:import" "$work/click-text.txt" || fail "no usage when started without arguments"
  grep -a -q "PressEntertoclosethiswindow" "$work/click-text.txt" || fail "no wait for Enter"
  grep -a -q 'COMMAND_EXIT_CODE="2"' "$work/click-text.txt" || fail "it did not end after Enter"
  echo "check: started without arguments, it shows its usage and waits for Enter"
fi

# 5. Ctrl-C during a --replace of many takes, at times across it: the run ends interrupted
#    with the bank as it was, or done with the new bank whole. Wine hands SIGINT to the
#    console handler only when the program has a console: script gives it a terminal.
inputs=""
for i in 1 2 3 4 5 6 7 8 9 10 11 12; do inputs="$inputs Z:$work/steps.wav"; done
if ! command -v script >/dev/null; then
  echo "check: Ctrl-C not tried (no script command for a terminal)"
else
interrupted=0
midway=0
finished=0
# Once the first input is read (the handler is in place by then), three times once the
# first take is being written, and after the end.
for when in read part part part 8; do
  old_sounds "$work/int/sounds"
  rm -f "$work/int.txt"
  before=$(sums "$work/int/sounds")
  wine_env script -qec "wine '$build/bin/import.exe' --sounds 'Z:$work/int/sounds' --ground grass \
    --gait walk --replace $inputs >'$work/int.txt' 2>&1" /dev/null >/dev/null 2>&1 &
  runner=$!
  if [ "$when" = part ] || [ "$when" = read ]; then
    tries=0
    while [ $tries -lt 4000 ]; do
      if [ "$when" = part ]; then
        ls -a "$work/int/sounds/grass" | grep -q '\.part$' && break
      else
        grep -q "steps.wav: WAV" "$work/int.txt" 2>/dev/null && break
      fi
      sleep 0.005
      tries=$((tries + 1))
    done
  else
    sleep "$when"
  fi
  # The program itself, by the folder only this run names.
  pid=$(ps -eo pid=,args= | grep "[i]mport.exe --sounds Z:$work/int/sounds" |
    grep -v "script\|sh -c" | awk '{ print $1 }' | head -n 1)
  [ -n "$pid" ] && kill -INT "$pid" 2>/dev/null || true
  status=0
  wait "$runner" || status=$?
  after=$(sums "$work/int/sounds")
  if [ "$status" -eq 0 ]; then
    finished=$((finished + 1))
    [ "$(ls "$work/int/sounds/grass" | grep -c '^walk_')" -eq 96 ] || fail "a finished run is not whole"
    [ "$(ls "$work/int/sounds/_replaced/"*/grass | wc -l)" -eq 5 ] || fail "the old takes are not kept"
  else
    [ "$status" -eq 4 ] || { tr -d '\r' <"$work/int.txt" | tail -n 5; fail "SIGINT at $when: exit $status"; }
    interrupted=$((interrupted + 1))
    grep -q "is as it was" "$work/int.txt" && midway=$((midway + 1))
    [ "$after" = "$before" ] || { tr -d '\r' <"$work/int.txt" | tail -n 5; fail "SIGINT at $when left changes"; }
  fi
done
echo "check: Ctrl-C across a --replace: $interrupted runs stopped with the bank as it was" \
  "($midway after writing had begun, the rest while reading), $finished finished whole"
[ "$interrupted" -gt 0 ] || fail "no run was interrupted"
fi

# 6. Killed outright during a --replace (TerminateProcess, as the task manager ends a program,
#    and SIGKILL of the process, as at a power loss): no handler runs, so the run leaves its
#    journal; import --recover then puts the bank back as it was, file by file (or keeps a run
#    that had named its last take), at once: the dead run's lock does not hold it up.
#    terminate_when waits beside the run and ends it the moment its files show the step:
#    10 takes written, or 20 of the new takes named.
cp "$build/bin/import.exe" "$work/import-killed.exe"
winkill="Z:$work/kill/sounds/grass"
cutoff=0
for how in terminate:part terminate:named kill:part; do
  old_sounds "$work/kill/sounds"
  before=$(sums "$work/kill/sounds")
  killer=""
  if [ "${how%%:*}" = terminate ]; then
    case "$how" in
      *:part) pattern="$winkill\\.tessaline-import-*.part" count=10 ;;
      *:named) pattern="$winkill\\walk_*.wav" count=20 ;;
    esac
    wine_env wine "$build/bin/terminate_when.exe" "$pattern" "$count" import-killed.exe \
      >"$work/terminate.txt" 2>&1 &
    killer=$!
  fi
  wine_env wine "$work/import-killed.exe" --sounds "Z:$work/kill/sounds" --ground grass \
    --gait walk --replace $inputs >"$work/kill.txt" 2>&1 &
  runner=$!
  if [ -z "$killer" ]; then
    tries=0
    while [ $tries -lt 4000 ]; do
      ls -a "$work/kill/sounds/grass" | grep -q '\.part$' && break
      sleep 0.005
      tries=$((tries + 1))
    done
    pid=$(ps -eo pid=,args= | grep "[i]mport-killed.exe --sounds Z:$work/kill/sounds" |
      grep -v "sh -c" | awk '{ print $1 }' | head -n 1)
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
  fi
  wait "$runner" || true
  [ -z "$killer" ] || { wait "$killer" || true; tr -d '\r' <"$work/terminate.txt"; }
  left=$(ls -a "$work/kill/sounds/grass" | grep -c '\.part$' || true)
  named=$(ls "$work/kill/sounds/grass" | grep -c '^walk_' || true)
  journal=no
  [ -f "$work/kill/sounds/grass/.tessaline-import.journal" ] && journal=yes
  [ -f "$work/kill/sounds/grass/.tessaline-import.lock" ] && journal="$journal, a lock file"
  status=0
  wine_env wine "$build/bin/import.exe" --sounds "Z:$work/kill/sounds" --recover \
    >"$work/recover.txt" 2>&1 || status=$?
  tr -d '\r' <"$work/recover.txt"
  [ "$status" -eq 0 ] || fail "--recover after $how exited $status"
  grep -q "another import" "$work/recover.txt" && fail "the killed run's lock held --recover up"
  after=$(sums "$work/kill/sounds")
  leftover=$(ls -a "$work/kill/sounds/grass" | grep -c '^\.tessaline' || true)
  [ "$leftover" -eq 0 ] || fail "after $how and --recover: $(ls -a "$work/kill/sounds/grass")"
  grep -q "an import into .* was cut off" "$work/recover.txt" && cutoff=$((cutoff + 1))
  if [ "$after" != "$before" ]; then
    # Only a run that had named every take stays, whole.
    [ "$(ls "$work/kill/sounds/grass" | grep -c '^walk_')" -eq 96 ] || fail "$how left a half bank"
    [ "$(ls "$work/kill/sounds/_replaced/"*/grass | wc -l)" -eq 5 ] || fail "$how lost old takes"
    echo "check: ended by $how (left $named walk takes, $left parts, journal $journal): the run" \
      "was whole and stays"
  else
    echo "check: ended by $how (left $named walk takes, $left parts, journal $journal):" \
      "--recover put the bank back as it was"
  fi
done
[ "$cutoff" -ge 2 ] || fail "only $cutoff of 3 ends landed within a run"
echo "check: a killed import.exe is put back by --recover ($cutoff of 3 cut off mid-way)"
