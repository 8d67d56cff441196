#!/bin/sh
# Runs every libFuzzer target of a build for a bounded time from its seed corpus; a crash fails.
set -e
build=$1
seconds=${2:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
for target in "$build"/bin/*_fuzz; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  cp "$root/fuzz/corpus/$name"/* "$corpus"/ 2>/dev/null || true
  echo "fuzz: $name for ${seconds}s"
  "$target" -max_total_time="$seconds" -max_len=4096 -print_final_stats=0 "$corpus" \
    >"$build/$name.log" 2>&1 || { tail -40 "$build/$name.log"; exit 1; }
done
