# shellcheck shell=bash
# shellcheck disable=SC2034,SC2154 # a part of lib.sh: it reads lib.sh's repo_root and apt_updated,
# and sets sdl3_prefix, sdl3_windows_prefix, sdl3_windows_x64_prefix and sdl3_linux_aarch64_prefix
# for the scripts that source lib.sh
# The Linux and Windows SDL 3, one step each, and the cached build that every target's SDL comes
# from (web.sh's step for the web too): sourced by lib.sh, never run alone.
#
# The program's own Linux build takes an SDL 3 that CMake finds, then the distribution's package,
# then one built here. Every other target builds its SDL here, once, from the same source.
# Builds live in the cache as sdl3-VERSION-TARGET-KEY (sdl3-3.2.10-linux-x86_64-0123456789ab,
# sdl3-3.2.10-windows-i686-..., sdl3-3.2.10-windows-x86_64-..., ...), where KEY covers how it was built (sdl3_cache_key):
# ensure_cached_sdl3 finds the newest complete one with the key of its arguments or makes it.

readonly SDL3_MIN_VERSION=3.2.4
cache_root=${XDG_CACHE_HOME:-$HOME/.cache}/sdl3-window

# What SDL 3 needs to build on Debian for X11, Wayland, OpenGL, GLES, EGL and Vulkan (no audio:
# the program plays none).
readonly sdl3_build_deps=(libx11-dev libxext-dev libxrandr-dev libxcursor-dev libxi-dev libxss-dev
  libxfixes-dev libxinerama-dev libxkbcommon-dev libxtst-dev libgl-dev libegl-dev libgles-dev
  libwayland-dev wayland-protocols libdrm-dev libgbm-dev libdecor-0-dev libudev-dev libdbus-1-dev
  libvulkan-dev)

# The SDL options the Windows build differs in. Its renderers are direct3d11 (the one SDL picks
# first on Windows), opengl and software. Debian's source package lacks SDL's precompiled shaders,
# so the Direct3D 11 ones are compiled here (d3d11-shaders.sh) and the other renderers that need
# some are left out: direct3d (Direct3D 9), whose YUV shader (ps_2_0) the compiler rejects
# ("Generic samplers need to be lowered"); direct3d12, whose shaders are DXIL, for which Debian
# packages no compiler; and gpu, which needs DXIL too for SDL's Direct3D 12 GPU back end (Debian
# keeps only its SPIR-V shaders, so it could run on Vulkan alone, which the machines that lack a
# good OpenGL driver often lack as well).
# Both Windows targets build with them; each names its own compiler.
readonly sdl3_windows_renderers=(-DSDL_RENDER_D3D11=ON -DSDL_RENDER_D3D=OFF -DSDL_RENDER_D3D12=OFF
  -DSDL_RENDER_GPU=OFF)
readonly sdl3_windows_options=(-DCMAKE_TOOLCHAIN_FILE="$repo_root/cmake/mingw-w64-i686.cmake"
  "${sdl3_windows_renderers[@]}")
readonly sdl3_windows_x64_options=(-DCMAKE_TOOLCHAIN_FILE="$repo_root/cmake/mingw-w64-x86_64.cmake"
  "${sdl3_windows_renderers[@]}")

# The Linux arm64 build is cross-compiled (cmake/aarch64-linux-gnu.cmake) against Debian's arm64
# libraries, with the options of the machine's own Linux build otherwise.
readonly sdl3_linux_aarch64_options=(
  -DCMAKE_TOOLCHAIN_FILE="$repo_root/cmake/aarch64-linux-gnu.cmake")

# Prints the SDL3 package folder that CMake finds with the given prefix path; fails if none.
find_sdl3_with_cmake() {
  local probe dir
  probe=$(mktemp -d)
  if cmake -S "$repo_root/cmake/find-sdl3" -B "$probe" -G Ninja -DCMAKE_PREFIX_PATH="$1" >/dev/null 2>&1; then
    dir=$(cat "$probe/sdl3-dir")
  fi
  rm -rf "$probe"
  [ -n "${dir:-}" ] && printf '%s\n' "$dir"
}

# Succeeds when every FILE is in PREFIX: has_files PREFIX FILE...
has_files() {
  local prefix=$1 f
  shift
  for f in "$@"; do
    [ -f "$prefix/$f" ] || return 1
  done
}

# A complete Linux SDL in PREFIX, of a version CMake accepts.
is_sdl3_linux_prefix() {
  has_files "$1" include/SDL3/SDL.h lib/libSDL3.so lib/cmake/SDL3/SDL3Config.cmake \
    share/licenses/SDL3/LICENSE.txt && find_sdl3_with_cmake "$1" >/dev/null
}

# A complete cross-built SDL in PREFIX: the DLL, its import library, its CMake package, its licence,
# and the direct3d11 renderer in the DLL (builds made before it had one must be made again).
is_sdl3_windows_prefix() {
  has_files "$1" bin/SDL3.dll lib/libSDL3.dll.a lib/cmake/SDL3/SDL3Config.cmake \
    share/licenses/SDL3/LICENSE.txt && grep -q -a direct3d11 "$1/bin/SDL3.dll"
}

# A complete cross-built arm64 SDL in PREFIX: its headers, its library (an AArch64 ELF), its CMake
# package and its licence.
is_sdl3_linux_aarch64_prefix() {
  has_files "$1" include/SDL3/SDL.h lib/libSDL3.so lib/cmake/SDL3/SDL3Config.cmake \
    share/licenses/SDL3/LICENSE.txt &&
    readelf --file-header "$1/lib/libSDL3.so" 2>/dev/null | grep -q 'Machine: *AArch64'
}

# Prints the existing paths among those given, the highest version first, one a line.
newest_first() {
  local path
  for path in "$@"; do
    [ -e "$path" ] && printf '%s\n' "$path"
  done | sort -V -r
}

# Sets debian13_apt_opts to a private apt configuration in WORK whose one source is Debian 13 on
# this machine's own mirror, signed by Debian's archive keyring, and reads that source's index:
# debian13_apt WORK TYPE [OPTION...], as in `debian13_apt DIR deb-src` or `debian13_apt DIR deb
# arch=i386`. apt then checks the index's signature and every downloaded file's checksum, and
# leaves the system's own apt state alone.
debian13_apt() {
  local work=$1 type=$2 mirror keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  shift 2
  install_packages debian-archive-keyring apt xz-utils
  mirror=$(debian_mirror)
  [ -n "$mirror" ] ||
    die "found no Debian archive in this machine's apt configuration, which the set-up takes Debian 13's packages from"
  mkdir -p "$work/lists/partial" "$work/cache/archives/partial"
  printf '%s [signed-by=%s%s] %s trixie main\n' "$type" "$keyring" "${*:+ $*}" "$mirror" \
    >"$work/sources.list"
  debian13_apt_opts=(-o Dir::Etc::SourceList="$work/sources.list" -o Dir::Etc::SourceParts=/dev/null
    -o Dir::State::Lists="$work/lists" -o Dir::Cache="$work/cache" -o APT::Sandbox::User=root)
  debian13_apt_get -qq update ||
    die "could not download or verify Debian 13's signed index from $mirror (apt's messages are above)"
}

# apt-get with the private configuration of debian13_apt. For a user who is not root, apt checks
# signatures with gpg, which makes a socket folder for its throwaway home in the user's runtime
# folder (/run/user/UID/gnupg/d.*) and leaves it there, empty; this removes the empty ones it
# made, and the gnupg folder if it made that too, so that the user's session is left as it was.
debian13_apt_get() { # APT_GET_ARGS...
  local socket_dir entry status=0
  local -A had=()
  socket_dir=/run/user/$(id -u)/gnupg
  for entry in "$socket_dir" "$socket_dir"/d.*; do
    [ ! -e "$entry" ] || had[$entry]=1
  done
  apt-get "${debian13_apt_opts[@]}" "$@" || status=$?
  for entry in "$socket_dir"/d.* "$socket_dir"; do
    if [ -d "$entry" ] && [ -z "${had[$entry]:-}" ]; then rmdir "$entry" 2>/dev/null || true; fi
  done
  return "$status"
}

# The changes to SDL's source that every build here carries, applied in this order, each a fix
# with its reason at its top (docs/platforms.md says what each fixes).
sdl3_patches=()
for sdl3_patch in "$repo_root"/scripts/sdl3-patches/*.patch; do
  [ ! -f "$sdl3_patch" ] || sdl3_patches+=("$sdl3_patch")
done
unset sdl3_patch
readonly sdl3_patches

# Downloads Debian 13's source package of SDL 3 through apt (debian13_apt). Sets sdl3_source_dir
# to the unpacked source tree, with sdl3_patches applied, and sdl3_version to its version, once
# per run. The tree is named after the patches, and made beside it before it is moved in, so that
# a tree is never taken for one with other patches or half of them.
fetch_sdl3_source() {
  local work=$cache_root/apt tarball patch staging
  [ -z "${sdl3_source_dir:-}" ] || return 0  # fetched already in this run
  say "fetching Debian 13's signed source package of SDL 3"
  install_packages patch
  debian13_apt "$work" deb-src
  mkdir -p "$work/src"
  (cd "$work/src" && debian13_apt_get -qq source --download-only libsdl3) ||
    die "apt could not download or verify the source package libsdl3"
  tarball=$(newest_first "$work/src"/libsdl3_*.orig.tar.* | head -n 1)
  [ -n "$tarball" ] || die "apt downloaded no libsdl3 source tarball into $work/src"
  sdl3_version=$(basename "$tarball" | sed -E 's/^libsdl3_([0-9.]+).*/\1/')
  sdl3_source_dir=$work/src/SDL3-$sdl3_version-$(sdl3_patches_key)
  if [ ! -f "$sdl3_source_dir/CMakeLists.txt" ]; then
    staging=$sdl3_source_dir.partial
    rm -rf "$sdl3_source_dir" "$staging" && mkdir -p "$staging"
    tar -xf "$tarball" -C "$staging" --strip-components=1
    for patch in "${sdl3_patches[@]}"; do
      patch -d "$staging" -p1 --quiet --forward <"$patch" ||
        die "$patch does not apply to SDL $sdl3_version's source; fix or remove it"
    done
    mv "$staging" "$sdl3_source_dir"
  fi
}

# A short hash of the patches' names and content, in their order.
sdl3_patches_key() {
  local patch
  for patch in "${sdl3_patches[@]}"; do file_line "$patch"; done | short_hash
}

# What every SDL build here is, before its target's own CMake arguments: release, shared, without
# tests or examples, and with no path of this machine in the library (cmake/reproducible/
# sdl3-build.cmake maps its source and build folders to fixed names), so that the release packages
# that carry it are the same bytes whoever builds them where.
readonly sdl3_build_options=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DSDL_SHARED=ON -DSDL_STATIC=OFF
  -DSDL_TESTS=OFF -DSDL_EXAMPLES=OFF
  -DCMAKE_PROJECT_INCLUDE="$repo_root/cmake/reproducible/sdl3-build.cmake")

# The first 12 hexadecimal digits of the SHA-256 of what it reads.
short_hash() {
  sha256sum | cut -c 1-12
}

# "file PATH SHA256" for FILE, a file of the repository named by its path in it, so that every
# clone of the same tree gives the same line.
file_line() { # FILE
  printf 'file %s %s\n' "${1#"$repo_root"/}" "$(sha256sum <"$1" | cut -c 1-64)"
}

# The key of an SDL build for TARGET with CMAKE_ARGS, which ends its cache entry's name: a short
# hash of the target, the patches applied to the source (sdl3_patches), every CMake argument of
# the build (sdl3_build_options first), and the content of every file that an argument names: a
# toolchain file (the repository's, or Emscripten's, which changes with Emscripten), a header that
# the build force-includes, the file that maps SDL's paths. The repository's own path and the
# cache's are left out, so that every clone of the same tree, and every user's cache, finds the
# same entries. An argument that names a folder of the cache (the Direct3D 11 shaders') names it
# with the key of what made it (d3d11-shaders.sh).
sdl3_cache_key() { # TARGET [CMAKE_ARGS...]
  local target=$1 arg shown word words patch
  shift
  {
    printf 'target %s\n' "$target"
    for patch in "${sdl3_patches[@]}"; do file_line "$patch"; done
    for arg in "${sdl3_build_options[@]}" "$@"; do
      shown=${arg//"$repo_root"/<repository>}
      printf 'argument %s\n' "${shown//"$cache_root"/<cache>}"
      read -r -a words <<<"${arg//=/ }"
      for word in "${words[@]}"; do
        if [[ $word == /* && -f $word ]]; then file_line "$word"; fi
      done
    done
  } | short_hash
}

# Where the time of the last SDL build for PREFIX's target is kept, in seconds.
sdl3_build_time_file() { # PREFIX
  local target
  target=$(basename "$1")
  target=${target#sdl3-"$sdl3_version"-}
  printf '%s/build/sdl3-%s.seconds' "$cache_root" "${target%-*}"
}

# How long an SDL build for PREFIX's target takes: the last one's time, or the range measured on
# two to eight cores before any was made here.
sdl3_build_time() { # PREFIX
  local seconds
  seconds=$(cat "$(sdl3_build_time_file "$1")" 2>/dev/null || true)
  if [ -n "$seconds" ]; then
    printf 'the last one for this target took %s s' "$seconds"
  else
    printf 'from 25 s to 2.5 minutes by the machine'
  fi
}

# Builds the fetched SDL source for PREFIX: build_sdl3 PREFIX CHECK [CMAKE_ARGS...]. It installs
# into PREFIX.partial, runs CHECK on that, and only then moves it to PREFIX, so an interrupted run
# leaves nothing that a later run would take for a finished build. The build is
# sdl3_build_options; CMAKE_ARGS come last, so they may override any of that.
build_sdl3() {
  local prefix=$1 check=$2 build log staging=$1.partial patch started
  shift 2
  build=$cache_root/build/$(basename "$prefix")
  log=$build.log
  mkdir -p "$cache_root/build"
  rm -rf "$build" "$staging"
  say "building SDL $sdl3_version from source into $prefix (once; $(sdl3_build_time "$prefix"))"
  started=$SECONDS
  cmake -S "$sdl3_source_dir" -B "$build" "${sdl3_build_options[@]}" \
    -DCMAKE_INSTALL_PREFIX="$prefix" "$@" >"$log" 2>&1 ||
    die "configuring SDL failed; the log is $log"
  cmake --build "$build" >>"$log" 2>&1 || die "building SDL failed; the log is $log"
  cmake --install "$build" --prefix "$staging" >>"$log" 2>&1 ||
    die "installing SDL failed; the log is $log"
  # The patches it carries, by name, for the builds that depend on one (tests/desktops/sway/).
  mkdir -p "$staging/share/sdl3-window"
  for patch in "${sdl3_patches[@]}"; do basename "$patch"; done >"$staging/share/sdl3-window/patches"
  "$check" "$staging" || die "SDL $sdl3_version was built but $staging is incomplete; the log is $log"
  rm -rf "$prefix" "$build"
  mv "$staging" "$prefix"
  echo $((SECONDS - started)) >"$(sdl3_build_time_file "$prefix")"
}

# Sets sdl3_cached_prefix to the newest complete build for TARGET with CMAKE_ARGS in the cache, of
# any version, or fails: find_cached_sdl3 TARGET CHECK [CMAKE_ARGS...]. Entries made otherwise,
# and those from before the key, are left alone.
find_cached_sdl3() {
  local target=$1 check=$2 key cached
  shift 2
  key=$(sdl3_cache_key "$target" "$@")
  while IFS= read -r cached; do
    if "$check" "$cached"; then
      sdl3_cached_prefix=$cached
      return 0
    fi
  done < <(newest_first "$cache_root"/sdl3-*-"$target-$key")
  return 1
}

# Sets sdl3_cached_prefix to a complete SDL build for TARGET, from the cache or built now from
# Debian 13's source package: ensure_cached_sdl3 TARGET CHECK [CMAKE_ARGS...]. CHECK PREFIX says
# whether a prefix holds everything the target needs. A build with other arguments, or whose
# named files have changed, is another entry (sdl3_cache_key).
ensure_cached_sdl3() {
  local target=$1 check=$2
  shift 2
  find_cached_sdl3 "$target" "$check" "$@" && return 0
  fetch_sdl3_source
  sdl3_cached_prefix=$cache_root/sdl3-$sdl3_version-$target-$(sdl3_cache_key "$target" "$@")
  build_sdl3 "$sdl3_cached_prefix" "$check" "$@"
}

# Registers a Linux SDL in PREFIX in CMake's user package registry (~/.cmake/packages/SDL3), so
# that find_package(SDL3) finds it in any build of the program, by hand and without presets.
register_sdl3_with_cmake() {
  local dir=$1/lib/cmake/SDL3 entry=$HOME/.cmake/packages/SDL3/sdl3-window
  [ "$(cat "$entry" 2>/dev/null)" = "$dir" ] && return 0
  mkdir -p "$(dirname "$entry")"
  printf '%s\n' "$dir" >"$entry"
}

# Links a cross-built SDL in PREFIX as build/sdl3/TARGET, where the windows and web presets look
# for it (their CMAKE_FIND_ROOT_PATH): link_sdl3_for_presets TARGET PREFIX.
link_sdl3_for_presets() {
  local link=$repo_root/build/sdl3/$1
  [ "$(readlink "$link" 2>/dev/null)" = "$2" ] && return 0
  mkdir -p "$(dirname "$link")"
  ln -sfn "$2" "$link"
}

distro_has_sdl3_package() {
  command -v apt-cache >/dev/null || return 1
  [ -n "$apt_updated" ] || { as_root apt-get update -qq && apt_updated=1; } || return 1
  local candidate
  candidate=$(apt-cache policy libsdl3-dev 2>/dev/null | sed -n 's/^ *Candidate: //p')
  [ -n "$candidate" ] && [ "$candidate" != "(none)" ] &&
    dpkg --compare-versions "$candidate" ge "$SDL3_MIN_VERSION"
}

is_debian_12() {
  [ -r /etc/debian_version ] && grep -q '^12\.' /etc/debian_version
}

# Makes an SDL 3 >= SDL3_MIN_VERSION available to CMake for the Linux build and sets sdl3_prefix to
# the prefix that CMake must be given for it (empty when CMake finds it on its own).
ensure_sdl3() {
  local target found
  target=linux-$(uname -m)
  sdl3_prefix=
  # What CMake finds in the cache is a build of ours, registered before (register_sdl3_with_cmake),
  # maybe with other options: the cache is asked for the one of today's key.
  if found=$(find_sdl3_with_cmake ""); then
    [[ $found == "$cache_root"/* ]] || return 0
  fi
  if find_cached_sdl3 "$target" is_sdl3_linux_prefix; then
    # It loads the libraries it was built against when it runs (libdecor and Wayland's among them),
    # and a cache may have outlived their packages.
    install_packages "${sdl3_build_deps[@]}"
    sdl3_prefix=$sdl3_cached_prefix
    register_sdl3_with_cmake "$sdl3_prefix"
    return 0
  fi
  if distro_has_sdl3_package; then
    install_packages libsdl3-dev
    find_sdl3_with_cmake "" >/dev/null || die "libsdl3-dev is installed but CMake does not find SDL3"
    return 0
  fi
  if is_debian_12; then
    install_packages "${sdl3_build_deps[@]}"
    ensure_cached_sdl3 "$target" is_sdl3_linux_prefix
    sdl3_prefix=$sdl3_cached_prefix
    register_sdl3_with_cmake "$sdl3_prefix"
    return 0
  fi
  die "SDL 3 >= $SDL3_MIN_VERSION was not found. Install it from your system's packages (libsdl3-dev,
SDL3-devel or sdl3) or build it from https://github.com/libsdl-org/SDL/releases, then pass its
prefix to CMake with -DCMAKE_PREFIX_PATH=PREFIX."
}

# The SDL for a Windows TARGET with its CMAKE_ARGS and the shaders in d3d11_shaders_dir, through
# FUNCTION (find_cached_sdl3 or ensure_cached_sdl3): sdl3_windows_target FUNCTION TARGET
# CMAKE_ARGS... SDL_shaders_d3d11.c includes the headers by their bare names, so they are found on
# the include path, and SDL's source stays as Debian ships it.
sdl3_windows_target() {
  local function=$1 target=$2
  shift 2
  "$function" "$target" is_sdl3_windows_prefix "$@" -DCMAKE_C_FLAGS="-I$d3d11_shaders_dir"
}

# Cross-builds SDL3.dll for a Windows TARGET once, with its Direct3D 11 shaders (MinGW-w64 and
# Wine must be installed), sets sdl3_cached_prefix to it and links it for the presets:
# ensure_windows_sdl3 TARGET CMAKE_ARGS... The source is fetched only when the cache lacks the
# shaders or the build. The shaders' bytecode does not depend on the architecture: one set serves
# both DLLs.
ensure_windows_sdl3() {
  if ! find_d3d11_shaders || ! sdl3_windows_target find_cached_sdl3 "$@"; then
    fetch_sdl3_source
    ensure_d3d11_shaders
    sdl3_windows_target ensure_cached_sdl3 "$@"
  fi
  link_sdl3_for_presets "$1" "$sdl3_cached_prefix"
}

# SDL3.dll for 32-bit Windows x86; sets sdl3_windows_prefix to it.
ensure_sdl3_windows() {
  ensure_windows_sdl3 windows-i686 "${sdl3_windows_options[@]}"
  sdl3_windows_prefix=$sdl3_cached_prefix
}

# SDL3.dll for 64-bit Windows x64; sets sdl3_windows_x64_prefix to it.
ensure_sdl3_windows_x64() {
  ensure_windows_sdl3 windows-x86_64 "${sdl3_windows_x64_options[@]}"
  sdl3_windows_x64_prefix=$sdl3_cached_prefix
}

# Cross-builds libSDL3.so for Linux arm64 once, from the same source on every Debian (the cross
# compiler and SDL's build dependencies for arm64 must be installed: install_arm64 in arm64.sh),
# and sets sdl3_linux_aarch64_prefix to it.
ensure_sdl3_linux_aarch64() {
  ensure_cached_sdl3 linux-aarch64 is_sdl3_linux_aarch64_prefix "${sdl3_linux_aarch64_options[@]}"
  sdl3_linux_aarch64_prefix=$sdl3_cached_prefix
  link_sdl3_for_presets linux-aarch64 "$sdl3_linux_aarch64_prefix"
}

# shellcheck source=scripts/d3d11-shaders.sh
source "$repo_root/scripts/d3d11-shaders.sh"
