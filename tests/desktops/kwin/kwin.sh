#!/usr/bin/env bash
# Starts or stops a headless KWin of the tests' own, so that no test ever touches the user's
# desktop or session bus:
#   kwin.sh start DIR KEYS [OWNER]
#                           starts KWin on a virtual output in a private runtime folder (mode
#                           0700) whose path it writes to DIR/runtime, with a session bus of its
#                           own and KEYS (kwin_keys, this folder's key client) on its fake input;
#                           with OWNER, a process number, KWin also ends when that process ends
#   kwin.sh stop DIR        stops the KWin that "start" left in DIR, its bus and its clients
# Clients reach it with XDG_RUNTIME_DIR set to that folder and WAYLAND_DISPLAY=wayland-kwin; its
# bus's address is in the file bus there, the key client's FIFO is keys, and no-libdecor-plugins
# is an empty folder, for a client's LIBDECOR_PLUGIN_DIR. KWin's log is DIR/kwin.log.
set -euo pipefail

readonly startup_timeout_s=20 stop_timeout_s=5
readonly socket=wayland-kwin keys_fifo=keys
cmd=${1:-} dir=${2:-} keys=${3:-} owner=${4:-}
usage() { echo "usage: kwin.sh start DIR KEYS [OWNER_PID] | stop DIR" >&2; exit 2; }
die() { echo "$*" >&2; exit 1; }
[ -n "$dir" ] || usage
# shellcheck source=tests/support/processes.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../support/processes.sh"

stop() {
  local pid runtime
  end_watcher "$dir/watcher"
  if [ -f "$dir/pid" ]; then
    pid=$(cat "$dir/pid")
    # dbus-run-session leads the process group of the bus, KWin and the key client.
    end_process "$stop_timeout_s" "$pid" dbus-run-sessio "-$pid"
    rm -f "$dir/pid"
  fi
  if [ -f "$dir/runtime" ]; then
    runtime=$(cat "$dir/runtime")
    case $runtime in */kwin-test.*) rm -rf "$runtime" ;; esac
    rm -f "$dir/runtime"
  fi
}

# The program interpreter that the kwin_wayland binary names (/lib64/ld-linux-x86-64.so.2 on
# x86-64), as ldd shows it.
interpreter() { # BINARY
  ldd "$1" | awk '!found && $1 ~ /^\// && $1 ~ /\/ld-/ { print $1; found = 1 }'
}

# Runs in the new session, on its own bus: writes the bus's address for the tests, starts the key
# client once KWin takes clients, and becomes KWin.
#
# KWin runs through its program interpreter: Debian's kwin_wayland carries a file capability
# (cap_sys_resource on Debian 12, cap_sys_nice on 13), and the kernel refuses to run such a file
# where the capability is outside the bounding set, as in a container ("Operation not
# permitted"). Through the interpreter the binary is the same, unchanged, and runs without the
# capability, which KWin's start-up uses only to make its main thread real-time (that takes
# CAP_SYS_NICE or RLIMIT_RTPRIO; cap_sys_resource would only let it pass its resource limits).
# KWIN_FORCE_OWN_QPA makes it take its own Qt platform, which it would otherwise refuse for an
# executable whose path does not end in kwin_wayland.
session() { # RUNTIME KEYS KEYS_LOG INTERPRETER KWIN
  local runtime=$1 keys=$2 keys_log=$3 interpreter=$4 kwin=$5
  echo "$DBUS_SESSION_BUS_ADDRESS" >"$runtime/bus"
  "$keys" "$runtime/$keys_fifo" >"$keys_log" 2>&1 &
  exec "$interpreter" "$kwin" --virtual --socket "$socket" --width 1024 --height 768 \
    --no-lockscreen --no-global-shortcuts --no-kactivities
}

start() {
  local runtime kwin interpreter
  kwin=$(command -v kwin_wayland) || die "kwin_wayland is missing: run scripts/test, or install kwin-wayland"
  command -v dbus-run-session >/dev/null || die "dbus-run-session is missing: install dbus-daemon"
  [ -x "$keys" ] || die "the key client '$keys' is missing: build the tests first"
  [ -z "$owner" ] || kill -0 "$owner" 2>/dev/null || die "no process $owner to tie KWin to"
  interpreter=$(interpreter "$kwin") || true
  [ -x "$interpreter" ] || die "cannot tell the program interpreter of $kwin from ldd"
  keys=$(realpath "$keys")
  mkdir -p "$dir"
  dir=$(realpath "$dir")
  stop
  # A short path outside the build tree: a socket's path must fit in 108 bytes.
  runtime=$(mktemp -d "${TMPDIR:-/tmp}/kwin-test.XXXXXX")
  chmod 0700 "$runtime"
  echo "$runtime" >"$dir/runtime"
  mkdir "$runtime/no-libdecor-plugins" "$runtime/home"
  : >"$dir/keys.log"
  # setsid: the bus, KWin and its clients in a process group of their own, for "stop". KWin's
  # settings and caches go to a home in the runtime folder, never the user's. The permission
  # checks are off so that the tests' own clients may capture windows (ScreenShot2) and type
  # (fake input). The output goes to a log, so that CTest does not wait for it to close.
  env -u DISPLAY -u WAYLAND_DISPLAY -u WAYLAND_SOCKET -u DBUS_SESSION_BUS_ADDRESS \
    -u XDG_CURRENT_DESKTOP -u XDG_SESSION_DESKTOP -u XDG_SESSION_TYPE -u DESKTOP_SESSION \
    -u XDG_CONFIG_DIRS -u XDG_DATA_DIRS -u QT_QPA_PLATFORM -u KDE_FULL_SESSION \
    XDG_RUNTIME_DIR="$runtime" HOME="$runtime/home" XDG_CONFIG_HOME="$runtime/home/config" \
    XDG_DATA_HOME="$runtime/home/data" XDG_CACHE_HOME="$runtime/home/cache" \
    XDG_STATE_HOME="$runtime/home/state" WAYLAND_DISPLAY="$socket" \
    KWIN_FORCE_OWN_QPA=1 KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 \
    KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 \
    setsid dbus-run-session -- bash -c "$(declare -f session); keys_fifo=$keys_fifo \
      socket=$socket session \"\$@\"" session "$runtime" "$keys" "$dir/keys.log" "$interpreter" \
      "$kwin" \
    </dev/null >"$dir/kwin.log" 2>&1 &
  echo $! >"$dir/pid"
  # KWin, its bus, its clients and its runtime folder within a second of the owner's end, however
  # the owner ended (SIGKILL too).
  [ -z "$owner" ] || start_watcher "$dir/watcher" "$owner" "$(cat "$dir/pid")" dbus-run-sessio \
    "$(realpath "${BASH_SOURCE[0]}")" stop "$dir"
  # The key client makes its FIFO once it has KWin's fake input: KWin then takes clients. It
  # writes nothing unless it fails.
  for _ in $(seq $((startup_timeout_s * 50))); do
    [ -p "$runtime/$keys_fifo" ] && { echo "KWin is on $runtime/$socket"; return 0; }
    if ! running "$(cat "$dir/pid")" || [ -s "$dir/keys.log" ]; then break; fi
    sleep 0.02
  done
  echo "KWin did not start; its log ($dir/kwin.log) and the key client's ($dir/keys.log):" >&2
  cat "$dir/kwin.log" "$dir/keys.log" >&2 || true
  stop
  exit 1
}

case $cmd in
  start) start ;;
  stop) stop ;;
  *) usage ;;
esac
