#!/bin/sh
# Starts or stops the one persistent wineserver of a test run (WINEPREFIX from the caller).
set -e
case "$1" in
  start)
    # The prefix must exist before the server can be made persistent; the helper
    # processes are started here too, so no test spawns them with its own pipes.
    mkdir -p "$WINEPREFIX"
    wineboot -i </dev/null >/dev/null 2>&1 || true
    wineserver -p </dev/null >/dev/null 2>&1
    ;;
  stop)
    wineserver -k </dev/null >/dev/null 2>&1 || true
    wineserver -w </dev/null >/dev/null 2>&1 || true
    ;;
esac
