#!/usr/bin/env bash
# Starts or stops a headless sway of a case's own, so that no case ever touches the user's desktop:
#   sway.sh start DIR [OWNER]   starts sway (wlroots' headless back end, its CPU renderer, no
#                               input devices and no Xwayland) in a private runtime folder (mode
#                               0700) whose path it writes to DIR/runtime, and its log to
#                               DIR/sway.log; with OWNER, a process number, sway also ends when
#                               that process ends
#   sway.sh stop DIR            stops the sway that "start" left in DIR, and its clients
# sway refuses to run as root: as root it runs as nobody, in a runtime folder that nobody owns,
# which root's clients still reach. Clients reach it with XDG_RUNTIME_DIR set to that folder and
# WAYLAND_DISPLAY set to the wayland-N socket there; swaymsg with SWAYSOCK set to the sway-ipc.*
# socket there; no-libdecor-plugins there is an empty folder, for a client's LIBDECOR_PLUGIN_DIR.
set -euo pipefail

readonly startup_timeout_s=20 stop_timeout_s=5 nobody=65534
cmd=${1:-} dir=${2:-} owner=${3:-}
usage() { echo "usage: sway.sh start DIR [OWNER_PID] | stop DIR" >&2; exit 2; }
die() { echo "$*" >&2; exit 1; }
[ -n "$dir" ] || usage
# shellcheck source=tests/support/processes.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../support/processes.sh"

stop() {
  local pid runtime
  end_watcher "$dir/watcher"
  if [ -f "$dir/pid" ]; then
    pid=$(cat "$dir/pid")
    # sway leads its own process group, which holds the clients it launched (swaybg).
    end_process "$stop_timeout_s" "$pid" sway "-$pid"
    rm -f "$dir/pid"
  fi
  if [ -f "$dir/runtime" ]; then
    runtime=$(cat "$dir/runtime")
    case $runtime in */sway-test.*) rm -rf "$runtime" ;; esac
    rm -f "$dir/runtime"
  fi
}

# One 1024 x 768 output in a plain colour, so that anything drawn around a window shows; the
# window's title bar and border as a desktop's sway draws them; the keyboard's focus moved only
# by the windows that map.
write_config() {
  cat >"$1" <<'EOF'
xwayland disable
output HEADLESS-1 resolution 1024x768 background #336699 solid_color
default_border normal
focus_follows_mouse no
EOF
}

# The sockets sway makes in its runtime folder: both there once it is ready for clients.
ready() { # RUNTIME
  compgen -G "$1/wayland-[0-9]*" >/dev/null && compgen -G "$1/sway-ipc.*.sock" >/dev/null
}

start() {
  local runtime tool as_user=()
  for tool in sway swaymsg grim wtype; do
    command -v "$tool" >/dev/null || die "$tool is missing: run scripts/test, or install sway grim wtype"
  done
  [ -z "$owner" ] || kill -0 "$owner" 2>/dev/null || die "no process $owner to tie sway to"
  mkdir -p "$dir"
  stop
  # A short path outside the build tree: a socket's path must fit in 108 bytes.
  runtime=$(mktemp -d "${TMPDIR:-/tmp}/sway-test.XXXXXX")
  echo "$runtime" >"$dir/runtime"
  mkdir "$runtime/no-libdecor-plugins"
  write_config "$runtime/config"
  chmod 0700 "$runtime"
  if [ "$(id -u)" = 0 ]; then
    chown -R "$nobody:$nobody" "$runtime"
    as_user=(setpriv --reuid="$nobody" --regid="$nobody" --clear-groups)
  fi
  # setsid: sway and its clients in a process group of their own, for "stop". Only the variables
  # it needs: none of the user's session. Its output goes to a log, so that CTest does not wait
  # for it to close.
  env -i PATH="$PATH" HOME="$runtime" XDG_RUNTIME_DIR="$runtime" WLR_BACKENDS=headless \
    WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    setsid "${as_user[@]}" sway -c "$runtime/config" </dev/null >"$dir/sway.log" 2>&1 &
  echo $! >"$dir/pid"
  # sway, its clients and its runtime folder within a second of the owner's end, however the
  # owner ended (SIGKILL too).
  [ -z "$owner" ] || start_watcher "$dir/watcher" "$owner" "$(cat "$dir/pid")" sway \
    "$(realpath "${BASH_SOURCE[0]}")" stop "$dir"
  for _ in $(seq $((startup_timeout_s * 50))); do
    ready "$runtime" && { echo "sway is on $runtime"; return 0; }
    running "$(cat "$dir/pid")" || break
    sleep 0.02
  done
  echo "sway did not start; its log ($dir/sway.log):" >&2
  cat "$dir/sway.log" >&2
  stop
  exit 1
}

case $cmd in
  start) start ;;
  stop) stop ;;
  *) usage ;;
esac
