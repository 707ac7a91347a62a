# shellcheck shell=bash
# shellcheck disable=SC2034,SC2154 # it reads lib.sh's repo_root and sdl3_windows_prefix, and sets
# linux_packages and windows_package for scripts/test
# Builds the release packages with CPack: sourced by scripts/test after lib.sh, never run alone.
# Each function sets the variable it names to the package files it made.

# dpkg-shlibdeps works out the .deb's dependencies; CPack needs file(1) to find what to give it.
readonly package_tools=(dpkg-dev file)

install_package_tools() {
  install_packages "${package_tools[@]}"
}

# The Linux .tar.gz and .deb from the release build; sets linux_packages (a ;-separated list, as
# CMake takes it).
build_linux_packages() {
  local dir=$repo_root/build/release/package
  configure_and_build release >/dev/null
  rm -rf "$dir"
  cpack --preset release >/dev/null || die "packing the Linux packages failed (cpack --preset release)"
  local files=("$dir"/*.tar.gz "$dir"/*.deb)
  linux_packages=$(IFS=';' && printf '%s' "${files[*]}")
}

# The Windows x86 ZIP, cross-built against the SDL in sdl3_windows_prefix; extra arguments go to
# CMake. Sets windows_package.
build_windows_package() {
  local dir=$repo_root/build/windows/package
  # SDL3_DIR too, as in configure_and_build: the build tree would keep the SDL it found first.
  cmake -S "$repo_root" --preset windows -DCMAKE_FIND_ROOT_PATH="$sdl3_windows_prefix" \
    -DSDL3_DIR="$sdl3_windows_prefix/lib/cmake/SDL3" "$@" >/dev/null ||
    die "configuring the Windows build failed (cmake --preset windows)"
  cmake --build --preset windows >/dev/null || die "building for Windows failed (cmake --build --preset windows)"
  rm -rf "$dir"
  cpack --preset windows >/dev/null || die "packing the Windows ZIP failed (cpack --preset windows)"
  local files=("$dir"/*.zip)
  [ -f "${files[0]}" ] || die "cpack --preset windows made no ZIP in $dir"
  windows_package=${files[0]}
}
