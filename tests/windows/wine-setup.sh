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
# Under Wine 8, direct3d11 moves the program's windows on every present, and each move rewrites
# their window manager hints, faster than openbox answers them: what it has not answered when the
# program ends delays the next program's window, by tens of seconds after a case that failed
# while the program drew. So each program starts on a fresh openbox, with nothing left queued.
xvfb_dir=$(dirname "$XVFB_DISPLAY_FILE")
if [ -f "$xvfb_dir/openbox.pid" ]; then
  "$(dirname "${BASH_SOURCE[0]}")/../support/openbox.sh" start "$xvfb_dir" >/dev/null
fi
exec "$@"
