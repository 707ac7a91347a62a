#!/usr/bin/env bash
# Runs a command on the test's Wine set-up (tests/windows/deal-setups.cmake gives each test one):
#   wine-setup.sh COMMAND...
# CTest sets the set-up's prefix (WINEPREFIX) and the file that holds its X server's display
# number (XVFB_DISPLAY_FILE, written by xvfb.sh); COMMAND runs with DISPLAY set to that server.
set -euo pipefail

[ $# -ge 1 ] || { echo "usage: wine-setup.sh COMMAND..." >&2; exit 2; }
if [ -z "${WINEPREFIX:-}" ] || [ -z "${XVFB_DISPLAY_FILE:-}" ]; then
  echo "this test names no Wine set-up: run it with ctest, which sets WINEPREFIX and" \
    "XVFB_DISPLAY_FILE to its set-up's" >&2
  exit 2
fi
DISPLAY=:$(cat "$XVFB_DISPLAY_FILE")
export DISPLAY
exec "$@"
