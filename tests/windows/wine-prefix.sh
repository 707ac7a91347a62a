#!/usr/bin/env bash
# Makes or stops the Wine prefix that the Windows tests run the program in:
#   wine-prefix.sh start DIR   makes a prefix in DIR without asking anything, or keeps the one a
#                              run before made there with the same Wine: 32-bit, or 64-bit when
#                              WINEARCH is win64
#   wine-prefix.sh session DIR DISPLAY_FILE KEEPER
#                              starts the prefix's Wine session on the X display whose number
#                              DISPLAY_FILE holds: a Wine server that stays up until "stop", and
#                              the desktop, which the Windows program KEEPER (desktop_keeper.cpp)
#                              makes and keeps; their output and Wine's errors go to
#                              DIR/session.log. Under CTest they end within a second of the
#                              run's ctest (TEST_RUN_PID), however it ended
#   wine-prefix.sh stop DIR    ends the prefix's Wine processes
# WINE names the Wine loader that runs the prefix's programs (default: wine).
# Mono, Gecko and the menu builder are switched off: the program needs none of them, and the menu
# builder would write desktop entries into the user's home. Making a prefix costs seconds of CPU
# (wineboot), so it stays in DIR for the next run; `rm -rf DIR` removes it.
set -euo pipefail
# shellcheck source=tests/support/processes.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/processes.sh"
# shellcheck source=scripts/wine-server.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/wine-server.sh"

readonly action=$1 prefix=$2 wine=${WINE:-wine}
export WINEPREFIX=$prefix WINEARCH=${WINEARCH:-win32} WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
# Written once wineboot has made the prefix: the Wine that made it.
readonly stamp=$prefix/made-by
# The watcher that ends the session when the run that started it ends.
readonly watcher=$prefix/session.watcher
# The package whose loader runs the prefix's programs.
wine_package=wine32:i386
[ "$WINEARCH" != win64 ] || wine_package=wine64

end_processes() {
  [ -d "$prefix" ] || return 0
  end_watcher "$watcher"
  end_wine_server
}

case $action in
  start)
    wine_version=$("$wine" --version)
    end_processes
    if [ "$(cat "$stamp" 2>/dev/null)" = "$wine_version" ]; then
      echo "kept the prefix that $wine_version made in $prefix"
      exit 0
    fi
    rm -rf "$prefix"
    # Wine makes the prefix's folder, but not the folders above it.
    mkdir -p "$(dirname "$prefix")"
    # Making a prefix needs no display; it must not open windows on the user's.
    env -u DISPLAY -u WAYLAND_DISPLAY "$wine" wineboot --init >/dev/null 2>&1 ||
      { echo "wineboot could not make a $WINEARCH Wine prefix in $prefix; is $wine_package installed?" >&2; exit 1; }
    wineserver --wait
    echo "$wine_version" >"$stamp"
    echo "$wine_version made a prefix in $prefix"
    ;;
  session)
    # Up before the set-up's first case, so that no case waits for the server, Wine's services
    # and the desktop to start, or runs while they do.
    usage="usage: wine-prefix.sh session DIR DISPLAY_FILE KEEPER"
    display_file=${3:?$usage} keeper=${4:?$usage}
    DISPLAY=:$(cat "$display_file")
    export DISPLAY
    end_processes
    # Both outlive this script: their output must not hold CTest's pipes open. It goes to the
    # session's log, with Wine's errors; a case that fails keeps a copy of it
    # (tests/support/server_logs.h).
    log=$prefix/session.log
    : >"$log"
    # The server and what it runs end within a second of the run's ctest, however it ended.
    owner=$(default_owner)
    [ -z "$owner" ] || start_watcher "$watcher" "$owner" - - "$0" stop "$prefix"
    WINEDEBUG=-all,err+all wineserver --persistent </dev/null >>"$log" 2>&1 || {
      echo "Wine's server did not start in $prefix: did a Wine program start there first?" >&2
      exit 1
    }
    # Wine hands the desktop process that it starts for the keeper the keeper's standard error.
    said=$prefix/desktop-keeper.out
    WINEDEBUG=-all,err+all "$wine" "$keeper" </dev/null >"$said" 2>>"$log" &
    for _ in $(seq 300); do
      grep -q '^ready' "$said" && exit 0
      kill -0 $! 2>/dev/null || break
      sleep 0.1
    done
    echo "Wine's desktop was not made in $prefix: $(tr -d '\r' <"$said"); the session's log: $log" >&2
    exit 1
    ;;
  stop)
    end_processes
    ;;
  *)
    echo "usage: wine-prefix.sh start|stop DIR | session DIR DISPLAY_FILE KEEPER" >&2
    exit 2
    ;;
esac
