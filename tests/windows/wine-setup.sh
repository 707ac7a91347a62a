#!/usr/bin/env bash
# Runs a command in the test's Wine set-up, whose id CMake gives the test as WINE_SETUP
# (tests/windows/CMakeLists.txt): wine-pool.sh POOL_DIR COMMAND...
# POOL_DIR/ID holds each set-up's prefix (wine-prefix.sh) and X server (xvfb.sh); COMMAND runs
# with WINEPREFIX, XVFB_DISPLAY_FILE and DISPLAY set to them.
set -euo pipefail

[ $# -ge 2 ] || { echo "usage: wine-pool.sh POOL_DIR COMMAND..." >&2; exit 2; }
pool_dir=$1
shift
id=${WINE_SETUP:-}
[ -n "$id" ] || {
  echo "this test names no Wine set-up: run it with ctest, which sets WINE_SETUP to its set-up's" \
    "id" >&2
  exit 2
}
export WINEPREFIX=$pool_dir/$id/prefix XVFB_DISPLAY_FILE=$pool_dir/$id/xvfb/display
DISPLAY=:$(cat "$XVFB_DISPLAY_FILE")
export DISPLAY
exec "$@"
