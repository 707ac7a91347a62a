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

# True while PID is a running process of the program NAME. Once a server has ended, its number
# goes to the next process or thread that the system starts when its numbers wrap around, which on
# a busy machine (numbers up to 32768) takes seconds: a number alone may name another program.
is_process() { # PID NAME
  running "$1" && [ "$(cat "/proc/$1/comm" 2>/dev/null)" = "$2" ]
}

# Asks TARGET (PID, or -PGID for a process group) to end, waits up to SECONDS for PID to end,
# then kills TARGET; while PID is not the program NAME, it signals no process, only the group (a
# group's number stays taken while the group has members).
end_process() { # SECONDS PID NAME [TARGET]
  local pid=$2 name=$3 target=${4:-$2}
  if is_process "$pid" "$name"; then
    kill -TERM -- "$target" 2>/dev/null || true
    for _ in $(seq $(($1 * 50))); do is_process "$pid" "$name" || break; sleep 0.02; done
  fi
  if [ "$target" != "$pid" ] || is_process "$pid" "$name"; then
    kill -KILL -- "$target" 2>/dev/null || true
  fi
}

# The owner a server started by a CTest fixture is tied to when its starter names none: the
# ctest process of the run (TEST_RUN_PID, which tests/support/run-session.cmake sets), so that
# an interrupted run leaves no server behind.
default_owner() {
  echo "${TEST_RUN_PID:-}"
}

# Starts watch-owner.sh in a session of its own, so that it ends SERVER (the program NAME) with
# ACTION once OWNER has ended, and writes its number to FILE, for end_watcher.
start_watcher() { # FILE OWNER SERVER NAME ACTION...
  local file=$1
  shift
  setsid "$(dirname "${BASH_SOURCE[0]}")/watch-owner.sh" "$@" </dev/null >/dev/null 2>&1 &
  echo $! >"$file"
}

# True while PID runs watch-owner.sh: bash, by the script's #! line, with the script's path as
# its first argument.
is_watcher() { # PID
  running "$1" &&
    [[ "$(tr '\0' '\n' <"/proc/$1/cmdline" 2>/dev/null | sed -n 2p)" == */watch-owner.sh ]]
}

# Ends the watcher that start_watcher wrote to FILE, with its sleep: a server's "stop" leaves
# no process behind. A "stop" that the watcher itself runs, in its group, leaves it be.
end_watcher() { # FILE
  local pid
  [ -f "$1" ] || return 0
  pid=$(cat "$1")
  if is_watcher "$pid" && [ "$(ps -o pgid= -p $$ | tr -d ' ')" != "$pid" ]; then
    kill -TERM -- "-$pid" 2>/dev/null || true
  fi
  rm -f "$1"
}
