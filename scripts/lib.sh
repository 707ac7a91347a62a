# Shared steps of the set-up scripts: sourced by scripts/run and scripts/test, never run alone.
# Each step checks what is already there first, so a second run takes seconds.

readonly SDL3_MIN_VERSION=3.2.4
repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cache_root=${XDG_CACHE_HOME:-$HOME/.cache}/sdl3-window
apt_updated=

say() { printf '==> %s\n' "$*" >&2; }
die() { printf 'error: %s\n' "$*" >&2; exit 1; }

as_root() {
  if [ "$(id -u)" = 0 ]; then
    "$@"
  elif command -v sudo >/dev/null; then
    sudo "$@"
  else
    die "installing packages needs root: run this as root or install sudo"
  fi
}

# Installs the Debian packages that are not installed yet; does nothing when all are.
install_packages() {
  local missing=() pkg
  command -v dpkg-query >/dev/null || die "this set-up knows Debian and Ubuntu only; install $* by hand"
  for pkg in "$@"; do
    dpkg-query -W -f='${db:Status-Abbrev}' "$pkg" 2>/dev/null | grep -q '^ii' || missing+=("$pkg")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  say "installing ${missing[*]}"
  if [ -z "$apt_updated" ]; then
    as_root apt-get update -qq || die "apt-get update failed; check the network and the apt sources"
    apt_updated=1
  fi
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" \
    >/dev/null || die "could not install ${missing[*]}; see the apt-get messages above"
}

install_build_tools() {
  install_packages ca-certificates g++ cmake ninja-build pkgconf
}

# What the test preset needs to configure and run: a virtual X server, a headless Wayland
# compositor and its development files, Mesa's software drivers, GoogleTest and libpng.
install_test_packages() {
  local weston_dev
  install_packages libgtest-dev libx11-dev libxtst-dev xvfb xauth libgl1-mesa-dri \
    mesa-vulkan-drivers weston libpng-dev
  # Weston's development files carry its major version in their name (libweston-10-dev on
  # Debian 12, libweston-14-dev on Debian 13): the one for the Weston that is installed.
  weston_dev=$(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' 'libweston-*-0' 2>/dev/null |
    sed -n -E 's/^ii +libweston-([0-9]+)-0$/libweston-\1-dev/p' | sort -V | tail -n 1)
  [ -n "$weston_dev" ] ||
    die "weston is installed but no libweston-N-0 is; install Weston's libweston-N-dev by hand"
  install_packages "$weston_dev"
}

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

# The Debian archive this machine's apt already uses, so that no host name is written down here.
debian_mirror() {
  local f
  {
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] || continue
      awk 'BEGIN { RS = ""; FS = "\n" }
           /(^|\n)Suites:.*(bookworm|trixie|stable)/ && /(^|\n)Components:.*main/ {
             for (i = 1; i <= NF; i++) if ($i ~ /^URIs:/) { split($i, u, " "); print u[2]; exit } }' "$f"
    done
    if [ -f /etc/apt/sources.list ]; then
      sed -n -E 's/^deb[[:space:]]+(\[[^]]*\][[:space:]]+)?([^[:space:]]+)[[:space:]].*/\2/p' /etc/apt/sources.list
    fi
  } | grep -v -i security | head -n 1
}

# Downloads Debian 13's source package of SDL 3 through apt, which checks the archive's signature
# and the files' checksums, with a private configuration that leaves the system's own apt state
# alone. Sets sdl3_source_dir to the unpacked source tree and sdl3_version to its version, once
# per run.
fetch_sdl3_source() {
  local mirror keyring=/usr/share/keyrings/debian-archive-keyring.gpg work=$cache_root/apt tarball
  [ -z "${sdl3_source_dir:-}" ] || return 0  # fetched already in this run
  install_packages debian-archive-keyring apt xz-utils
  mirror=$(debian_mirror)
  [ -n "$mirror" ] || die "found no Debian archive in this machine's apt configuration; install SDL 3 >= $SDL3_MIN_VERSION by hand"
  mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/src"
  printf 'deb-src [signed-by=%s] %s trixie main\n' "$keyring" "$mirror" >"$work/sources.list"
  local apt_opts=(-o Dir::Etc::SourceList="$work/sources.list" -o Dir::Etc::SourceParts=/dev/null
    -o Dir::State::Lists="$work/lists" -o Dir::Cache="$work/cache" -o APT::Sandbox::User=root)
  say "fetching Debian 13's signed source package of SDL 3"
  apt-get "${apt_opts[@]}" -qq update || die "could not read Debian 13's source index from $mirror"
  (cd "$work/src" && apt-get "${apt_opts[@]}" -qq source --download-only libsdl3) ||
    die "apt could not download or verify the source package libsdl3"
  tarball=$(ls "$work/src"/libsdl3_*.orig.tar.* | sort -V | tail -n 1)
  sdl3_version=$(basename "$tarball" | sed -E 's/^libsdl3_([0-9.]+).*/\1/')
  sdl3_source_dir=$work/src/SDL3-$sdl3_version
  if [ ! -f "$sdl3_source_dir/CMakeLists.txt" ]; then
    rm -rf "$sdl3_source_dir" && mkdir -p "$sdl3_source_dir"
    tar -xf "$tarball" -C "$sdl3_source_dir" --strip-components=1
  fi
}

# What SDL 3 needs to build on Debian for X11, Wayland, OpenGL, GLES, EGL and Vulkan (no audio:
# the program plays none).
readonly sdl3_build_deps=(libx11-dev libxext-dev libxrandr-dev libxcursor-dev libxi-dev libxss-dev
  libxfixes-dev libxinerama-dev libxkbcommon-dev libxtst-dev libgl-dev libegl-dev libgles-dev
  libwayland-dev wayland-protocols libdrm-dev libgbm-dev libdecor-0-dev libudev-dev libdbus-1-dev
  libvulkan-dev)

# Builds the fetched SDL source and installs it into PREFIX: build_sdl3_from_source PREFIX
# [CMAKE_ARGS...]; the Windows cross build passes its toolchain file and options this way.
build_sdl3_from_source() {
  local prefix=$1 build
  shift
  build=$cache_root/build/$(basename "$prefix")
  mkdir -p "$cache_root/build"
  say "building SDL $sdl3_version from source into $prefix (about 2 minutes, once)"
  cmake -S "$sdl3_source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TESTS=OFF \
    -DSDL_EXAMPLES=OFF "$@" >"$build.log" 2>&1 ||
    die "configuring SDL failed; the log is $build.log"
  cmake --build "$build" >>"$build.log" 2>&1 || die "building SDL failed; the log is $build.log"
  cmake --install "$build" >>"$build.log" 2>&1 || die "installing SDL failed; the log is $build.log"
  rm -rf "$build"
}

distro_has_sdl3_package() {
  command -v apt-cache >/dev/null || return 1
  [ -n "$apt_updated" ] || { as_root apt-get update -qq && apt_updated=1; } || return 1
  local candidate
  candidate=$(apt-cache policy libsdl3-dev 2>/dev/null | sed -n 's/^ *Candidate: //p')
  [ -n "$candidate" ] && [ "$candidate" != "(none)" ] &&
    dpkg --compare-versions "$candidate" ge "$SDL3_MIN_VERSION"
}

# Makes an SDL 3 >= SDL3_MIN_VERSION available to CMake and sets sdl3_prefix to the prefix that
# CMake must be given for it (empty when CMake finds it on its own).
ensure_sdl3() {
  local cached
  sdl3_prefix=
  find_sdl3_with_cmake "" >/dev/null && return 0
  for cached in $(ls -d "$cache_root"/sdl3-*-linux-"$(uname -m)" 2>/dev/null | sort -V -r); do
    if find_sdl3_with_cmake "$cached" >/dev/null; then
      sdl3_prefix=$cached
      return 0
    fi
  done
  if distro_has_sdl3_package; then
    install_packages libsdl3-dev
    find_sdl3_with_cmake "" >/dev/null || die "libsdl3-dev is installed but CMake does not find SDL3"
    return 0
  fi
  if [ -r /etc/debian_version ] && grep -q '^12\.' /etc/debian_version; then
    fetch_sdl3_source
    sdl3_prefix=$cache_root/sdl3-$sdl3_version-linux-$(uname -m)
    install_packages "${sdl3_build_deps[@]}"
    build_sdl3_from_source "$sdl3_prefix"
    find_sdl3_with_cmake "$sdl3_prefix" >/dev/null || die "SDL $sdl3_version was built but CMake does not find it"
    return 0
  fi
  die "SDL 3 >= $SDL3_MIN_VERSION was not found. Install it from your system's packages (libsdl3-dev,
SDL3-devel or sdl3) or build it from https://github.com/libsdl-org/SDL/releases, then pass its
prefix to CMake with -DCMAKE_PREFIX_PATH=PREFIX."
}

# Configures and builds the program with the given CMake preset and any extra cache settings.
configure_and_build() {
  local preset=$1; shift
  local args=(--preset "$preset")
  [ -z "$sdl3_prefix" ] || args+=(-DCMAKE_PREFIX_PATH="$sdl3_prefix")
  cmake -S "$repo_root" "${args[@]}" "$@" >/dev/null || die "configuring failed (cmake --preset $preset)"
  cmake --build --preset "$preset" || die "building failed (cmake --build --preset $preset)"
}
