#!/usr/bin/env bash
# Fails when a file of the package folder DIR, or a member of one of its archives (a .deb's
# data.tar.* within it too), holds one of the PATHs, naming the member and the path: the folders
# of the machine and the user that built it, which a package built elsewhere would not hold.
# builder-paths.sh DIR PATH...
set -euo pipefail

dir=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
found=0

is_archive() {
  case $1 in *.deb | *.tar | *.tar.gz | *.tgz | *.tar.xz | *.tar.zst | *.zip) return 0 ;; esac
  return 1
}

# Looks into FILE, named LABEL, and the archives it holds.
search() { # LABEL FILE
  local label=$1 file=$2 tree member path
  if is_archive "$label"; then
    tree=$(mktemp -d "$work/XXXXXX")
    bsdtar -x -f "$file" -C "$tree"
    while IFS= read -r -d '' member; do
      search "$label > ${member#"$tree"/}" "$member"
    done < <(find "$tree" -type f -print0 | sort -z)
    return 0
  fi
  for path in "${patterns[@]}"; do
    if grep -q -a -E -e "$path" "$file"; then
      echo "FAIL: $label holds the builder's path ${shown[$path]}"
      found=1
    fi
  done
}

# Each path as a pattern that matches it only where a path starts: a short source path such as
# /src is also the end of SDL's own SDL3/src, which is no builder's path.
paths=("$@")
patterns=()
declare -A shown=()
for path in "${paths[@]}"; do
  pattern="(^|[^A-Za-z0-9._/-])$(printf '%s' "${path%/}" | sed 's/[][\.*^$+?(){}|]/\\&/g')(/|$|[^A-Za-z0-9._-])"
  patterns+=("$pattern")
  shown[$pattern]=$path
done
while IFS= read -r -d '' file; do
  search "$(basename "$file")" "$file"
done < <(find "$dir" -maxdepth 1 -type f -print0 | sort -z)
[ "$found" -eq 0 ] && echo "ok: no file in $dir holds ${paths[*]}"
exit "$found"
