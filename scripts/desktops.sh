# shellcheck shell=bash
# The compositors of the desktops that the program's users run, for the desktops suite
# (tests/desktops/): sourced by scripts/test after lib.sh, never run alone.

install_desktops() {
  :
}
