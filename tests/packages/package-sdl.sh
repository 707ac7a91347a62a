#!/usr/bin/env bash
# Checks which SDL 3 an unpacked Linux package's executable loads: package-sdl.sh EXE DIR, where
# DIR is the package's own SDL folder, or "system" when the package relies on the system's SDL.
set -euo pipefail

readonly exe=$1 expected=$2
fail() { printf '%s: %s\n' "$exe" "$*" >&2; exit 1; }

lib=$(ldd "$exe" | sed -n -E 's/^[[:space:]]*libSDL3\.so\.0 => (.*) \(0x[0-9a-f]+\)$/\1/p')
[ -n "$lib" ] || fail "does not find libSDL3.so.0: $(ldd "$exe" | grep libSDL3 || true)"
package_root=$(realpath "$(dirname "$exe")/..")
if [ "$expected" = system ]; then
  case $(realpath "$lib") in
    "$package_root"/*) fail "loads $lib from the package, not the system's SDL" ;;
  esac
else
  [ "$(dirname "$(realpath "$lib")")" = "$(realpath "$expected")" ] ||
    fail "loads $lib, not the SDL in $expected"
fi
echo "$exe loads $lib"
