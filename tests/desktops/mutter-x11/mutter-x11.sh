#!/usr/bin/env bash
# Starts or stops GNOME's mutter as the window manager of an X server that the tests started
# (tests/support/xvfb.sh), private to its case:
#   mutter-x11.sh start DIR DISPLAY [OWNER]   starts mutter on DISPLAY (":N") with a session bus,
#                                             a runtime folder and settings of its own; with
#                                             OWNER, a process number, mutter also ends when
#                                             that process ends
#   mutter-x11.sh stop DIR                    stops the mutter that "start" left in DIR, and its bus
# It runs with none of the user's variables: its bus is its own (no service is started on it), it
# reaches no system bus (so no colour profiles from colord), it reads its settings' defaults and
# writes none (GSETTINGS_BACKEND=memory), and its home and XDG folders are in DIR. Its output and
# its bus's go to DIR/mutter.log.
set -euo pipefail
# shellcheck source=tests/support/processes.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../support/processes.sh"

readonly startup_timeout_s=20 stop_timeout_s=5
cmd=${1:-} dir=${2:-} display=${3:-} owner=${4:-}
usage() { echo "usage: mutter-x11.sh start DIR DISPLAY [OWNER_PID] | stop DIR" >&2; exit 2; }
die() { echo "$*" >&2; exit 1; }
[ -n "$dir" ] || usage

# The process that dbus-run-session started as the bus: its child named dbus-daemon.
bus_daemon_of() { # DBUS_RUN_SESSION_PID
  local child children=()
  read -ra children 2>/dev/null <"/proc/$1/task/$1/children" || true
  for child in "${children[@]}"; do
    if is_process "$child" dbus-daemon; then echo "$child"; return 0; fi
  done
}

# True when PID is the owner's watcher that "start" left for DIR.
is_own_watcher() { # PID
  running "$1" && tr '\0' ' ' <"/proc/$1/cmdline" 2>/dev/null | grep -qF "mutter-x11.sh start $dir "
}

stop() {
  local runtime watcher
  # The watcher goes first, unless it is the one stopping.
  if [ -f "$dir/watcher.pid" ]; then
    watcher=$(cat "$dir/watcher.pid")
    if [ "$watcher" != "$BASHPID" ] && is_own_watcher "$watcher"; then kill "$watcher" 2>/dev/null || true; fi
    rm -f "$dir/watcher.pid"
  fi
  # Ending dbus-run-session would leave mutter and the bus running: mutter goes first, by its own
  # number, and dbus-run-session then ends the bus; the bus's own number is for a bus left behind.
  if [ -f "$dir/mutter.pid" ]; then end_process "$stop_timeout_s" "$(cat "$dir/mutter.pid")" mutter; fi
  if [ -f "$dir/bus.pid" ]; then end_process "$stop_timeout_s" "$(cat "$dir/bus.pid")" dbus-daemon; fi
  rm -f "$dir/mutter.pid" "$dir/bus.pid"
  if [ -f "$dir/runtime" ]; then
    runtime=$(cat "$dir/runtime")
    case $runtime in */mutter-x11.*) rm -rf "$runtime" ;; esac
    rm -f "$dir/runtime"
  fi
}

# A session bus that only listens in the runtime folder and starts no services.
write_bus_config() { # FILE RUNTIME
  cat >"$1" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$2</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
}

# Ends mutter and its bus within a second of the owner's end, however the owner ended (SIGKILL
# too), and ends itself with mutter. It outlives a Ctrl+C, which reaches the whole process group
# (mutter too), to remove the runtime folder after it. It waits on a pipe that no one writes to
# rather than with sleep, so that no process of its own outlives it when "stop" ends it.
watch_owner() { # MUTTER_PID
  local pause
  trap '' INT
  exec {pause}<> <(:)
  while running "$owner" && running "$1"; do read -rt 1 -u "$pause" || true; done
  stop
}

# True once mutter manages the screen: it has named itself as the window manager on the root.
manages_screen() {
  DISPLAY=$display wmctrl -m 2>/dev/null | grep -qx 'Name: Mutter'
}

start() {
  local runtime session program pid=
  for program in mutter dbus-run-session wmctrl; do
    command -v "$program" >/dev/null || die "$program is missing: run scripts/test, or install it"
  done
  [[ $display =~ ^:[0-9]+$ ]] || usage
  [ -z "$owner" ] || kill -0 "$owner" 2>/dev/null || die "no process $owner to tie mutter to"
  mkdir -p "$dir"
  stop
  if DISPLAY=$display wmctrl -m >/dev/null 2>&1; then
    die "a window manager already manages $display: start mutter on an X server of its own"
  fi
  # A short path outside the build tree: the bus's socket path must fit in 108 bytes.
  runtime=$(mktemp -d "${TMPDIR:-/tmp}/mutter-x11.XXXXXX")
  chmod 0700 "$runtime"
  echo "$runtime" >"$dir/runtime"
  mkdir -p "$dir/home" "$dir/config" "$dir/cache" "$dir/data"
  write_bus_config "$runtime/bus.conf" "$runtime"
  # The shell that dbus-run-session starts writes its number and becomes mutter.
  # shellcheck disable=SC2016 # the shell expands $$, $0 and $1, not this one
  env -i PATH="$PATH" HOME="$dir/home" LANG=C.UTF-8 XDG_RUNTIME_DIR="$runtime" \
    XDG_CONFIG_HOME="$dir/config" XDG_CACHE_HOME="$dir/cache" XDG_DATA_HOME="$dir/data" \
    DBUS_SYSTEM_BUS_ADDRESS="unix:path=$runtime/no-system-bus" GSETTINGS_BACKEND=memory \
    dbus-run-session --config-file="$runtime/bus.conf" -- \
    sh -c 'echo $$ >"$0" && exec mutter --x11 --replace --sm-disable --display "$1"' \
    "$dir/mutter.pid" "$display" </dev/null >"$dir/mutter.log" 2>&1 &
  session=$!
  for _ in $(seq $((startup_timeout_s * 50))); do
    [ -s "$dir/mutter.pid" ] && pid=$(cat "$dir/mutter.pid")
    if [ -n "$pid" ] && [ ! -s "$dir/bus.pid" ]; then bus_daemon_of "$session" >"$dir/bus.pid"; fi
    if [ -n "$pid" ] && manages_screen; then
      if [ -n "$owner" ]; then
        watch_owner "$pid" </dev/null >/dev/null 2>&1 &
        echo $! >"$dir/watcher.pid"
      fi
      echo "mutter manages $display"
      return 0
    fi
    running "$session" || break
    sleep 0.02
  done
  echo "mutter did not start on $display; its log ($dir/mutter.log):" >&2
  cat "$dir/mutter.log" >&2
  stop
  exit 1
}

case $cmd in
  start) start ;;
  stop) [ -z "$display" ] || usage; stop ;;
  *) usage ;;
esac
