#!/usr/bin/env bash
# Unpacks a release package into an empty folder, as a user would: unpack.sh PACKAGE DIR.
# A .zip or .tar.gz is extracted as it is; a .deb's files land under DIR as they would under /.
set -euo pipefail

readonly package=$1 dir=$2
[ -f "$package" ] || { echo "no package $package: build it with cpack first" >&2; exit 1; }
rm -rf "$dir"
mkdir -p "$dir"
case $package in
  *.zip | *.tar.gz) (cd "$dir" && cmake -E tar xf "$package") ;;
  *.deb) dpkg-deb -x "$package" "$dir" ;;
  *) echo "unpack.sh knows .zip, .tar.gz and .deb, not $package" >&2; exit 1 ;;
esac
