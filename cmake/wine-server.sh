#!/bin/sh
# Makes the Wine prefix of a build, and starts or stops the one persistent wineserver of a
# test run (WINEPREFIX and the other Wine variables from the caller).
# Every Wine process here gets /dev/null for all three streams: anything that outlives this
# script and still holds ctest's pipes would keep ctest waiting.
case "$WINEPREFIX" in
  "" | /) echo "wine-server.sh: WINEPREFIX must name the build's own prefix" >&2; exit 2 ;;
esac
quiet() { "$@" </dev/null >/dev/null 2>&1; }
# A finished prefix carries this mark; a folder without it is the rest of an interrupted
# creation and is made again.
ready="$WINEPREFIX/.tessaline-prefix-ready"
prepare() {
  [ -f "$ready" ] && return 0
  quiet wineserver -k
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  quiet wineboot -i
  # The boot leaves an ordinary server behind, which must be gone before a persistent one
  # can take the prefix.
  quiet wineserver -w
  [ -f "$WINEPREFIX/system.reg" ] || return 1
  touch "$ready"
}
case "$1" in
  prepare)
    prepare || exit 1
    ;;
  start)
    prepare || exit 1
    if ! quiet wineserver -p; then
      # A server left over from an interrupted run holds the prefix: replace it.
      quiet wineserver -k
      quiet wineserver -w
      quiet wineserver -p || exit 1
    fi
    # The helper processes start now, under this server, instead of inside the first test.
    quiet wineboot || exit 1
    ;;
  stop)
    quiet wineserver -k
    quiet wineserver -w
    ;;
  *)
    echo "usage: wine-server.sh prepare|start|stop" >&2
    exit 2
    ;;
esac
exit 0
