# shellcheck shell=bash
# shellcheck disable=SC2154 # it reads lib.sh's repo_root and sdl3.sh's sdl3_build_deps
# The tools of the Linux arm64 cross build and its run under qemu-user: sourced by scripts/test
# after lib.sh, never run alone. Like lib.sh's steps, each one checks what is already there first.
# Its SDL is built by ensure_sdl3_linux_aarch64 in sdl3.sh.

# Debian's cross compilers, and the arm64 pkg-config (pkgconf:arm64 holds
# aarch64-linux-gnu-pkg-config), which SDL's build asks for its arm64 libraries.
readonly arm64_build_packages=(crossbuild-essential-arm64 pkgconf:arm64)
# What the arm64 program needs to run under qemu-user on the tests' X server and Weston: Mesa's
# OpenGL, EGL and Vulkan drivers (llvmpipe and lavapipe) and the Vulkan loader; the display
# libraries come with SDL's build dependencies.
readonly arm64_run_packages=(libgl1-mesa-dri:arm64 libglx-mesa0:arm64 libegl-mesa0:arm64
  mesa-vulkan-drivers:arm64 libvulkan1:arm64)

# qemu-user's static build, which runs the program without any binfmt handler: the tests call it
# by name (qemu-aarch64-static -L / PROGRAM, or qemu-aarch64 from Debian 13 on). Debian 12 has it
# as qemu-user-static. In Debian 13 qemu-user holds it, and qemu-user-static is an empty package
# that pulls in qemu-user-binfmt, which registers binfmt handlers with the kernel: the set-up
# changes no kernel setting.
qemu_user_package() {
  if is_debian_12; then
    echo qemu-user-static
  else
    echo qemu-user
  fi
}

# The arm64 form of each package: sdl3_build_deps are named for the machine's own architecture,
# and the ones that are the same for all (wayland-protocols' XML files) stay as they are.
arm64_names() {
  local pkg
  for pkg in "$@"; do
    case $pkg in
      wayland-protocols) printf '%s\n' "$pkg" ;;
      *) printf '%s:arm64\n' "$pkg" ;;
    esac
  done
}

# Enables Debian's arm64 architecture once, and installs the cross compilers, SDL's build
# dependencies for arm64, the arm64 libraries the tests run the program with, and qemu-user.
install_arm64() {
  local deps
  if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    say "enabling Debian's arm64 architecture for the arm64 build (dpkg --add-architecture arm64)"
    as_root dpkg --add-architecture arm64 ||
      die "dpkg refused the arm64 architecture, which the arm64 build and its tests need"
    # shellcheck disable=SC2034 # lib.sh's install_packages reads it: the arm64 lists are new
    apt_updated=
  fi
  mapfile -t deps < <(arm64_names "${sdl3_build_deps[@]}")
  install_arm64_packages "${arm64_build_packages[@]}" "${deps[@]}" "${arm64_run_packages[@]}" \
    "$(qemu_user_package)"
}

# install_packages, with a message that names the first arm64 package this machine's apt cannot
# give (an architecture its sources do not carry, or a package built for its own one only).
install_arm64_packages() {
  local pkg missing=()
  for pkg in "$@"; do
    is_installed "$pkg" || missing+=("$pkg")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  if [ -z "$apt_updated" ]; then
    as_root apt-get update -qq || die "apt-get update failed; check the network and the apt sources"
    apt_updated=1
  fi
  for pkg in "${missing[@]}"; do
    apt_has_candidate "$pkg" ||
      die "apt offers no $pkg, which the arm64 build needs: this machine's apt sources must carry Debian's arm64 packages (dpkg --add-architecture arm64 enables them on Debian)"
  done
  install_packages "${missing[@]}"
}

apt_has_candidate() {
  local candidate
  candidate=$(apt-cache policy "$1" 2>/dev/null | sed -n 's/^ *Candidate: //p')
  [ -n "$candidate" ] && [ "$candidate" != "(none)" ]
}
