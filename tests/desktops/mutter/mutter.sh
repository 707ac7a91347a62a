#!/usr/bin/env bash
# Starts or stops a private GNOME mutter, headless on Wayland, for the desktops suite, so that no
# test ever touches the user's desktop or session bus:
#   mutter.sh start DIR CONTROL [OWNER]
#                              starts, in a private runtime folder (mode 0700) whose path it writes
#                              to DIR/runtime, a session bus of its own, PipeWire and WirePlumber
#                              on it, mutter on a 1024 x 768 virtual monitor, and the control
#                              client CONTROL (mutter-control); with OWNER, a process number, they
#                              all end when that process ends, and DIR goes with them (its owner,
#                              ended too soon to remove it, has no more use for it)
#   mutter.sh stop DIR         stops what "start" left in DIR
# Clients reach mutter with XDG_RUNTIME_DIR set to that folder and WAYLAND_DISPLAY=wayland-test.
# In the same folder: bus, the session bus's socket; control, the control client's FIFO; node, the
# PipeWire node of the monitor's screen cast; no-libdecor-plugins, an empty folder for a client's
# LIBDECOR_PLUGIN_DIR. The logs are DIR/*.log.
set -euo pipefail

readonly startup_timeout_s=20 stop_timeout_s=5
readonly socket=wayland-test
# The order of "start"; "stop" goes the other way.
readonly processes=(dbus-daemon pipewire wireplumber mutter mutter-control)
cmd=${1:-} dir=${2:-} control=${3:-} owner=${4:-}
usage() { echo "usage: mutter.sh start DIR CONTROL [OWNER_PID] | stop DIR" >&2; exit 2; }
die() { echo "$*" >&2; exit 1; }
[ -n "$dir" ] || usage
# shellcheck source=tests/support/processes.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../support/processes.sh"

# The name /proc gives the process of each program (its first 15 characters).
comm_of() { # PROGRAM
  echo "${1:0:15}"
}

stop() {
  local i name runtime
  end_watcher "$dir/watcher"
  for ((i = ${#processes[@]} - 1; i >= 0; i--)); do
    name=${processes[i]}
    if [ -f "$dir/$name.pid" ]; then
      end_process "$stop_timeout_s" "$(cat "$dir/$name.pid")" "$(comm_of "$name")"
      rm -f "$dir/$name.pid"
    fi
  done
  if [ -f "$dir/runtime" ]; then
    runtime=$(cat "$dir/runtime")
    case $runtime in */mutter-test.*) rm -rf "$runtime" ;; esac
    rm -f "$dir/runtime"
  fi
}

# A session bus that knows no services of the machine's, so that nothing is started on it.
write_bus_config() { # FILE RUNTIME
  cat >"$1" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$2/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
}

# Starts COMMAND with the private session's variables, its output in DIR/NAME.log, and records
# its number in DIR/NAME.pid.
launch() { # NAME COMMAND...
  local name=$1
  shift
  env -i PATH="$PATH" HOME="$runtime/home" XDG_RUNTIME_DIR="$runtime" \
    XDG_CONFIG_HOME="$runtime/home/.config" XDG_DATA_HOME="$runtime/home/.local/share" \
    XDG_STATE_HOME="$runtime/home/.local/state" XDG_CACHE_HOME="$runtime/home/.cache" \
    DBUS_SESSION_BUS_ADDRESS="unix:path=$runtime/bus" GSETTINGS_BACKEND=memory \
    NO_AT_BRIDGE=1 GTK_A11Y=none \
    "$@" </dev/null >"$dir/$name.log" 2>&1 &
  echo $! >"$dir/$name.pid"
}

# Waits until FILE exists, while PROGRAM runs; fails naming PROGRAM and its log otherwise.
wait_for() { # FILE PROGRAM
  for _ in $(seq $((startup_timeout_s * 50))); do
    [ -e "$1" ] && return 0
    running "$(cat "$dir/$2.pid")" || break
    sleep 0.02
  done
  echo "$2 did not start (no $(basename "$1")); its log, $dir/$2.log:" >&2
  cat "$dir/$2.log" >&2
  stop
  exit 1
}

start() {
  command -v mutter >/dev/null || die "mutter is missing: run scripts/test, or install mutter"
  for program in dbus-daemon pipewire wireplumber; do
    command -v "$program" >/dev/null || die "$program is missing: run scripts/test"
  done
  [ -x "$control" ] || die "the control client '$control' is missing: build the tests first"
  [ -z "$owner" ] || kill -0 "$owner" 2>/dev/null || die "no process $owner to tie mutter to"
  mkdir -p "$dir"
  stop
  # A short path outside the build tree: a socket's path must fit in 108 bytes.
  runtime=$(mktemp -d "${TMPDIR:-/tmp}/mutter-test.XXXXXX")
  chmod 0700 "$runtime"
  echo "$runtime" >"$dir/runtime"
  mkdir -p "$runtime/home" "$runtime/no-libdecor-plugins"
  mkfifo "$runtime/control"
  write_bus_config "$runtime/bus.conf" "$runtime"
  launch dbus-daemon dbus-daemon --config-file="$runtime/bus.conf" --nofork --nopidfile
  wait_for "$runtime/bus" dbus-daemon
  launch pipewire pipewire
  wait_for "$runtime/pipewire-0" pipewire
  launch wireplumber wireplumber
  launch mutter mutter --headless --wayland --no-x11 --wayland-display="$socket" \
    --virtual-monitor 1024x768
  wait_for "$runtime/$socket" mutter
  launch mutter-control "$control" "$runtime/control" "$runtime/node"
  wait_for "$runtime/node" mutter-control
  # Everything, and the case's folders, within a second of the owner's end, however the owner
  # ended (SIGKILL, Ctrl+C too); the watcher runs in a session of its own, out of a Ctrl+C's reach.
  # shellcheck disable=SC2016 # the shell expands $0 and $1, not this one
  [ -z "$owner" ] || start_watcher "$dir/watcher" "$owner" "$(cat "$dir/mutter.pid")" mutter \
    sh -c '"$0" stop "$1" && rm -rf "$1"' "$(realpath "${BASH_SOURCE[0]}")" "$dir"
  echo "mutter is on $runtime/$socket"
}

case $cmd in
  start) start ;;
  stop) stop ;;
  *) usage ;;
esac
