#!/bin/sh
# Gives every file and folder under DIR the time EPOCH (seconds since 1970) and a mode that the
# umask had no part in: 0755 for folders and for files that their owner may run, 0644 for the
# others. Symbolic links keep their target and get the time. Run by pre-build.cmake on CPack's
# staging folder: normalise-tree.sh DIR EPOCH
set -eu
dir=$1 epoch=$2
[ -d "$dir" ] || { echo "normalise-tree.sh: $dir is no folder" >&2; exit 1; }
find "$dir" -type d -exec chmod 0755 {} +
find "$dir" -type f -perm -u=x -exec chmod 0755 {} +
find "$dir" -type f ! -perm -u=x -exec chmod 0644 {} +
find "$dir" -exec touch -h -d "@$epoch" {} +
