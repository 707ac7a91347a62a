#!/usr/bin/env bash
# Checks which SDL 3 an unpacked Linux package's executable loads: package-sdl.sh EXE DIR
# [LAUNCHER...], where DIR is the package's own SDL folder, or "system" when the package relies on
# the system's SDL, and LAUNCHER runs an executable of another architecture (qemu-aarch64-static
# -L /). The dynamic loader itself lists what it loads (LD_TRACE_LOADED_OBJECTS, as ldd has it do),
# so the list is the one the executable gets under the launcher too, where ldd cannot read it.
set -euo pipefail

readonly exe=$1 expected=$2
shift 2
fail() { printf '%s: %s\n' "$exe" "$*" >&2; exit 1; }

loaded=$(LD_TRACE_LOADED_OBJECTS=1 "$@" "$exe") || fail "the loader could not list its libraries: $loaded"
lib=$(sed -n -E 's/^[[:space:]]*libSDL3\.so\.0 => (.*) \(0x[0-9a-f]+\)$/\1/p' <<<"$loaded")
[ -n "$lib" ] || fail "does not find libSDL3.so.0: $(grep libSDL3 <<<"$loaded" || true)"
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
