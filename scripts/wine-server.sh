# shellcheck shell=bash
# Ending a Wine prefix's server without leaving anything behind; sourced by d3d11-shaders.sh and
# tests/windows/wine-prefix.sh, never run alone.

# Ends the server of the prefix that WINEPREFIX names, with its programs, and removes the folder
# that held its socket. Wine keeps that folder outside the prefix, where no setting moves it:
# Wine 10 (Debian 13) in /run/user/UID/wine/server-DEV-INODE, the user's session folder (or in
# /tmp/.wine-UID where there is none); Debian 12's Wine 8 in a folder named in the prefix's file
# "wineserver", made in /run/user/UID, TMPDIR or /tmp. Left there, they pile up.
end_wine_server() {
  local uid dev inode name base
  wineserver --kill 2>/dev/null || true
  wineserver --wait 2>/dev/null || true
  [ -d "$WINEPREFIX" ] || return 0
  uid=$(id -u)
  read -r dev inode < <(stat -c '%d %i' "$WINEPREFIX")
  name=$(printf 'server-%x-%x' "$dev" "$inode")
  for base in "/run/user/$uid/wine" "/tmp/.wine-$uid"; do
    [ ! -d "$base/$name" ] || rm -rf "${base:?}/$name"
    rmdir "$base" 2>/dev/null || true
  done
  if name=$(cat "$WINEPREFIX/wineserver" 2>/dev/null) && [[ $name == wine-?????? ]]; then
    for base in "/run/user/$uid" "${TMPDIR:-/tmp}" /tmp; do
      [ ! -d "$base/$name" ] || rm -rf "${base:?}/$name"
    done
    rm -f "$WINEPREFIX/wineserver"
  fi
}
