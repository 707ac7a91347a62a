#!/usr/bin/env bash
# Starts or stops the tests' own X server, so that no test ever touches the user's display:
#   xvfb.sh start DIR   starts Xvfb on a free display and writes its number to DIR/display
#   xvfb.sh stop DIR    stops the Xvfb that "start" left in DIR
set -euo pipefail

readonly startup_timeout_s=20
cmd=${1:-} dir=${2:-}
[ -n "$dir" ] || { echo "usage: xvfb.sh start|stop DIR" >&2; exit 2; }

stop() {
  local pid
  [ -f "$dir/pid" ] || return 0
  pid=$(cat "$dir/pid")
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null || true
  rm -f "$dir/pid" "$dir/display"
}

start() {
  command -v Xvfb >/dev/null || { echo "Xvfb is missing: run scripts/test, or install xvfb" >&2; exit 1; }
  mkdir -p "$dir"
  stop
  # -displayfd picks a free display and writes its number to fd 3. The server's own output goes
  # to a log, so that CTest does not wait for it to close. With a black root (-br), a window that
  # has not drawn yet shows one colour, not the root's weave through its empty background, so the
  # frame checks take it for nothing shown rather than a wrong frame.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -br -nolisten tcp -noreset \
    3>"$dir/display" </dev/null >"$dir/xvfb.log" 2>&1 &
  echo $! >"$dir/pid"
  for _ in $(seq $((startup_timeout_s * 10))); do
    [ -s "$dir/display" ] && { echo "Xvfb is on :$(cat "$dir/display")"; return 0; }
    kill -0 "$(cat "$dir/pid")" 2>/dev/null || break
    sleep 0.1
  done
  echo "Xvfb did not start; its log:" >&2
  cat "$dir/xvfb.log" >&2
  exit 1
}

case $cmd in
  start) start ;;
  stop) stop ;;
  *) echo "usage: xvfb.sh start|stop DIR" >&2; exit 2 ;;
esac
