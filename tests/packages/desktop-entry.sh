#!/usr/bin/env bash
# Checks the desktop entry of an unpacked Linux package: desktop-entry.sh PREFIX SIZE..., where
# PREFIX is the folder the package installs into (usr in the .deb). Its entry
# share/applications/sdl3-window.desktop passes desktop-file-validate, has every key a menu shows
# (Name, Comment, Exec, Icon, Categories) and Terminal=false, starts the package's own program,
# and names an icon that the package holds in the hicolor theme: a PNG of each SIZE, and an SVG.
set -euo pipefail

readonly prefix=$1
shift
readonly entry=$prefix/share/applications/sdl3-window.desktop
fail() { printf '%s: %s\n' "$entry" "$*" >&2; exit 1; }

[ -f "$entry" ] || fail "is not in the package"
desktop-file-validate "$entry" || fail "desktop-file-validate rejects it (see above)"

# The value of KEY in the entry's [Desktop Entry] group; empty when it has none.
value() {
  awk -v key="$1" '
    /^\[/ { group = $0; next }
    group == "[Desktop Entry]" && index($0, key "=") == 1 { print substr($0, length(key) + 2); exit }
  ' "$entry"
}

for key in Name Comment Exec Icon Categories; do
  [ -n "$(value "$key")" ] || fail "has no $key"
done
[ "$(value Terminal)" = false ] || fail "has Terminal=$(value Terminal), not Terminal=false"
program=$(value Exec)
program=${program%% *}
[ -x "$prefix/bin/$program" ] || fail "starts $program, which is not in the package's bin folder"

icon=$(value Icon)
theme=$prefix/share/icons/hicolor
for size in "$@"; do
  png=$theme/${size}x${size}/apps/$icon.png
  [ -f "$png" ] || fail "names the icon $icon, but the package has no $png"
  # A PNG file's width and height are the 4-byte big-endian numbers at bytes 16 and 20.
  read -r -a header < <(od -An -v -w24 -tu1 -N24 "$png")
  [ "${header[*]:1:3}" = "80 78 71" ] || fail "$png is not a PNG file"
  width=$(((header[16] << 24) | (header[17] << 16) | (header[18] << 8) | header[19]))
  height=$(((header[20] << 24) | (header[21] << 16) | (header[22] << 8) | header[23]))
  [ "${width}x$height" = "${size}x$size" ] || fail "$png is ${width}x$height, not ${size}x$size"
done
svg=$theme/scalable/apps/$icon.svg
[ -f "$svg" ] || fail "names the icon $icon, but the package has no $svg"
xmllint --noout "$svg" || fail "$svg does not parse as XML"
echo "$entry: valid; starts $prefix/bin/$program; icon $icon at ${*/%/px} and scalable"
