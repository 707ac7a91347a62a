# shellcheck shell=bash
# What the scripts that start the tests' servers (xvfb.sh, openbox.sh, tests/wayland/weston.sh)
# share about the processes they start and stop; sourced by them, never run alone.

# True while the process runs. A server outlives the run of the script that started it, so once
# it ends it waits for init to reap it, which here may take a second or more: a zombie, ended but
# not yet reaped, does not count.
running() { # PID
  local state
  state=$(sed -E 's/.*\) (.).*/\1/' "/proc/$1/stat" 2>/dev/null) || return 1
  [ "$state" != Z ]
}

# Asks TARGET (PID, or -PGID for a process group) to end, waits up to SECONDS for PID to end,
# then kills TARGET.
end_process() { # SECONDS PID [TARGET]
  local target=${3:-$2}
  kill -TERM -- "$target" 2>/dev/null || true
  for _ in $(seq $(($1 * 50))); do running "$2" || break; sleep 0.02; done
  kill -KILL -- "$target" 2>/dev/null || true
}
