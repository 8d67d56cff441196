#!/bin/sh
# check-page.sh <out folder> <scratch folder> [name]: renders the out folder's <name>.html
# (default demo) in headless Chromium (Debian's chromium package), with page_check.js added
# to click a mark and play the recording, and checks the rendered page against <name>.csv.
set -eu
out=$(cd "$1" && pwd)
scratch=$2
name=${3:-demo}
here=$(cd "$(dirname "$0")" && pwd)
browser=$(command -v chromium || true)
if [ -z "$browser" ]; then
  echo "check-page: chromium is not installed (apt-get install --no-install-recommends chromium)" >&2
  exit 1
fi
rm -rf "$scratch"
mkdir -p "$scratch/profile" "$scratch/page"
# A copy of the page beside its recording, with the check's script after the page's own.
cp "$out/$name.wav" "$out/$name.csv" "$here/page_check.js" "$scratch/page/"
sed 's|</body>|<script src="page_check.js"></script>\n</body>|' "$out/$name.html" \
  >"$scratch/page/$name.html"
# The sandbox cannot start as root; it is left on otherwise.
sandbox=""
[ "$(id -u)" -eq 0 ] && sandbox="--no-sandbox"
# Driven over its DevTools pipe in real time, so that the recording really plays.
# shellcheck disable=SC2086
timeout 120 python3 "$here/../common/report/page_dom.py" "$browser" "$scratch/profile" \
  "file://$scratch/page/$name.html" "$scratch/dom.html" $sandbox || {
  echo "check-page: chromium failed; its log:" >&2
  tail -20 "$scratch/profile/chromium.log" >&2
  exit 1
}
python3 "$here/check_demo.py" page "$scratch/page" "$scratch/dom.html" "$name"
