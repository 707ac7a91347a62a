#!/usr/bin/env bash
# Makes or stops the Wine prefix that the Windows tests run the program in:
#   wine-prefix.sh start DIR   makes a 32-bit prefix in DIR without asking anything, or keeps the
#                              one a run before made there with the same Wine
#   wine-prefix.sh session DIR DISPLAY_FILE
#                              starts the prefix's Wine session on the X display whose number
#                              DISPLAY_FILE holds: a Wine server that stays up until "stop", and
#                              the desktop process
#   wine-prefix.sh stop DIR    ends the prefix's Wine processes
# Mono, Gecko and the menu builder are switched off: the program needs none of them, and the menu
# builder would write desktop entries into the user's home. Making a prefix costs seconds of CPU
# (wineboot), so it stays in DIR for the next run; `rm -rf DIR` removes it.
set -euo pipefail

readonly action=$1 prefix=$2
export WINEPREFIX=$prefix WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
# Written once wineboot has made the prefix: the Wine that made it.
readonly stamp=$prefix/made-by

end_processes() {
  [ -d "$prefix" ] || return 0
  wineserver --kill 2>/dev/null || true
  wineserver --wait 2>/dev/null || true
}

# True once the desktop process of this prefix runs (each set-up of the pool has its own).
desktop_running() {
  local pid
  for pid in $(pgrep -f -x 'C:\\windows\\system32\\explorer.exe /desktop'); do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$prefix" && return 0
  done
  return 1
}

case $action in
  start)
    wine_version=$(wine --version)
    end_processes
    if [ "$(cat "$stamp" 2>/dev/null)" = "$wine_version" ]; then
      echo "kept the prefix that $wine_version made in $prefix"
      exit 0
    fi
    rm -rf "$prefix"
    # Wine makes the prefix's folder, but not the folders above it.
    mkdir -p "$(dirname "$prefix")"
    # Making a prefix needs no display; it must not open windows on the user's.
    env -u DISPLAY -u WAYLAND_DISPLAY wineboot --init >/dev/null 2>&1 ||
      { echo "wineboot could not make a Wine prefix in $prefix; is wine32:i386 installed?" >&2; exit 1; }
    wineserver --wait
    echo "$wine_version" >"$stamp"
    echo "$wine_version made a prefix in $prefix"
    ;;
  session)
    # Up before the set-up's first case, so that no case waits for the server, Wine's services
    # and the desktop process to start, or runs while they do.
    display_file=${3:?usage: wine-prefix.sh session DIR DISPLAY_FILE}
    DISPLAY=:$(cat "$display_file")
    export DISPLAY
    end_processes
    # Both outlive this script: their output must not hold CTest's pipes open.
    wineserver --persistent </dev/null >/dev/null 2>&1 || {
      echo "Wine's server did not start in $prefix: did a Wine program start there first?" >&2
      exit 1
    }
    wine explorer /desktop </dev/null >/dev/null 2>&1 &
    for _ in $(seq 300); do
      desktop_running && exit 0
      sleep 0.1
    done
    echo "Wine's desktop process did not start in $prefix" >&2
    exit 1
    ;;
  stop)
    end_processes
    ;;
  *)
    echo "usage: wine-prefix.sh start|stop DIR | session DIR DISPLAY_FILE" >&2
    exit 2
    ;;
esac
