# shellcheck shell=bash
# The compositors of the desktops that the program's users run, for the desktops suite
# (tests/desktops/): sourced by scripts/test after lib.sh, never run alone.

# KDE's KWin (tests/desktops/kwin/): kwin-wayland is the compositor (KWin 5.27 on Debian 12, 6 on
# Debian 13), and brings dbus-daemon for its private session bus (dbus-run-session);
# plasma-wayland-protocols has the fake-input protocol from which the tests' key client is built.
# No breeze: without it KWin draws no decoration, and the cases capture the window's content alone.
readonly kwin_packages=(kwin-wayland plasma-wayland-protocols dbus-daemon)

install_desktops() {
  install_packages "${kwin_packages[@]}"
}
