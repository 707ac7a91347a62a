#!/usr/bin/env bash
# Writes OUT, a copy of the package PACKAGE (.tar.gz, .zip, or a .deb, whose data.tar.* is
# changed) with one fault planted in it, for the cases that show compare.sh and builder-paths.sh
# report it: plant-fault.sh PACKAGE OUT FAULT MEMBER [ARG], where FAULT is
#   time MEMBER       MEMBER's modification time a second later
#   mode MEMBER MODE  MEMBER's mode MODE (octal)
#   content MEMBER    MEMBER's last byte changed
#   text MEMBER TEXT  TEXT appended to MEMBER
#   order             the members in reverse order
# Everything else is written back as it was: the members' names, modes, owners and times.
set -euo pipefail
# shellcheck source=cmake/reproducible/ar-headers.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../cmake/reproducible/ar-headers.sh"

package=$(realpath "$1") out=$(realpath -m "$2") fault=$3 member=${4:-} arg=${5:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Plants the fault in the archive FROM, written to TO in FROM's format.
plant() { # FROM TO
  local from=$1 to=$2 tree=$work/tree names=$work/names
  rm -rf "$tree" && mkdir "$tree"
  bsdtar -x -p -f "$from" -C "$tree"
  bsdtar -t -f "$from" >"$names"
  case $fault in
    time) touch -h -d "@$(($(stat -c %Y "$tree/$member") + 1))" "$tree/$member" ;;
    mode) chmod "$arg" "$tree/$member" ;;
    content)
      local last
      last=$(($(stat -c %s "$tree/$member") - 1))
      # The last byte becomes the next value, 255 wrapping to 0; the member keeps its time.
      touch -r "$tree/$member" "$work/time"
      dd if="$tree/$member" bs=1 skip="$last" count=1 status=none |
        LC_ALL=C tr '\000-\377' '\001-\377\000' |
        dd of="$tree/$member" bs=1 seek="$last" conv=notrunc status=none
      touch -r "$work/time" "$tree/$member"
      ;;
    text) printf '%s\n' "$arg" >>"$tree/$member" ;;
    order) tac "$names" >"$names.reversed" && mv "$names.reversed" "$names" ;;
    *) echo "plant-fault.sh: no fault named $fault" >&2; exit 2 ;;
  esac
  # The members are root's, as in every package, whoever unpacked them here.
  local root=(--uid 0 --gid 0 --uname root --gname root)
  case $from in
    *.zip) (cd "$tree" && bsdtar -c -n -f - --format=zip "${root[@]}" -T "$names") >"$to" ;;
    *.gz) (cd "$tree" && bsdtar -c -n -f - --format=ustar "${root[@]}" -T "$names") | gzip -n >"$to" ;;
    *.xz) (cd "$tree" && bsdtar -c -n -f - --format=ustar "${root[@]}" -T "$names") | xz >"$to" ;;
    *) echo "plant-fault.sh: cannot write $from again" >&2; exit 2 ;;
  esac
}

case $package in
  *.deb)
    # The .deb's own members keep their times, owners and modes (ar's o and U).
    mkdir "$work/deb"
    (cd "$work/deb" && ar xo "$package")
    data=$(cd "$work/deb" && ls data.tar.*)
    plant "$work/deb/$data" "$work/$data"
    touch -r "$work/deb/$data" "$work/$data"
    cp -p "$work/$data" "$work/deb/$data"
    (cd "$work/deb" && rm -f "$out" && ar rcU "$out" debian-binary control.tar.* "$data")
    # Its members are root's, as CPack writes a .deb's, whoever wrote them here.
    ar_headers "$out" 28 '0     0     '
    ;;
  *) plant "$package" "$out" ;;
esac
