# shellcheck shell=bash
# The compositors of the desktops that the program's users run, for the desktops suite
# (tests/desktops/): sourced by scripts/test after lib.sh, never run alone.

# sway (wlroots), for tests/desktops/sway/: the compositor (with swaybg, which paints its
# background), grim, which captures its output, and wtype, whose virtual keyboards type the keys.
readonly sway_packages=(sway grim wtype)

# GNOME's mutter as the X11 window manager (tests/desktops/mutter-x11/): mutter itself,
# dbus-daemon for dbus-run-session (mutter's private session bus), and wmctrl, by which the start
# script sees that mutter manages the screen.
readonly mutter_x11_packages=(mutter dbus-daemon wmctrl)

install_desktops() {
  install_packages "${sway_packages[@]}"
  install_packages "${mutter_x11_packages[@]}"
}
