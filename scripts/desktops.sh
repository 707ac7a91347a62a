# shellcheck shell=bash
# The compositors of the desktops that the program's users run, for the desktops suite
# (tests/desktops/): sourced by scripts/test after lib.sh, never run alone.

# GNOME's mutter, headless on Wayland (tests/desktops/mutter/): mutter itself; dbus-daemon for
# its private session bus, and libdbus-1-dev for the control client that drives its remote
# desktop and screen cast interfaces on it; PipeWire and WirePlumber, which carry the screen
# cast's frames; and GStreamer's pipewiresrc, videoconvert and pngenc, which take one of them
# into a PNG file.
readonly mutter_wayland_packages=(mutter dbus-daemon libdbus-1-dev pipewire wireplumber
  gstreamer1.0-pipewire gstreamer1.0-tools gstreamer1.0-plugins-good)

# sway (wlroots), for tests/desktops/sway/: the compositor (with swaybg, which paints its
# background), grim, which captures its output, and wtype, whose virtual keyboards type the keys.
readonly sway_packages=(sway grim wtype)

# GNOME's mutter as the X11 window manager (tests/desktops/mutter-x11/): mutter itself,
# dbus-daemon for dbus-run-session (mutter's private session bus), and wmctrl, by which the start
# script sees that mutter manages the screen.
readonly mutter_x11_packages=(mutter dbus-daemon wmctrl)

# KDE's KWin (tests/desktops/kwin/): kwin-wayland is the compositor (KWin 5.27 on Debian 12, 6.3
# on Debian 13); dbus-daemon runs its private session bus (dbus-run-session);
# plasma-wayland-protocols has the fake-input protocol that the tests' key client is built from.
# No breeze: without it KWin draws no decoration, and the cases capture the window's content alone.
readonly kwin_packages=(kwin-wayland dbus-daemon plasma-wayland-protocols)

install_desktops() {
  install_packages "${sway_packages[@]}" "${mutter_wayland_packages[@]}" \
    "${mutter_x11_packages[@]}" "${kwin_packages[@]}"
}
