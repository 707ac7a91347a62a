#!/usr/bin/env bash
# Starts or stops the tests' own headless Wayland compositor, so that no test ever touches the
# user's desktop:
#   weston.sh start DIR MODULE [OWNER]
#                                starts Weston with the test control MODULE loaded, in a private
#                                runtime folder (mode 0700) whose path it writes to DIR/runtime;
#                                with OWNER, a process number, Weston also ends when that
#                                process ends (under CTest, OWNER defaults to the run's
#                                ctest, TEST_RUN_PID)
#   weston.sh stop DIR           stops the Weston that "start" left in DIR, and its clients
# Clients reach it with XDG_RUNTIME_DIR set to that folder and WAYLAND_DISPLAY=wayland-test; the
# test control FIFO is test-control in the same folder, and no-libdecor-plugins there is an empty
# folder, for a client's LIBDECOR_PLUGIN_DIR.
set -euo pipefail

readonly startup_timeout_s=20 stop_timeout_s=5
readonly socket=wayland-test control=test-control
cmd=${1:-} dir=${2:-} module=${3:-} owner=${4:-}
usage() { echo "usage: weston.sh start DIR MODULE [OWNER_PID] | stop DIR" >&2; exit 2; }
die() { echo "$*" >&2; exit 1; }
[ -n "$dir" ] || usage
# shellcheck source=tests/support/processes.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/processes.sh"

stop() {
  local pid runtime
  if [ -f "$dir/pid" ]; then
    pid=$(cat "$dir/pid")
    # Weston leads its own process group, which holds the clients it launched.
    end_process "$stop_timeout_s" "$pid" weston "-$pid"
    rm -f "$dir/pid"
  fi
  end_watcher "$dir/watcher"
  if [ -f "$dir/runtime" ]; then
    runtime=$(cat "$dir/runtime")
    case $runtime in */weston-test.*) rm -rf "$runtime" ;; esac
    rm -f "$dir/runtime"
  fi
}

# No animations, no panel and no idle blanking, so that a screenshot shows each window as its
# client drew it; a plain desktop colour, so that anything drawn around a window shows.
write_config() {
  cat >"$1" <<'EOF'
[core]
idle-time=0
[shell]
panel-position=none
background-image=
background-color=0xff336699
startup-animation=none
animation=none
close-animation=none
focus-animation=none
EOF
}

# Weston's CPU renderer: --use-pixman up to Weston 11 (Debian 12 has 10), --renderer=pixman after.
pixman_option() {
  if weston --help 2>&1 | grep -q -- '--renderer='; then
    echo --renderer=pixman
  else
    echo --use-pixman
  fi
}

start() {
  local runtime renderer
  command -v weston >/dev/null || die "weston is missing: run scripts/test, or install weston"
  [ -f "$module" ] || die "the test control module '$module' is missing: build the tests first"
  owner=${owner:-$(default_owner)}
  [ -z "$owner" ] || kill -0 "$owner" 2>/dev/null || die "no process $owner to tie Weston to"
  # Weston looks for a module named by a relative path in its own module folder.
  module=$(realpath "$module")
  mkdir -p "$dir"
  stop
  # A short path outside the build tree: a socket's path must fit in 108 bytes.
  runtime=$(mktemp -d "${TMPDIR:-/tmp}/weston-test.XXXXXX")
  chmod 0700 "$runtime"
  echo "$runtime" >"$dir/runtime"
  mkfifo "$runtime/$control"
  mkdir "$runtime/no-libdecor-plugins"
  write_config "$runtime/weston.ini"
  renderer=$(pixman_option)
  # setsid: Weston and its clients in a process group of their own, for "stop". --debug: the
  # screenshooter needs Weston's debug protocol. Its output goes to a log, so that CTest does not
  # wait for it to close.
  env -u DISPLAY -u WAYLAND_DISPLAY -u WAYLAND_SOCKET \
    XDG_RUNTIME_DIR="$runtime" WESTON_TEST_CONTROL="$runtime/$control" \
    setsid weston --backend=headless-backend.so "$renderer" --width=1024 --height=768 \
    --socket="$socket" --config="$runtime/weston.ini" --modules="$module" --debug \
    </dev/null >"$dir/weston.log" 2>&1 &
  echo $! >"$dir/pid"
  # Weston and its clients within a second of the owner's end, however the owner ended.
  [ -z "$owner" ] || start_watcher "$dir/watcher" "$owner" "$(cat "$dir/pid")" weston \
    kill -TERM -- "-$(cat "$dir/pid")"
  for _ in $(seq $((startup_timeout_s * 50))); do
    [ -S "$runtime/$socket" ] && { echo "Weston is on $runtime/$socket"; return 0; }
    running "$(cat "$dir/pid")" || break
    sleep 0.02
  done
  echo "Weston did not start; its log:" >&2
  cat "$dir/weston.log" >&2
  stop
  exit 1
}

case $cmd in
  start) start ;;
  stop) stop ;;
  *) usage ;;
esac
