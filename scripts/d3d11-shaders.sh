# shellcheck shell=bash
# shellcheck disable=SC2034,SC2154 # a part of sdl3.sh: it reads sdl3.sh's cache_root,
# sdl3_source_dir and sdl3_version and lib.sh's repo_root, and sets d3d11_shaders_dir
# The Direct3D 11 shaders of the Windows SDL3.dll: sourced by sdl3.sh, never run alone.
#
# Debian's source package of SDL leaves out the precompiled shader headers that
# src/render/direct3d11/SDL_shaders_d3d11.c includes (D3D11_*.h); the HLSL sources are there.
# They are compiled here, unmodified, with the profiles of SDL's compile_shaders.bat, by Wine 10's
# d3dcompiler_47.dll (Debian 13's libwine:i386), called from scripts/d3d11_compile.cpp under Wine.
# Each header holds the bytecode as the g_main array that the Windows SDK's `fxc /Fh` writes, and
# names the compiler's package and version. They live in the cache as
# d3d11-shaders-SDLVERSION-libwine-VERSION-KEY, where KEY covers this file, the tool and the
# MinGW-w64 compiler that builds it (d3d11_shaders_key), made in a .partial folder, checked, then
# moved.

# shellcheck source=scripts/wine-server.sh
source "$repo_root/scripts/wine-server.sh"

# SDL's shaders and their profiles, as compile_shaders.bat gives them.
readonly d3d11_shaders=("D3D11_PixelShader_Colors ps_4_0_level_9_1"
  "D3D11_PixelShader_Textures ps_4_0_level_9_1" "D3D11_PixelShader_Advanced ps_5_0"
  "D3D11_VertexShader vs_4_0_level_9_1")

# Every shader's header is in DIR.
is_d3d11_shaders_dir() {
  local shader
  for shader in "${d3d11_shaders[@]}"; do
    [ -s "$1/${shader%% *}.h" ] || return 1
  done
}

# Writes the header for the bytecode in BIN to HEADER: d3d11_header BIN HEADER SHADER PROFILE
# COMPILER. It depends on nothing but its arguments, so that the same compiler writes the same
# header everywhere.
d3d11_header() {
  local bin=$1 header=$2 shader=$3 profile=$4 compiler=$5
  {
    printf '// SDL %s: src/render/direct3d11/%s.hlsl,\n' "$sdl3_version" "$shader"
    printf '// compiled for %s (entry point main) by d3dcompiler_47.dll of Debian'\''s %s.\n' \
      "$profile" "$compiler"
    printf '// Made by the set-up of sdl3-window; do not edit.\n\n'
    printf 'const BYTE g_main[] =\n{\n'
    od -A n -v -t u1 -w12 "$bin" | awk '{ line = "   "; for (i = 1; i <= NF; i++) line = line sprintf(" %3d,", $i); print line }'
    printf '};\n'
  } >"$header"
}

# Debian 12's Wine 8 carries vkd3d-shader 1.6, whose compiler rejects SDL's pixel shaders, so there
# the compiler is Wine 10's PE pair d3dcompiler_47.dll and wined3d.dll (which holds its
# vkd3d-shader) from Debian 13's libwine:i386, downloaded through apt (debian13_apt) into WORK and
# run under Wine 8 beside the tool. Wine 8 loads its own builtins first (WINEDLLPATH comes after
# them) and refuses a PE file with Wine's builtin marker from a program's folder (error 126), so
# the copies have that marker, the 16 bytes "Wine builtin DLL" at offset 0x40, cleared, and the
# tool runs with WINEDLLOVERRIDES=wined3d,d3dcompiler_47=n. Only the tool ever loads them. Sets
# d3d11_compiler to the package and its version.
fetch_d3d11_compiler() {
  local work=$1 deb dll
  say "fetching Wine 10's HLSL compiler from Debian 13's signed package libwine:i386 (about 104 MB)"
  debian13_apt "$work/apt" deb arch=i386
  (cd "$work" && debian13_apt_get -qq download libwine:i386) ||
    die "apt could not download or verify Debian 13's libwine:i386"
  deb=$(newest_first "$work"/libwine_*_i386.deb | head -n 1)
  [ -n "$deb" ] || die "apt downloaded no libwine:i386 package into $work"
  d3d11_compiler="libwine:i386 $(dpkg-deb -f "$deb" Version)"
  for dll in d3dcompiler_47 wined3d; do
    dpkg-deb --fsys-tarfile "$deb" | tar -x -O --wildcards "*/i386-windows/$dll.dll" >"$work/$dll.dll" ||
      die "Debian 13's libwine:i386 has no i386-windows/$dll.dll"
    [ "$(dd if="$work/$dll.dll" bs=1 skip=64 count=16 status=none)" = "Wine builtin DLL" ] ||
      die "$dll.dll of $d3d11_compiler has no Wine builtin marker at offset 0x40"
    head -c 16 /dev/zero | dd of="$work/$dll.dll" bs=1 seek=64 conv=notrunc status=none
  done
  rm -f "$deb"
}

# Compiles SDL's four shaders in WORK into DIR with the tool and the Wine set up there; removes DIR
# and fails at the first shader that the compiler rejects.
compile_d3d11_shaders() {
  local work=$1 dir=$2 shader name profile
  for shader in "${d3d11_shaders[@]}"; do
    name=${shader%% *} profile=${shader#* }
    # The tool runs in the shaders' folder, where the compiler finds the file they #include.
    (cd "$sdl3_source_dir/src/render/direct3d11" &&
      timeout 120 wine "$work/d3d11_compile.exe" "$profile" "$name.hlsl" "$work/$name.bin") || {
      rm -rf "$dir"
      die "the HLSL compiler rejected SDL's $name.hlsl ($profile): its messages are above"
    }
    d3d11_header "$work/$name.bin" "$dir/$name.h" "$name" "$profile" "$d3d11_compiler"
  done
}

# The MinGW-w64 compiler that builds the tool.
readonly d3d11_tool_compiler=i686-w64-mingw32-g++-win32

# The key of the shaders' cache entries: a short hash of what makes them here, this file and the
# tool with the compiler that builds it. The HLSL compiler is named in the entry's name.
d3d11_shaders_key() {
  {
    file_line "$repo_root/scripts/d3d11-shaders.sh"
    file_line "$repo_root/scripts/d3d11_compile.cpp"
    printf 'tool compiler %s\n' "$("$d3d11_tool_compiler" --version 2>/dev/null | head -n 1 || true)"
  } | short_hash
}

# Sets d3d11_shaders_dir to the newest complete folder of shaders among PATHs; fails if none.
newest_d3d11_shaders() { # PATH...
  local cached
  while IFS= read -r cached; do
    if is_d3d11_shaders_dir "$cached"; then
      d3d11_shaders_dir=$cached
      return 0
    fi
  done < <(newest_first "$@")
  return 1
}

# Sets d3d11_shaders_dir to the newest complete shaders of the cache made as d3d11_shaders_key
# says, of any SDL version, without fetching anything; fails if there are none.
find_d3d11_shaders() {
  newest_d3d11_shaders "$cache_root"/d3d11-shaders-*-"$(d3d11_shaders_key)"
}

# Sets d3d11_shaders_dir to the headers of SDL's Direct3D 11 shaders, from the cache or compiled
# now. MinGW-w64 and Wine (windows.sh) must be installed; fetch_sdl3_source must have run.
ensure_d3d11_shaders() {
  local work=$cache_root/build/d3d11-shaders wine_version staging key
  key=$(d3d11_shaders_key)
  newest_d3d11_shaders "$cache_root/d3d11-shaders-$sdl3_version"-*-"$key" && return 0
  if ! command -v wine >/dev/null || ! command -v "$d3d11_tool_compiler" >/dev/null; then
    die "compiling SDL's Direct3D 11 shaders needs Wine and MinGW-w64 (install_wine, install_mingw)"
  fi
  rm -rf "$work" && mkdir -p "$work"
  export WINEPREFIX=$work/prefix WINEARCH=win32 WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
  wine_version=$(dpkg-query -W -f='${Version}' libwine:i386 2>/dev/null || true)
  if [ -n "$wine_version" ] && dpkg --compare-versions "$wine_version" ge 10; then
    d3d11_compiler="libwine:i386 $wine_version"
  else
    fetch_d3d11_compiler "$work"
    WINEDLLOVERRIDES="$WINEDLLOVERRIDES;wined3d,d3dcompiler_47=n"
  fi
  d3d11_shaders_dir=$cache_root/d3d11-shaders-$sdl3_version-libwine-${d3d11_compiler#libwine:i386 }-$key
  staging=$d3d11_shaders_dir.partial
  say "compiling SDL's Direct3D 11 shaders with d3dcompiler_47.dll of $d3d11_compiler"
  "$d3d11_tool_compiler" -O2 -static -s "$repo_root/scripts/d3d11_compile.cpp" \
    -o "$work/d3d11_compile.exe" || die "building the shader compiler's tool failed"
  env -u DISPLAY -u WAYLAND_DISPLAY wineboot --init >/dev/null 2>&1 ||
    die "wineboot could not make a Wine prefix in $WINEPREFIX; is wine32:i386 installed?"
  rm -rf "$staging" && mkdir -p "$staging"
  compile_d3d11_shaders "$work" "$staging"
  is_d3d11_shaders_dir "$staging" || die "the shader headers in $staging are incomplete"
  end_wine_server
  rm -rf "$d3d11_shaders_dir" && mv "$staging" "$d3d11_shaders_dir"
  rm -rf "$work"
  unset WINEPREFIX WINEARCH WINEDEBUG WINEDLLOVERRIDES
}
