#!/usr/bin/env bash
# Makes or removes the throw-away Wine prefix that the Windows tests run the program in:
#   wine-prefix.sh start DIR   makes a 32-bit prefix in DIR without asking anything
#   wine-prefix.sh stop DIR    ends the prefix's Wine processes and removes DIR
# Mono, Gecko and the menu builder are switched off: the program needs none of them, and the menu
# builder would write desktop entries into the user's home.
set -euo pipefail

readonly action=$1 prefix=$2
export WINEPREFIX=$prefix WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="

case $action in
  start)
    rm -rf "$prefix"
    # Making a prefix needs no display; it must not open windows on the user's.
    env -u DISPLAY -u WAYLAND_DISPLAY wineboot --init >/dev/null 2>&1 ||
      { echo "wineboot could not make a Wine prefix in $prefix; is wine32:i386 installed?" >&2; exit 1; }
    wineserver --wait
    ;;
  stop)
    [ -d "$prefix" ] || exit 0
    wineserver --kill 2>/dev/null || true
    wineserver --wait 2>/dev/null || true
    rm -rf "$prefix"
    ;;
  *)
    echo "usage: wine-prefix.sh start|stop DIR" >&2
    exit 2
    ;;
esac
