# shellcheck shell=bash
# The compositors of the desktops that the program's users run, for the desktops suite
# (tests/desktops/): sourced by scripts/test after lib.sh, never run alone.

# KDE's KWin (tests/desktops/kwin/): kwin-wayland is the compositor (KWin 5.27 on Debian 12, 6.3
# on Debian 13); dbus-daemon runs its private session bus (dbus-run-session);
# plasma-wayland-protocols has the fake-input protocol that the tests' key client is built from.
# No breeze: without it KWin draws no decoration, and the cases capture the window's content alone.
readonly kwin_packages=(kwin-wayland dbus-daemon plasma-wayland-protocols)

install_desktops() {
  install_packages "${kwin_packages[@]}"
}
