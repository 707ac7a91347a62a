#!/usr/bin/env bash
# The SDL cache's key (sdl3_cache_key in scripts/sdl3.sh), through the set-up's own steps for the
# web and Windows SDLs and the generic one for Linux: a set-up whose build options, or whose
# files that the build reads, have changed builds anew; one that has not finds its entry, from any
# clone of the same tree; entries from before the key are left alone. Nothing is downloaded or
# built: the source's fetch, SDL's build and the shaders' compilation are stand-ins that record
# what they would have done, in scratch copies of scripts/ and cmake/ with a cache of their own.
set -euo pipefail

source_tree=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
readonly source_tree
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CACHE_HOME=$work/cache
readonly cache=$XDG_CACHE_HOME/sdl3-window
failures=0

make_clone() { # DIR
  mkdir -p "$1"
  cp -R "$source_tree/scripts" "$source_tree/cmake" "$1/"
}

# Runs the set-up of TARGET (web, windows-i686 or linux-x86_64) from the clone CLONE, with the
# stand-ins, and prints what they did: "fetch", "shaders NAME", "build NAME", one a line.
run_setup() { # CLONE TARGET
  local events=$work/events
  : >"$events"
  bash -c '
    set -euo pipefail
    source "$1/scripts/lib.sh"
    source "$1/scripts/web.sh"
    events=$2
    fetch_sdl3_source() {
      [ -z "${sdl3_version:-}" ] || return 0
      echo fetch >>"$events"
      sdl3_version=3.2.10 sdl3_source_dir=/nonexistent
    }
    build_sdl3() { echo "build ${1##*/}" >>"$events"; mkdir -p "$1"; }
    ensure_d3d11_shaders() {
      local key shader
      key=$(d3d11_shaders_key)
      newest_d3d11_shaders "$cache_root/d3d11-shaders-$sdl3_version"-*-"$key" && return 0
      d3d11_shaders_dir=$cache_root/d3d11-shaders-$sdl3_version-libwine-10.0-$key
      echo "shaders ${d3d11_shaders_dir##*/}" >>"$events"
      mkdir -p "$d3d11_shaders_dir"
      for shader in "${d3d11_shaders[@]}"; do echo "{}" >"$d3d11_shaders_dir/${shader%% *}.h"; done
    }
    is_sdl3_web_prefix() { [ -d "$1" ]; }
    is_sdl3_windows_prefix() { [ -d "$1" ]; }
    is_sdl3_linux_prefix() { [ -d "$1" ]; }
    case $3 in
      web) ensure_sdl3_web ;;
      windows-i686) ensure_sdl3_windows ;;
      *) ensure_cached_sdl3 "$3" is_sdl3_linux_prefix ;;
    esac
  ' sdl3-cache-key "$1" "$events" "$2"
  cat "$events"
}

# Runs the set-up of TARGET from CLONE and checks whether it built SDL (BUILDS: yes or no), and
# that the presets' link for a cross-built SDL points at an entry of the cache with a key.
expect() { # CLONE TARGET BUILDS WHAT
  local clone=$1 target=$2 builds=$3 what=$4 events link built=no
  events=$(run_setup "$clone" "$target")
  grep -q '^build ' <<<"$events" && built=yes
  if [ "$built" != "$builds" ]; then
    printf 'FAIL: %s, %s: built %s, expected %s; the stand-ins did:\n%s\n' "$target" "$what" \
      "$built" "$builds" "${events:-nothing}"
    failures=$((failures + 1))
    return 0
  fi
  if [ "$builds" = no ] && grep -q '^fetch' <<<"$events"; then
    printf 'FAIL: %s, %s: fetched the source to find a cached build\n' "$target" "$what"
    failures=$((failures + 1))
    return 0
  fi
  case $target in web | windows-i686)
    link=$(readlink "$clone/build/sdl3/$target" || true)
    if ! [[ -d $link && ${link##*/} =~ ^sdl3-3\.2\.10-$target-[0-9a-f]{12}$ ]]; then
      printf 'FAIL: %s, %s: build/sdl3/%s points at "%s"\n' "$target" "$what" "$target" "$link"
      failures=$((failures + 1))
      return 0
    fi
    ;;
  esac
  printf 'ok: %s, %s: built %s\n' "$target" "$what" "$built"
}

# Runs the set-up of TARGET from CLONE with another user's cache (another home folder), and checks
# that it would build the entry of the same name as the one in the first cache: no path of the
# cache is in the key.
expect_same_key() { # CLONE TARGET
  local events name
  events=$(XDG_CACHE_HOME=$work/another-home/.cache run_setup "$1" "$2")
  name=$(sed -n 's/^build //p' <<<"$events")
  if [ -z "$name" ] || [ ! -d "$cache/$name" ]; then
    printf 'FAIL: %s, another user'"'"'s cache: built "%s", which is not in the first cache:\n%s\n' \
      "$2" "$name" "$(ls "$cache")"
    failures=$((failures + 1))
    return 0
  fi
  printf 'ok: %s, another user'"'"'s cache: the same key, %s\n' "$2" "${name##*-}"
}

change() { # FILE TEXT: appends a line to a file, a comment in its language
  printf '%s\n' "$2" >>"$1"
}

# Replaces OLD with NEW in FILE, and fails the test when FILE has no OLD.
replace() { # FILE OLD NEW
  grep -q -F -e "$2" "$1" || { echo "FAIL: $1 has no \"$2\" to change" >&2; exit 1; }
  sed -i "s|$2|$3|" "$1"
}

a=$work/a b=$work/b
make_clone "$a"
make_clone "$b"
# An entry from before the key, which the set-up must neither take nor touch.
mkdir -p "$cache/sdl3-3.2.10-web" "$cache/sdl3-3.2.10-linux-x86_64"
echo old >"$cache/sdl3-3.2.10-web/marker"

expect "$a" web yes "the first run, beside an entry from before the key"
expect "$a" web no "a second run"
expect "$b" web no "another clone of the same tree"
cp "$a/cmake/emscripten/em_js_deps.h" "$work/em_js_deps.h"
change "$a/cmake/emscripten/em_js_deps.h" "/* changed */"
expect "$a" web yes "its force-included header changed"
cp "$work/em_js_deps.h" "$a/cmake/emscripten/em_js_deps.h"
expect "$a" web no "that header as it was"
replace "$a/scripts/web.sh" "-DSDL_STATIC=ON" "-DSDL_STATIC=ON -DSDL_CAMERA=OFF"
expect "$a" web yes "an SDL option more in scripts/web.sh"

expect "$a" windows-i686 yes "the first run"
expect "$a" windows-i686 no "a second run"
expect "$b" windows-i686 no "another clone of the same tree"
expect_same_key "$b" windows-i686
replace "$a/scripts/sdl3.sh" "-DSDL_RENDER_GPU=OFF" "-DSDL_RENDER_GPU=ON"
expect "$a" windows-i686 yes "an option changed in scripts/sdl3.sh"
change "$a/scripts/d3d11_compile.cpp" "// changed"
expect "$a" windows-i686 yes "the shader tool changed"
change "$a/scripts/d3d11-shaders.sh" "# changed"
expect "$a" windows-i686 yes "the shader step changed"
change "$a/cmake/mingw-w64-i686.cmake" "# changed"
expect "$a" windows-i686 yes "its toolchain file changed"
expect "$a" web no "after the Windows build's changes, none of which it reads"
expect_same_key "$a" web

expect "$a" linux-x86_64 yes "the first run, beside an entry from before the key"
expect "$a" linux-x86_64 no "a second run"
replace "$a/scripts/sdl3.sh" "-DSDL_TESTS=OFF" "-DSDL_TESTS=ON"
expect "$a" linux-x86_64 yes "an option that every build shares changed"
change "$a/cmake/reproducible/sdl3-build.cmake" "# changed"
expect "$a" linux-x86_64 yes "the file that maps SDL's source and build paths changed"
change "$a/scripts/sdl3-patches/wayland-keys-held-at-enter.patch" "a changed patch"
expect "$a" linux-x86_64 yes "a patch to SDL's source changed"
expect "$a" web yes "a patch to SDL's source changed, which every build carries"

if [ "$(cat "$cache/sdl3-3.2.10-web/marker" 2>/dev/null)" != old ] || [ ! -d "$cache/sdl3-3.2.10-linux-x86_64" ]; then
  echo "FAIL: the entries from before the key were changed or removed"
  failures=$((failures + 1))
fi
[ "$failures" -eq 0 ] || { echo "$failures failed"; exit 1; }
