#!/usr/bin/env bash
# Runs a command in the Wine set-up that CTest handed the test from the pool (wine-pool.json, the
# test presets' resources file): wine-pool.sh POOL_DIR COMMAND...
# POOL_DIR/ID holds each set-up's prefix (wine-prefix.sh) and X server (xvfb.sh); COMMAND runs
# with WINEPREFIX, XVFB_DISPLAY_FILE and DISPLAY set to them.
set -euo pipefail

[ $# -ge 2 ] || { echo "usage: wine-pool.sh POOL_DIR COMMAND..." >&2; exit 2; }
pool_dir=$1
shift
# For the resource type T, CTest sets CTEST_RESOURCE_GROUP_0=T and
# CTEST_RESOURCE_GROUP_0_<T in capitals>=id:ID,slots:N.
type=${CTEST_RESOURCE_GROUP_0:-}
allocation=
[ -z "$type" ] || { variable=CTEST_RESOURCE_GROUP_0_${type^^}; allocation=${!variable:-}; }
[[ $allocation == id:* ]] || {
  echo "CTest handed this test no Wine set-up: run it with ctest --preset test, whose resources" \
    "file lists the pool" >&2
  exit 2
}
id=${allocation#id:}
id=${id%%,*}
export WINEPREFIX=$pool_dir/$id/prefix XVFB_DISPLAY_FILE=$pool_dir/$id/xvfb/display
DISPLAY=:$(cat "$XVFB_DISPLAY_FILE")
export DISPLAY
exec "$@"
