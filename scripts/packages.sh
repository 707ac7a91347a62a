# shellcheck shell=bash
# shellcheck disable=SC2034,SC2154 # it reads lib.sh's repo_root, sdl3_windows_prefix and
# sdl3_linux_aarch64_prefix, and sets linux_packages, windows_package and linux_arm64_packages for
# scripts/test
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
  cmake -S "$repo_root" --preset windows -DCMAKE_FIND_ROOT_PATH="$sdl3_windows_prefix" "$@" >/dev/null ||
    die "configuring the Windows build failed (cmake --preset windows)"
  cmake --build --preset windows >/dev/null || die "building for Windows failed (cmake --build --preset windows)"
  rm -rf "$dir"
  cpack --preset windows >/dev/null || die "packing the Windows ZIP failed (cpack --preset windows)"
  local files=("$dir"/*.zip)
  [ -f "${files[0]}" ] || die "cpack --preset windows made no ZIP in $dir"
  windows_package=${files[0]}
}

# The Linux arm64 .tar.gz and .deb, cross-built against the SDL in sdl3_linux_aarch64_prefix; extra
# arguments go to CMake. Sets linux_arm64_packages (a ;-separated list, as CMake takes it).
build_linux_arm64_packages() {
  local dir=$repo_root/build/linux-arm64/package
  cmake -S "$repo_root" --preset linux-arm64 -DCMAKE_FIND_ROOT_PATH="$sdl3_linux_aarch64_prefix" \
    "$@" >/dev/null || die "configuring the Linux arm64 build failed (cmake --preset linux-arm64)"
  cmake --build --preset linux-arm64 >/dev/null ||
    die "building for Linux arm64 failed (cmake --build --preset linux-arm64)"
  rm -rf "$dir"
  cpack --preset linux-arm64 >/dev/null ||
    die "packing the Linux arm64 packages failed (cpack --preset linux-arm64)"
  local files=("$dir"/*.tar.gz "$dir"/*.deb)
  if [ ! -f "${files[0]}" ] || [ ! -f "${files[1]}" ]; then
    die "cpack --preset linux-arm64 made no .tar.gz and .deb in $dir"
  fi
  linux_arm64_packages=$(IFS=';' && printf '%s' "${files[*]}")
}
