#!/usr/bin/env bash
# Starts or stops the openbox window manager on an X server that xvfb.sh started (the Wine cases
# and the long runs use it):
#   openbox.sh start DIR   starts it on the display whose number DIR/display holds
#   openbox.sh stop DIR    stops the openbox that "start" left in DIR
# Openbox reads its distribution's default configuration, not the user's, and writes its log
# into DIR, not into the user's home.
set -euo pipefail
# shellcheck source=tests/support/processes.sh
source "$(dirname "${BASH_SOURCE[0]}")/processes.sh"

readonly startup_timeout_s=20
cmd=${1:-} dir=${2:-}
[ -n "$dir" ] || { echo "usage: openbox.sh start|stop DIR" >&2; exit 2; }

stop() {
  local pid
  [ -f "$dir/openbox.pid" ] || return 0
  pid=$(cat "$dir/openbox.pid")
  end_process 5 "$pid" openbox
  rm -f "$dir/openbox.pid"
}

start() {
  local ready=
  command -v openbox >/dev/null ||
    { echo "openbox is missing: run scripts/test, or install openbox" >&2; exit 1; }
  [ -s "$dir/display" ] ||
    { echo "no X server in $dir: start one with tests/support/xvfb.sh" >&2; exit 1; }
  stop
  mkdir -p "$dir/config" "$dir/cache" "$dir/data"
  # Openbox runs the --startup command once it manages the screen; the signal says so.
  trap 'ready=1' USR1
  DISPLAY=:$(cat "$dir/display") XDG_CONFIG_HOME=$dir/config XDG_CACHE_HOME=$dir/cache \
    XDG_DATA_HOME=$dir/data openbox --sm-disable --startup "sh -c 'kill -USR1 $$'" \
    </dev/null >"$dir/openbox.log" 2>&1 &
  echo $! >"$dir/openbox.pid"
  for _ in $(seq $((startup_timeout_s * 10))); do
    [ -z "$ready" ] || { echo "openbox manages :$(cat "$dir/display")"; return 0; }
    running "$(cat "$dir/openbox.pid")" || break
    sleep 0.1
  done
  echo "openbox did not start; its log:" >&2
  cat "$dir/openbox.log" >&2
  stop
  exit 1
}

case $cmd in
  start) start ;;
  stop) stop ;;
  *) echo "usage: openbox.sh start|stop DIR" >&2; exit 2 ;;
esac
