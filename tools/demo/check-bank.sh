#!/bin/sh
# check-bank.sh <win32 build folder> <out folder> <odd pack's sounds folder>
# The preview's --bank on the pack of odd exports under Wine: every take of a bank once, in
# order, one take apart, and the summary names each take not heard with why.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
fail() {
  echo "check: $*"
  exit 1
}
sh "$here/run-demo.sh" "$1" "$2" "$3" concrete/walk_l >"$2.walk.txt" 2>&1 || {
  cat "$2.walk.txt"
  fail "the walk_l bank did not play"
}
cat "$2.walk.txt"
grep -q "concrete walk_l, every take once in order: 3 takes heard of 3:" "$2.walk.txt" ||
  fail "not every walk_l take heard"
# The scene plays in real time, so a loaded machine may start a take a few ms late: the third
# take starts two turns of 1.6 s after the first, give or take 50 ms.
at() { sed -n "s/^ *walk_l_0$1\.wav at \([0-9.]*\) s$/\1/p" "$2.walk.txt"; }
first=$(at 1 "$2") third=$(at 3 "$2")
[ -n "$first" ] && [ -n "$third" ] &&
  awk -v a="$first" -v c="$third" 'BEGIN { d = c - a - 3.2; exit !(a < 0.05 && d > -0.05 && d < 0.05) }' ||
  fail "the takes are not one after another"
# The timeline agrees: three sounds, in the order of their files.
[ "$(tail -n +2 "$2/demo.csv" | cut -d, -f7 | tr '\n' ' ')" = \
  "concrete/walk_l_01.wav concrete/walk_l_02.wav concrete/walk_l_03.wav " ] ||
  fail "the recording does not hold the three takes in order"
sh "$here/run-demo.sh" "$1" "$2" "$3" concrete/land >"$2.land.txt" 2>&1 || fail "land did not play"
cat "$2.land.txt"
grep -q "1 take heard of 3" "$2.land.txt" || fail "land: not 1 of 3 heard"
grep -q "land_01.wav (refused: truncated)" "$2.land.txt" || fail "the truncated take is not named"
grep -q "land_02.wav (skipped: empty file)" "$2.land.txt" || fail "the empty take is not named"
echo "check: a bank's takes play once each in order, and those not heard are named"
