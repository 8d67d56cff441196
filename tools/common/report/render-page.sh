#!/bin/sh
# render-page.sh <who> <profile folder> <url> <dom file> [page_dom option or Chromium flag...]:
# renders the page in headless Chromium (Debian's chromium package), driven by page_dom.py,
# and writes its DOM as the page's own check leaves it into the dom file. The page checks of
# the demo, import and the pack all start the browser here; <who> names the check in errors.
set -eu
who=$1
profile=$2
url=$3
dom=$4
shift 4
here=$(cd "$(dirname "$0")" && pwd)
browser=$(command -v chromium || true)
if [ -z "$browser" ]; then
  echo "$who: chromium is not installed (apt-get install --no-install-recommends chromium)" >&2
  exit 1
fi
mkdir -p "$profile"
# The sandbox cannot start as root; it is left on otherwise.
sandbox=""
[ "$(id -u)" -eq 0 ] && sandbox="--no-sandbox"
# page_dom.py gives up after its own wait (60 s, or --wait); this bounds a browser that hangs.
# shellcheck disable=SC2086
timeout 300 python3 "$here/page_dom.py" "$browser" "$profile" "$url" "$dom" "$@" $sandbox || {
  echo "$who: chromium failed; its log:" >&2
  tail -20 "$profile/chromium.log" >&2
  exit 1
}
