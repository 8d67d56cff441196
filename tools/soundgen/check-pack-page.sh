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
browser=$(command -v chromium || true)
if [ -z "$browser" ]; then
  echo "check-pack-page: chromium is not installed" >&2
  exit 1
fi
rm -rf "$scratch"
mkdir -p "$scratch/profile" "$scratch/out" "$scratch/recorded"
cp "$sounds/concrete/walk_l_01.wav" "$scratch/recorded/stone1.wav"
cp "$sounds/concrete/walk_r_01.wav" "$scratch/recorded/stone2.wav"
"$packpage" "$sounds" "$scratch/out" --recorded "$scratch/recorded"
# The page fetches its own files, which a file:// page may do only with file access allowed.
# The sandbox cannot start as root; it is left on otherwise.
sandbox=""
[ "$(id -u)" -eq 0 ] && sandbox="--no-sandbox"
# shellcheck disable=SC2086
timeout 240 "$browser" --headless --disable-gpu --no-first-run --disable-background-networking \
  --disable-component-update --disable-sync --autoplay-policy=no-user-gesture-required \
  --disable-audio-output --mute-audio --allow-file-access-from-files \
  $sandbox --user-data-dir="$scratch/profile" --virtual-time-budget=120000 \
  --dump-dom "file://$scratch/out/pack.html#check" >"$scratch/dom.html" 2>"$scratch/chromium.log" || {
  echo "check-pack-page: chromium failed; its log:" >&2
  tail -20 "$scratch/chromium.log" >&2
  exit 1
}
python3 "$here/check_pack_page.py" "$sounds" "$scratch/dom.html" concrete
