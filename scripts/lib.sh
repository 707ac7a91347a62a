# shellcheck shell=bash
# Shared steps of the set-up scripts: sourced by the repository's commands (scripts/run,
# scripts/test, tests/robustness/run, bench/run), never run alone. Each step checks what is
# already there first, so a second run takes seconds. The SDL 3 steps are in sdl3.sh.

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
apt_updated=

# say also keeps its message as the step in progress, which a failed run's verdict names.
# shellcheck disable=SC2034 # last_step is read by verdict.sh
say() { last_step=$*; printf '==> %s\n' "$*" >&2; }
# die also keeps its message for scripts/test's verdict, in the file that stage_error_file names
# while a stage runs (verdict.sh's run_stage).
die() {
  printf 'error: %s\n' "$*" >&2
  [ -z "${stage_error_file:-}" ] || printf '%s\n' "$*" >"$stage_error_file"
  exit 1
}

# Fails, naming the first of the TOOLs that is not installed.
require_tools() { # TOOL...
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || die "$tool is not installed; scripts/test installs it"
  done
}

as_root() {
  if [ "$(id -u)" = 0 ]; then
    "$@"
  elif command -v sudo >/dev/null; then
    sudo "$@"
  else
    die "installing packages needs root: run this as root or install sudo"
  fi
}

# Whether PACKAGE is installed for ARCH (the machine's own without one, or "all"):
# is_installed PACKAGE[:ARCH]. A bare name would also match another architecture's copy, such as
# the arm64 libraries of the arm64 build.
is_installed() {
  local name=${1%%:*} arch=${1#*:}
  [ "$arch" != "$1" ] || arch=$(dpkg --print-architecture)
  dpkg-query -W -f='${Architecture} ${db:Status-Abbrev}\n' "$name" 2>/dev/null |
    grep -q -E "^($arch|all) ii"
}

# Installs the Debian packages that are not installed yet; does nothing when all are.
install_packages() {
  local missing=() pkg
  command -v dpkg-query >/dev/null || die "this set-up knows Debian and Ubuntu only; install $* by hand"
  for pkg in "$@"; do
    is_installed "$pkg" || missing+=("$pkg")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  say "installing ${missing[*]}"
  if [ -z "$apt_updated" ]; then
    as_root apt-get update -qq || die "apt-get update failed; check the network and the apt sources"
    apt_updated=1
  fi
  # DEBCONF_NOWARNINGS drops debconf's notice that apt-utils is missing, which says nothing; the
  # lock timeout lets an install wait for another apt run to finish instead of failing at once.
  as_root env DEBIAN_FRONTEND=noninteractive DEBCONF_NOWARNINGS=yes \
    apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=600 "${missing[@]}" \
    >/dev/null || die "could not install ${missing[*]}; see the apt-get messages above"
  # What the set-up installed, one package a line, so that it can be removed again
  # (docs/platforms.md, "What stays on the system").
  mkdir -p "$cache_root" && printf '%s\n' "${missing[@]}" >>"$cache_root/installed-packages"
}

# The compiler and build tools, and rsvg-convert, which renders the program's icon at every size.
install_build_tools() {
  install_packages ca-certificates g++ cmake ninja-build pkgconf librsvg2-bin
}

# What the test preset builds and runs against: GoogleTest, Xlib and XTest, Xvfb, Mesa's software
# OpenGL and Vulkan drivers, Weston (with its development files, for the tests' Weston module),
# libpng for the Wayland screenshots and the icon, desktop-file-validate and xmllint for the
# packages' desktop entry and the Windows manifest, and nlohmann's JSON for the cases' data file.
readonly test_packages=(libgtest-dev libx11-dev libxtst-dev xvfb xauth libgl1-mesa-dri
  mesa-vulkan-drivers weston libpng-dev desktop-file-utils libxml2-utils nlohmann-json3-dev)

# Weston's development files carry its major version in their name (libweston-10-dev on Debian 12,
# libweston-14-dev on Debian 13): the one for the Weston that is installed.
weston_dev_package() {
  dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' 'libweston-*-0' 2>/dev/null |
    sed -n -E 's/^ii +libweston-([0-9]+)-0$/libweston-\1-dev/p' | sort -V | tail -n 1
}

# The libdecor plugins that decorate the program's window on a desktop machine, for the Wayland
# suite's decorated cases (tests/wayland/CMakeLists.txt): cairo's, and on Debian 13 GTK's, which
# Debian 12 does not package.
libdecor_plugin_packages() {
  local codename
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  echo libdecor-0-plugin-1-cairo
  [ "$codename" = bookworm ] || echo libdecor-0-plugin-1-gtk
}

# Everything that `cmake --preset test` and its tests need, besides SDL and the Windows build.
install_test_packages() {
  local weston_dev plugins
  install_packages "${test_packages[@]}"
  mapfile -t plugins < <(libdecor_plugin_packages)
  install_packages "${plugins[@]}"
  weston_dev=$(weston_dev_package)
  [ -n "$weston_dev" ] ||
    die "weston is installed but no libweston-N-0 is; install Weston's libweston-N-dev by hand"
  install_packages "$weston_dev"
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

# Configures and builds the program with the given CMake preset and any extra cache settings.
# SDL3_DIR is given as well as the prefix: a build tree keeps the SDL it found first, and a build
# with another key is another prefix (sdl3.sh).
configure_and_build() {
  local preset=$1; shift
  local args=(--preset "$preset")
  [ -z "$sdl3_prefix" ] || args+=(-DCMAKE_PREFIX_PATH="$sdl3_prefix" -DSDL3_DIR="$sdl3_prefix/lib/cmake/SDL3")
  cmake -S "$repo_root" "${args[@]}" "$@" >/dev/null || die "configuring failed (cmake --preset $preset)"
  cmake --build --preset "$preset" || die "building failed (cmake --build --preset $preset)"
}

# shellcheck source=scripts/sdl3.sh
source "$repo_root/scripts/sdl3.sh"
