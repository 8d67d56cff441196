#!/bin/sh
# check-page.sh <out folder> <scratch folder> [name]: renders the out folder's <name>.html
# (default demo) in headless Chromium (Debian's chromium package), with page_check.js added
# to click a mark and play the recording, and checks the rendered page against <name>.csv.
set -eu
out=$(cd "$1" && pwd)
scratch=$2
name=${3:-demo}
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$scratch"
mkdir -p "$scratch/profile" "$scratch/page"
# A copy of the page beside its recording, with the check's script after the page's own.
cp "$out/$name.wav" "$out/$name.csv" "$here/page_check.js" "$scratch/page/"
sed 's|</body>|<script src="page_check.js"></script>\n</body>|' "$out/$name.html" \
  >"$scratch/page/$name.html"
# Driven in real time, so that the recording really plays.
sh "$here/../common/report/render-page.sh" check-page "$scratch/profile" \
  "file://$scratch/page/$name.html" "$scratch/dom.html"
python3 "$here/check_demo.py" page "$scratch/page" "$scratch/dom.html" "$name"
