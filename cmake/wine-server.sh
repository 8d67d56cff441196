#!/bin/sh
# Starts or stops the one persistent wineserver of a test run (WINEPREFIX from the caller).
# Every Wine process here gets /dev/null for all three streams: anything that outlives this
# script and still holds ctest's pipes would keep ctest waiting.
quiet() { "$@" </dev/null >/dev/null 2>&1; }
case "$1" in
  start)
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      # A new prefix; its boot leaves an ordinary server behind, which must be gone before a
      # persistent one can take the prefix.
      mkdir -p "$WINEPREFIX"
      quiet wineboot -i
      quiet wineserver -w
    fi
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
    echo "usage: wine-server.sh start|stop" >&2
    exit 2
    ;;
esac
exit 0
