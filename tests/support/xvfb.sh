#!/usr/bin/env bash
# Starts or stops the tests' own X server, so that no test ever touches the user's display:
#   xvfb.sh start DIR [OWNER]   starts Xvfb on a free display and writes its number to
#                               DIR/display and its process to DIR/pid; with OWNER, a process
#                               number, the server also ends when that process ends (under
#                               CTest, OWNER defaults to the run's ctest, TEST_RUN_PID)
#   xvfb.sh stop DIR            stops the Xvfb that "start" left in DIR
#   xvfb.sh run COMMAND...      runs COMMAND with a server of its own, whose number is in the
#                               file XVFB_DISPLAY_FILE names, and stops the server after it
# XVFB_SCREEN sets the screen (1280x1024x24).
set -euo pipefail
# shellcheck source=tests/support/processes.sh
source "$(dirname "${BASH_SOURCE[0]}")/processes.sh"

readonly startup_timeout_s=20
readonly screen=${XVFB_SCREEN:-1280x1024x24}
cmd=${1:-} dir=${2:-} owner=${3:-}
usage() { echo "usage: xvfb.sh start DIR [OWNER_PID] | stop DIR | run COMMAND..." >&2; exit 2; }
[ -n "$dir" ] || usage

stop() {
  local pid
  [ -f "$dir/pid" ] || return 0
  pid=$(cat "$dir/pid")
  end_process 5 "$pid" Xvfb
  end_watcher "$dir/watcher"
  rm -f "$dir/pid" "$dir/display"
}

start() {
  command -v Xvfb >/dev/null || { echo "Xvfb is missing: run scripts/test, or install xvfb" >&2; exit 1; }
  owner=${owner:-$(default_owner)}
  [ -z "$owner" ] || kill -0 "$owner" 2>/dev/null || { echo "no process $owner to tie Xvfb to" >&2; exit 2; }
  mkdir -p "$dir"
  stop
  # -displayfd picks a free display and writes its number to fd 3. The server's own output goes
  # to a log, so that CTest does not wait for it to close. With a black root (-br), a window that
  # has not drawn yet shows one colour, not the root's weave through its empty background, so the
  # frame checks take it for nothing shown rather than a wrong frame.
  Xvfb -displayfd 3 -screen 0 "$screen" -br -nolisten tcp -noreset \
    3>"$dir/display" </dev/null >"$dir/xvfb.log" 2>&1 &
  local server=$!
  echo "$server" >"$dir/pid"
  # Within a second of the owner's end, however the owner ended.
  [ -z "$owner" ] || start_watcher "$dir/watcher" "$owner" "$server" Xvfb kill "$server"
  # It is up in tens of milliseconds.
  for _ in $(seq $((startup_timeout_s * 50))); do
    [ -s "$dir/display" ] && { echo "Xvfb is on :$(cat "$dir/display")"; return 0; }
    running "$(cat "$dir/pid")" || break
    sleep 0.02
  done
  echo "Xvfb did not start; its log:" >&2
  cat "$dir/xvfb.log" >&2
  exit 1
}

run() {
  local status=0
  dir=$(mktemp -d "${TMPDIR:-/tmp}/xvfb.XXXXXX") owner=$$
  trap 'stop; rm -rf "$dir"' EXIT
  start >/dev/null
  XVFB_DISPLAY_FILE=$dir/display "$@" || status=$?
  exit "$status"
}

case $cmd in
  run) shift; run "$@" ;;
  start) start ;;
  stop) [ -z "$owner" ] || usage; stop ;;
  *) usage ;;
esac
