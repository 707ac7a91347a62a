# shellcheck shell=bash
# The compositors of the desktops that the program's users run, for the desktops suite
# (tests/desktops/): sourced by scripts/test after lib.sh, never run alone.

# sway (wlroots), for tests/desktops/sway/: the compositor (with swaybg, which paints its
# background), grim, which captures its output, and wtype, whose virtual keyboards type the keys.
readonly sway_packages=(sway grim wtype)

install_desktops() {
  install_packages "${sway_packages[@]}"
}
