# Steps of the 32-bit Windows x86 build and its run under Wine: sourced by scripts/test after
# lib.sh, never run alone. Like lib.sh's steps, each one checks what is already there first.

readonly windows_toolchain=$repo_root/cmake/mingw-w64-i686.cmake
# Debian's cross compiler, win32-threads flavour only (the posix one is not needed).
readonly mingw_packages=(g++-mingw-w64-i686-win32)
# Wine without recommends, plus the 32-bit Mesa and X libraries an OpenGL window needs under it,
# and the window manager the Wine cases run under (tests/windows/openbox.sh).
readonly wine_packages=(wine wine32:i386 libgl1:i386 libglx-mesa0:i386 libgl1-mesa-dri:i386
  libxrender1:i386 libxrandr2:i386 libxi6:i386 libxcursor1:i386 libxinerama1:i386
  libxcomposite1:i386 libxfixes3:i386 libxxf86vm1:i386 openbox)
# The SDL options the Windows build differs in: Debian's source package lacks the precompiled
# Direct3D shaders, so the Direct3D renderers (and the GPU renderer) are left out; OpenGL and
# software rendering remain.
readonly sdl3_windows_options=(-DSDL_RENDER_D3D=OFF -DSDL_RENDER_D3D11=OFF -DSDL_RENDER_D3D12=OFF
  -DSDL_RENDER_GPU=OFF)

install_mingw() {
  install_packages "${mingw_packages[@]}"
}

# A complete cross-built SDL in PREFIX: the DLL, its import library, its CMake package, its licence.
is_sdl3_windows_prefix() {
  local f
  for f in bin/SDL3.dll lib/libSDL3.dll.a lib/cmake/SDL3/SDL3Config.cmake share/licenses/SDL3/LICENSE.txt; do
    [ -f "$1/$f" ] || return 1
  done
}

# Cross-builds SDL3.dll from Debian 13's source package once, into the cache beside the Linux
# build, and sets sdl3_windows_prefix to it.
ensure_sdl3_windows() {
  local cached staging
  for cached in $(ls -d "$cache_root"/sdl3-*-windows-i686 2>/dev/null | sort -V -r); do
    if is_sdl3_windows_prefix "$cached"; then
      sdl3_windows_prefix=$cached
      return 0
    fi
  done
  fetch_sdl3_source
  sdl3_windows_prefix=$cache_root/sdl3-$sdl3_version-windows-i686
  # Installed into a staging folder and moved into place, so an interrupted run leaves nothing
  # that a later run would take for a finished build.
  staging=$sdl3_windows_prefix.partial
  rm -rf "$staging"
  build_sdl3_from_source "$staging" -DCMAKE_TOOLCHAIN_FILE="$windows_toolchain" "${sdl3_windows_options[@]}"
  is_sdl3_windows_prefix "$staging" || die "SDL $sdl3_version was cross-built but $staging is incomplete"
  rm -rf "$sdl3_windows_prefix"
  mv "$staging" "$sdl3_windows_prefix"
}

# Wine runs 32-bit Windows programs with Debian's i386 libraries: enables that architecture once.
install_wine() {
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    say "enabling Debian's i386 architecture for Wine (dpkg --add-architecture i386)"
    as_root dpkg --add-architecture i386
    apt_updated=
  fi
  install_packages "${wine_packages[@]}"
}
