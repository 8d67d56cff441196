#!/bin/sh
# Attach figures from the simulated host: ./tools/sim_host/run-attach-bench.sh [build] [runs]
# (the win32 build folder, default build/win32; 50 runs by default).
set -e
build=${1:-build/win32}
runs=${2:-50}
export WINEPREFIX="$(cd "$build" && pwd)/wineprefix" WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES=mscoree,mshtml=
exec wine "$build/bin/sim_host.exe" --bench "$runs"
