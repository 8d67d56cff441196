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
# Driven over its DevTools pipe in real time until the page's check is done: a virtual time
# budget runs out before the browser has decoded every player when the machine is busy.
# shellcheck disable=SC2086
timeout 120 python3 "$here/../common/report/page_dom.py" "$browser" "$scratch/profile" \
  "file://$scratch/cuts.html#check" "$scratch/dom.html" --mute-audio $sandbox || {
  echo "check-cut-page: chromium failed; its log:" >&2
  tail -20 "$scratch/profile/chromium.log" >&2
  exit 1
}
python3 "$here/check_cut_page.py" "$scratch/cuts.txt" "$scratch/dom.html" "$scratch/import.txt"
