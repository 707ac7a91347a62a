#!/usr/bin/env bash
# Runs the Windows executable under Wine with its direct3d11 renderer and checks one fact:
#   wine-direct3d.sh loads EXE        by default the library loads d3d11.dll and dxgi.dll, and
#                                     creates direct3d11, but never loads an HLSL compiler
#                                     (d3dcompiler_*.dll): its shaders are precompiled
#   wine-direct3d.sh no-direct3d EXE  with SDL_RENDER_DRIVER=direct3d11 on a Wine whose Direct3D
#                                     is switched off (wined3d.dll disabled), the program logs
#                                     its one "Renderer creation error: ..." and ends with 1
# WINEPREFIX, WINEDLLOVERRIDES and XVFB_DISPLAY_FILE (the X server's display) come from CTest.
set -euo pipefail

readonly check=$1 exe=$2
log=$(mktemp)
trap 'rm -f "$log"' EXIT
DISPLAY=:$(cat "$XVFB_DISPLAY_FILE")
export DISPLAY SDL_VIDEO_DRIVER=windows
unset SDL_RENDER_DRIVER

fail() { printf '%s\n--- the run'\''s output:\n' "$*" >&2; cat "$log" >&2; exit 1; }

# The program's own lines and the library's, as Wine shows the debugger output (warn+seh).
logged() { sed -n -E 's/^[0-9a-f]+:warn:seh:OutputDebugStringA "(.*)\\r\\n"$/\1/p' "$log"; }

case $check in
  loads)
    SDL_LOGGING=render=info WINEDEBUG=-all,warn+seh,+loaddll wine "$exe" >"$log" 2>&1 &
    pid=$!
    # It runs until it is ended: once it has created its renderer and drawn a while, it is.
    for _ in $(seq 300); do
      grep -q 'Created renderer' "$log" && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    sleep 1
    kill "$pid" 2>/dev/null || true
    wait "$pid" || true
    logged | grep -qx 'Created renderer: direct3d11' || fail "the library did not create direct3d11"
    loaded=$(sed -n -E 's/.*:trace:loaddll:.*Loaded L"[^"]*\\\\([^"\\]+)".*/\1/p' "$log" |
      tr '[:upper:]' '[:lower:]' | sort -u)
    for dll in d3d11.dll dxgi.dll; do
      grep -qx "$dll" <<<"$loaded" || fail "$dll was not loaded"
    done
    if grep -q '^d3dcompiler' <<<"$loaded"; then
      fail "an HLSL compiler was loaded: $(grep '^d3dcompiler' <<<"$loaded" | paste -s -d ' ')"
    fi
    printf 'loaded: %s\n' "$(grep -E '^(d3d|dxgi|wined3d)' <<<"$loaded" | paste -s -d ' ')"
    ;;
  no-direct3d)
    status=0
    SDL_RENDER_DRIVER=direct3d11 WINEDEBUG=-all,warn+seh \
      WINEDLLOVERRIDES="$WINEDLLOVERRIDES;wined3d=d" timeout 60 wine "$exe" >"$log" 2>&1 || status=$?
    [ "$status" = 1 ] || fail "it ended with status $status, not 1"
    messages=$(logged | grep -E '^(SDL init|Window creation|Renderer creation) error: ' || true)
    [ "$(grep -c . <<<"$messages")" = 1 ] || fail "it logged $(grep -c . <<<"$messages") messages of its own, not 1"
    grep -Eq '^Renderer creation error: .+' <<<"$messages" || fail "its message is not a renderer creation error: $messages"
    printf '%s\n' "$messages"
    ;;
  *)
    echo "usage: wine-direct3d.sh loads|no-direct3d EXE" >&2
    exit 2
    ;;
esac
