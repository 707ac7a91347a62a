#!/bin/sh
# Writes ARCHIVE (.tar.gz or .zip) again with the same members in sorted order, each owned by
# root (uid and gid 0), with the time EPOCH and the mode it has, and a gzip header without a name
# or a time: repack.sh ARCHIVE EPOCH. bsdtar (Debian's libarchive-tools) reads the old archive and
# writes the new one from an mtree list, so that nothing about the packing machine or user (file
# system order, ids, access times, time zone) reaches it.
set -eu
archive=$(cd "$(dirname "$1")" && pwd)/$(basename "$1") epoch=$2

# A .deb's own members (debian-binary, control.tar.*, data.tar.*) keep their order, times and
# owners, which CPack sets, but take their mode from the umask: each ar header's mode field (8
# bytes at offset 40 of its 60) becomes 100644, as dpkg-deb writes it.
if [ "${archive%.deb}" != "$archive" ]; then
  # shellcheck source=cmake/reproducible/ar-headers.sh
  . "$(dirname "$0")/ar-headers.sh"
  ar_headers "$archive" 40 '100644  '
  exit 0
fi
command -v bsdtar >/dev/null ||
  { echo "repack.sh: bsdtar is not installed; install libarchive-tools (scripts/test does)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/tree"
bsdtar -x -p -f "$archive" -C "$work/tree"
# One mtree line a member, the names in C order; a name that mtree would need to escape is refused.
bsdtar -t -f "$archive" | sed 's|/$||' | LC_ALL=C sort -u >"$work/names"
if LC_ALL=C grep -q '[^A-Za-z0-9._+/-]' "$work/names"; then
  echo "repack.sh: $archive has a member name with a character outside [A-Za-z0-9._+/-]" >&2
  exit 1
fi
owner="uid=0 gid=0 uname=root gname=root time=$epoch.0"
{
  echo '#mtree'
  while IFS= read -r name; do
    path=$work/tree/$name
    if [ -L "$path" ]; then
      printf '%s type=link link=%s mode=0777 %s\n' "$name" "$(readlink "$path")" "$owner"
    elif [ -d "$path" ]; then
      printf '%s type=dir mode=0755 %s\n' "$name" "$owner"
    elif [ -x "$path" ]; then
      printf '%s type=file mode=0755 %s\n' "$name" "$owner"
    else
      printf '%s type=file mode=0644 %s\n' "$name" "$owner"
    fi
  done <"$work/names"
} >"$work/list.mtree"
# The members' contents are read from the unpacked tree, by their names.
cd "$work/tree"
case $archive in
  *.tar.gz) TZ=UTC0 bsdtar -c -f - --format=ustar "@$work/list.mtree" | gzip -9 -n >"$work/new" ;;
  *.zip) TZ=UTC0 bsdtar -c -f "$work/new" --format=zip "@$work/list.mtree" ;;
  *) echo "repack.sh: $archive is neither a .tar.gz nor a .zip" >&2; exit 1 ;;
esac
cat "$work/new" >"$archive"
