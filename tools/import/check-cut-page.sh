#!/bin/sh
# check-cut-page.sh <import program> <scratch folder>: import --dry-run --labels --page on a
# recording of eight steps, the page rendered in headless Chromium, which decodes every
# take's player, and checked against the label track written beside it.
set -eu
import=$1
scratch=$2
here=$(cd "$(dirname "$0")" && pwd)
browser=$(command -v chromium || true)
if [ -z "$browser" ]; then
  echo "check-cut-page: chromium is not installed" >&2
  exit 1
fi
rm -rf "$scratch"
mkdir -p "$scratch/profile" "$scratch/sounds/grass"
python3 "$here/make_recording.py" "$scratch/steps.wav"
"$import" --sounds "$scratch/sounds" --ground grass --gait walk --dry-run \
  --labels "$scratch/cuts.txt" --page "$scratch/cuts.html" "$scratch/steps.wav" >"$scratch/import.txt"
# The sandbox cannot start as root; it is left on otherwise.
sandbox=""
[ "$(id -u)" -eq 0 ] && sandbox="--no-sandbox"
# shellcheck disable=SC2086
timeout 120 "$browser" --headless --disable-gpu --no-first-run --disable-background-networking \
  --disable-component-update --disable-sync --mute-audio $sandbox \
  --user-data-dir="$scratch/profile" --virtual-time-budget=30000 \
  --dump-dom "file://$scratch/cuts.html#check" >"$scratch/dom.html" 2>"$scratch/chromium.log" || {
  echo "check-cut-page: chromium failed; its log:" >&2
  tail -20 "$scratch/chromium.log" >&2
  exit 1
}
python3 "$here/check_cut_page.py" "$scratch/cuts.txt" "$scratch/dom.html" "$scratch/import.txt"
