#!/bin/sh
# Runs every libFuzzer target of a build for a bounded time from its seed corpus, all at once
# (each is single-threaded); a crash, a leak or a failed check in any of them fails the run.
# usage: run-fuzzers.sh BUILD_DIR [SECONDS]
set -e
build=$1
seconds=${2:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
[ -d "$build/bin" ] || { echo "fuzz: no $build/bin" >&2; exit 1; }
pids=""
names=""
for target in "$build"/bin/*_fuzz; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus="$build/corpus/$name"
  mkdir -p "$corpus" "$build/artifacts/$name"
  cp "$root/fuzz/corpus/$name"/* "$corpus"/ 2>/dev/null || true
  echo "fuzz: $name for ${seconds}s"
  "$target" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$name/" "$corpus" </dev/null >"$build/$name.log" 2>&1 &
  pids="$pids $!"
  names="$names $name"
done
[ -n "$pids" ] || { echo "fuzz: no fuzz targets in $build/bin" >&2; exit 1; }
failed=0
set -- $names
for pid in $pids; do
  name=$1
  shift
  if wait "$pid"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/$name.log")
    echo "fuzz: $name passed (${runs:-?} runs)"
  else
    echo "fuzz: $name FAILED; the end of $build/$name.log:"
    tail -40 "$build/$name.log"
    failed=1
  fi
done
exit $failed
