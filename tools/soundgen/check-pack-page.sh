#!/bin/sh
# check-pack-page.sh <packpage program> <sounds folder> <scratch folder>: writes the
# listening page of the pack, renders it in headless Chromium, which fetches every player's
# file and decodes it whole, and checks that every file of the pack is on the page and decoded,
# and every folder's balance curve drawn. Two of the pack's own concrete steps stand in for
# recordings of stone, so that a curve over recordings is drawn too.
set -eu
packpage=$1
sounds=$(cd "$2" && pwd)
scratch=$3
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$scratch"
mkdir -p "$scratch/out" "$scratch/recorded"
cp "$sounds/concrete/walk_l_01.wav" "$scratch/recorded/stone1.wav"
cp "$sounds/concrete/walk_r_01.wav" "$scratch/recorded/stone2.wav"
"$packpage" "$sounds" "$scratch/out" --recorded "$scratch/recorded"
# The page fetches its own files, which a file:// page may do only with file access allowed.
# Done when the page has written its tally into #check.
sh "$here/../common/report/render-page.sh" check-pack-page "$scratch/profile" \
  "file://$scratch/out/pack.html#check" "$scratch/dom.html" \
  "--until=document.getElementById('check').textContent" --wait=200 \
  --disable-audio-output --mute-audio --allow-file-access-from-files
python3 "$here/check_pack_page.py" "$sounds" "$scratch/dom.html" concrete
