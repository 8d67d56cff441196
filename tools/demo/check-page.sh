#!/bin/sh
# check-page.sh <out folder> <scratch folder>: renders the out folder's demo.html in headless
# Chromium (Debian's chromium package) and checks the rendered page against demo.csv.
set -eu
out=$(cd "$1" && pwd)
scratch=$2
here=$(cd "$(dirname "$0")" && pwd)
browser=$(command -v chromium || true)
if [ -z "$browser" ]; then
  echo "check-page: chromium is not installed (apt-get install --no-install-recommends chromium)" >&2
  exit 1
fi
rm -rf "$scratch"
mkdir -p "$scratch/profile"
# The sandbox cannot start as root; it is left on otherwise.
sandbox=""
[ "$(id -u)" -eq 0 ] && sandbox="--no-sandbox"
# shellcheck disable=SC2086
timeout 120 "$browser" --headless --disable-gpu --no-first-run --disable-background-networking \
  --disable-component-update --disable-sync $sandbox --user-data-dir="$scratch/profile" \
  --dump-dom "file://$out/demo.html" >"$scratch/dom.html" 2>"$scratch/chromium.log" || {
  echo "check-page: chromium failed; its log:" >&2
  tail -20 "$scratch/chromium.log" >&2
  exit 1
}
python3 "$here/check_demo.py" page "$out" "$scratch/dom.html"
