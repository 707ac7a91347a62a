# shellcheck shell=bash
# A private X server for the bench and its test: sourced, never run alone. start_xvfb DIR starts
# Xvfb on the first free display (it picks one itself and reports it through -displayfd), sets
# DISPLAY to it and xvfb_pid to its process; stop_xvfb ends it. The server gets SIGKILL if the
# shell that started it dies, so that it never outlives its user.

readonly xvfb_screen=1024x768x24
xvfb_pid=

start_xvfb() {
  local dir=$1 display_file=$1/xvfb-display waited=0
  : >"$display_file"
  setpriv --pdeathsig KILL Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 "$xvfb_screen" \
    3>"$display_file" >"$dir/xvfb.log" 2>&1 </dev/null &
  xvfb_pid=$!
  # Xvfb writes the display number and a newline once it accepts clients.
  until grep -q '^[0-9][0-9]*$' "$display_file"; do
    kill -0 "$xvfb_pid" 2>/dev/null || die "Xvfb did not start; its messages: $(cat "$dir/xvfb.log")"
    [ "$waited" -lt 200 ] || die "Xvfb did not report a display within 10 s; see $dir/xvfb.log"
    sleep 0.05
    waited=$((waited + 1))
  done
  DISPLAY=:$(cat "$display_file")
  export DISPLAY
}

stop_xvfb() {
  [ -n "$xvfb_pid" ] || return 0
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=
}
