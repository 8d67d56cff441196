#!/bin/sh
# check-cut-page.sh <import program> <scratch folder>: import --dry-run --labels --page on a
# recording of eight steps, the page rendered in headless Chromium, which decodes every
# take's player, and checked against the label track written beside it.
set -eu
import=$1
scratch=$2
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$scratch"
mkdir -p "$scratch/profile" "$scratch/sounds/grass"
python3 "$here/make_recording.py" "$scratch/steps.wav"
"$import" --sounds "$scratch/sounds" --ground grass --gait walk --dry-run \
  --labels "$scratch/cuts.txt" --page "$scratch/cuts.html" "$scratch/steps.wav" >"$scratch/import.txt"
# Driven in real time until the page's check is done: a virtual time budget runs out before
# the browser has decoded every player when the machine is busy.
sh "$here/../common/report/render-page.sh" check-cut-page "$scratch/profile" \
  "file://$scratch/cuts.html#check" "$scratch/dom.html" --mute-audio
python3 "$here/check_cut_page.py" "$scratch/cuts.txt" "$scratch/dom.html" "$scratch/import.txt"
