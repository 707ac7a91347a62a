# shellcheck shell=bash
# The tools of the Windows builds (32-bit x86 and 64-bit x64) and their runs under Wine: sourced by
# scripts/test after lib.sh, never run alone. Like lib.sh's steps, each one checks what is already
# there first. SDL3.dll itself is built by ensure_sdl3_windows and ensure_sdl3_windows_x64 in
# sdl3.sh.

# Debian's cross compilers, win32-threads flavour only (the posix one is not needed, and the
# g++-mingw-w64-x86-64 metapackage would pull it in), icoutils, whose icotool packs the
# executable's icon and whose wrestool reads it back in the tests, and NSIS, whose makensis
# CPack runs for the Windows installers (cmake/installer.cmake).
readonly mingw_packages=(g++-mingw-w64-i686-win32 g++-mingw-w64-x86-64-win32 icoutils nsis)
# Wine without recommends, plus the 32-bit Mesa and X libraries an OpenGL window needs under it,
# and the window manager the Wine cases run under (tests/support/openbox.sh).
readonly wine_packages=(wine wine32:i386 libgl1:i386 libglx-mesa0:i386 libgl1-mesa-dri:i386
  libxrender1:i386 libxrandr2:i386 libxi6:i386 libxcursor1:i386 libxinerama1:i386
  libxcomposite1:i386 libxfixes3:i386 libxxf86vm1:i386 openbox)

install_mingw() {
  install_packages "${mingw_packages[@]}"
}

# Wine runs 32-bit Windows programs with Debian's i386 libraries: enables that architecture once.
install_wine() {
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    say "enabling Debian's i386 architecture for Wine (dpkg --add-architecture i386)"
    as_root dpkg --add-architecture i386
    # shellcheck disable=SC2034 # lib.sh's install_packages reads it: the i386 lists are new
    apt_updated=
  fi
  install_packages "${wine_packages[@]}"
}

# 64-bit Wine, which runs the x64 executable in a 64-bit prefix, and the 64-bit Mesa and X libraries
# that Wine opens for its window and OpenGL. Its loader is wine64; /usr/bin/wine keeps starting
# the 32-bit one while wine32 is installed, so the x86 cases run as before.
readonly wine64_packages=(libgl1 libglx-mesa0 libgl1-mesa-dri libxrender1 libxrandr2 libxi6
  libxcursor1 libxinerama1 libxcomposite1 libxfixes3 libxxf86vm1)

install_wine64() {
  install_packages wine64
  [ -x /usr/lib/wine/wine64 ] ||
    die "wine64 is installed but Wine's 64-bit loader, /usr/lib/wine/wine64, is missing"
  install_packages "${wine64_packages[@]}"
}

# The Windows installer of the CPack package preset PRESET (windows-installer or
# windows-x64-installer), from the build tree that the ZIP of the same architecture was made in
# (packages.sh's build_windows_zip), beside the ZIP and in its SHA256SUMS; sets windows_setup to
# it.
build_windows_setup() { # PRESET
  local dir files
  # shellcheck disable=SC2154 # repo_root is lib.sh's
  dir=$repo_root/build/${1%-installer}/package
  require_tools makensis
  rm -f "$dir"/*.exe
  cpack --preset "$1" >/dev/null || die "packing the Windows installer failed (cpack --preset $1)"
  files=("$dir"/*.exe)
  [ -f "${files[0]}" ] || die "cpack --preset $1 made no installer in $dir"
  windows_setup=${files[0]}
}

# The Windows x86 installer; sets windows_installer.
build_windows_installer() {
  build_windows_setup windows-installer
  # shellcheck disable=SC2034 # scripts/test reads it
  windows_installer=$windows_setup
}

# The Windows x64 installer; sets windows_x64_installer.
build_windows_x64_installer() {
  build_windows_setup windows-x64-installer
  # shellcheck disable=SC2034 # scripts/test reads it
  windows_x64_installer=$windows_setup
}
