#!/usr/bin/env bash
# Compares two builds of a release package, FIRST and SECOND, byte for byte; when they differ,
# says what differs, member by member: the members' names and order, and each member's mode,
# owner, size, link target, modification time and contents, inside .deb, .tar.*, and .zip
# archives and the archives they hold (a .deb's data.tar.*), and, when every member is the same,
# the archive's own records (a gzip header's time). Exits 1 on any difference:
# compare.sh FIRST SECOND [LABEL]
set -euo pipefail

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
differences=0

report() { # WHAT...
  printf '%s\n' "$*"
  differences=$((differences + 1))
}

is_archive() { # NAME
  case $1 in *.deb | *.tar | *.tar.gz | *.tgz | *.tar.xz | *.tar.zst | *.zip) return 0 ;; esac
  return 1
}

# One line a member, in the archive's order: NAME<TAB>MODE OWNER GROUP SIZE [-> TARGET].
members() { # ARCHIVE
  bsdtar -t -v --numeric-owner -f "$1" |
    awk '{ name = $9; for (i = 10; i <= NF; i++) name = name " " $i
           link = ""; n = index(name, " -> "); if (n) { link = substr(name, n); name = substr(name, 1, n - 1) }
           sub("/$", "", name); printf "%s\t%s %s %s %s%s\n", name, $1, $3, $4, $5, link }'
}

# The first byte at which files A and B differ (from 1), or, where one is the start of the other,
# the byte just past the shorter one. cmp -l lists the differing bytes by number, in any locale:
# its message words the same differently in each.
first_difference() { # A B
  local first
  first=$(cmp -l "$1" "$2" 2>/dev/null | awk 'NR == 1 { print $1; exit }' || true)
  [ -n "$first" ] || first=$(($(wc -c <"$1") < $(wc -c <"$2") ? $(wc -c <"$1") + 1 : $(wc -c <"$2") + 1))
  echo "$first"
}

# Where two members' files differ, in words: "contents, first at byte N" or "time A vs B".
compare_member_files() { # LABEL A B
  local label=$1 a=$2 b=$3 ta tb
  ta=$(stat -c %Y "$a") tb=$(stat -c %Y "$b")
  [ "$ta" = "$tb" ] || report "$label: modification time $ta vs $tb"
  [ -f "$a" ] && [ ! -L "$a" ] || return 0
  cmp -s "$a" "$b" && return 0
  if is_archive "$label"; then
    compare "$label" "$a" "$b"
  else
    report "$label: contents differ, first at byte $(first_difference "$a" "$b")"
  fi
}

compare() { # LABEL FIRST SECOND
  local label=$1 a=$2 b=$3 dir before name line other
  cmp -s "$a" "$b" && return 0
  if ! is_archive "$label"; then
    report "$label: contents differ, first at byte $(first_difference "$a" "$b")"
    return 0
  fi
  before=$differences
  dir=$(mktemp -d "$work/XXXXXX")
  members "$a" >"$dir/a.list"
  members "$b" >"$dir/b.list"
  if ! cmp -s <(cut -f 1 "$dir/a.list") <(cut -f 1 "$dir/b.list"); then
    report "$label: its members differ in name or order (- first, + second):"
    diff <(cut -f 1 "$dir/a.list") <(cut -f 1 "$dir/b.list") | sed -n 's/^\([<>]\) /  \1 /p' |
      sed 's/^  </  -/; s/^  >/  +/' | head -n 20
  fi
  # Each member's mode, owner, group, size and link target, as the archive lists them.
  while IFS=$'\t' read -r name line; do
    other=$(awk -F '\t' -v n="$name" '$1 == n { print $2; exit }' "$dir/b.list")
    [ -z "$other" ] || [ "$line" = "$other" ] ||
      report "$label > $name: mode, owner, group, size: $line vs $other"
  done <"$dir/a.list"
  mkdir "$dir/a" "$dir/b"
  bsdtar -x -p -f "$a" -C "$dir/a" 2>/dev/null
  bsdtar -x -p -f "$b" -C "$dir/b" 2>/dev/null
  while IFS=$'\t' read -r name _; do
    [ -e "$dir/b/$name" ] || [ -L "$dir/b/$name" ] || continue
    compare_member_files "$label > $name" "$dir/a/$name" "$dir/b/$name"
  done <"$dir/a.list"
  [ "$differences" -eq "$before" ] || return 0
  case $label in
    *.gz | *.tgz)
      if cmp -s <(gzip -dc "$a") <(gzip -dc "$b"); then
        report "$label: the gzip header differs (its time: $(od -A n -t u4 -j 4 -N 4 "$a" | tr -d ' ') vs $(od -A n -t u4 -j 4 -N 4 "$b" | tr -d ' '))"
        return 0
      fi
      ;;
  esac
  report "$label: every member is the same, but the archive's own records differ, first at byte $(first_difference "$a" "$b") (ids, access times or the format's headers)"
}

command -v bsdtar >/dev/null || { echo "bsdtar is not installed; install libarchive-tools (scripts/test does)"; exit 2; }
first=$1 second=$2
compare "${3:-$(basename "$first")}" "$first" "$second"
if [ "$differences" -gt 0 ]; then
  echo "FAIL: ${3:-$(basename "$first")}: $differences differences between $first and $second"
  exit 1
fi
