# shellcheck shell=bash
# shellcheck disable=SC2034,SC2154 # it reads lib.sh's repo_root and the cross-built SDL prefixes,
# and sets linux_packages, windows_package, windows_x64_package and linux_arm64_packages for
# scripts/test
# Builds the release packages with CPack: sourced by scripts/test after lib.sh, never run alone.
# Each function sets the variable it names to the package files it made.

# dpkg-shlibdeps works out the .deb's dependencies; CPack needs file(1) to find what to give it.
# bsdtar (libarchive-tools) writes every preset's .tar.gz and .zip again with sorted members
# (cmake/reproducible/repack.sh), and the reproducible suite unpacks the packages with it.
readonly package_tools=(dpkg-dev file libarchive-tools)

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

# The Windows ZIP of the CMake preset PRESET (windows or windows-x64), cross-built against the SDL
# in SDL3_PREFIX; extra arguments go to CMake: build_windows_zip PRESET SDL3_PREFIX [ARGS...].
# Sets windows_zip.
build_windows_zip() {
  local preset=$1 prefix=$2 dir=$repo_root/build/$1/package
  shift 2
  # SDL3_DIR too, as in configure_and_build: the build tree would keep the SDL it found first.
  cmake -S "$repo_root" --preset "$preset" -DCMAKE_FIND_ROOT_PATH="$prefix" \
    -DSDL3_DIR="$prefix/lib/cmake/SDL3" "$@" >/dev/null ||
    die "configuring the Windows build failed (cmake --preset $preset)"
  cmake --build --preset "$preset" >/dev/null ||
    die "building for Windows failed (cmake --build --preset $preset)"
  rm -rf "$dir"
  cpack --preset "$preset" >/dev/null || die "packing the Windows ZIP failed (cpack --preset $preset)"
  local files=("$dir"/*.zip)
  [ -f "${files[0]}" ] || die "cpack --preset $preset made no ZIP in $dir"
  windows_zip=${files[0]}
}

# The Windows x86 ZIP, against the SDL in sdl3_windows_prefix; sets windows_package.
build_windows_package() {
  build_windows_zip windows "$sdl3_windows_prefix" "$@"
  windows_package=$windows_zip
}

# The Windows x64 ZIP, against the SDL in sdl3_windows_x64_prefix; sets windows_x64_package.
build_windows_x64_package() {
  build_windows_zip windows-x64 "$sdl3_windows_x64_prefix" "$@"
  windows_x64_package=$windows_zip
}

# The Linux arm64 .tar.gz and .deb, cross-built against the SDL in sdl3_linux_aarch64_prefix; extra
# arguments go to CMake. Sets linux_arm64_packages (a ;-separated list, as CMake takes it).
build_linux_arm64_packages() {
  local dir=$repo_root/build/linux-arm64/package
  # SDL3_DIR too, as in configure_and_build: the build tree would keep the SDL it found first.
  cmake -S "$repo_root" --preset linux-arm64 -DCMAKE_FIND_ROOT_PATH="$sdl3_linux_aarch64_prefix" \
    -DSDL3_DIR="$sdl3_linux_aarch64_prefix/lib/cmake/SDL3" "$@" >/dev/null || die "configuring the Linux arm64 build failed (cmake --preset linux-arm64)"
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
