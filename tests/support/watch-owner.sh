#!/usr/bin/env bash
# Ends a test server once the process that owns it has ended, however the owner ended (SIGKILL,
# Ctrl+C, `ctest --stop-on-failure` too):
#   watch-owner.sh OWNER SERVER NAME ACTION...
# While the processes OWNER and SERVER both run, it waits; if SERVER is still the program NAME
# (any program, for "-") once OWNER has ended, it runs ACTION (which ends the server). It ends
# with SERVER. For a server whose process it cannot name (SERVER "-": a Wine server, which
# leaves its starter), it waits for OWNER alone and then runs ACTION. The scripts
# that start servers run it in a session of its own (setsid) and end it with its group in their
# "stop" (end_watcher in processes.sh), so that it never outlives the server it watches.
set -euo pipefail
# shellcheck source=tests/support/processes.sh
source "$(dirname "${BASH_SOURCE[0]}")/processes.sh"

[ $# -ge 4 ] || { echo "usage: watch-owner.sh OWNER SERVER NAME ACTION..." >&2; exit 2; }
owner=$1 server=$2 name=$3
shift 3
if [ "$server" = - ]; then
  while running "$owner"; do sleep 1; done
  "$@" || true
  exit 0
fi
while running "$owner" && running "$server"; do sleep 1; done
if [ "$name" = - ] && running "$server" || is_process "$server" "$name"; then "$@" || true; fi
