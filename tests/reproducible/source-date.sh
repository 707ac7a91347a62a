#!/usr/bin/env bash
# The time the packages carry (cmake/reproducible/source-date.cmake), in scratch source trees: a
# git clone gives its last commit's time, whatever its files' times; SOURCE_DATE_EPOCH, when set,
# wins over it; a tree without git gives the newest time among the files the packages are built
# from, as a `git archive` tarball sets them: source-date.sh SOURCE_TREE
set -euo pipefail

function_file=$1/cmake/reproducible/source-date.cmake
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# The time the function gives for the tree DIR, in this environment.
source_date() { # DIR
  cat >"$work/print.cmake" <<PRINT
include("$function_file")
reproducible_source_date("$1")
message(NOTICE "time=\${source_date_epoch}")
PRINT
  cmake -P "$work/print.cmake" 2>&1 | sed -n 's/^time=//p'
}

expect() { # WHAT EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then
    echo "ok: $1: $3"
  else
    echo "FAIL: $1: the packages would carry $3, not $2"
    failures=$((failures + 1))
  fi
}

tree=$work/tree
mkdir -p "$tree/cmake"
for f in CMakeLists.txt main.cpp LICENSE cmake/package.cmake; do echo "$f" >"$tree/$f"; done
touch -d @1700000000 "$tree"/* "$tree/cmake/package.cmake"
touch -d @1700000500 "$tree/cmake/package.cmake"
unset SOURCE_DATE_EPOCH
expect "a tree without git: its newest file's time" 1700000500 "$(source_date "$tree")"

git -C "$tree" init -q
git -C "$tree" add -A
GIT_COMMITTER_DATE=@1600000000 git -C "$tree" -c user.name=a -c user.email=a@example.invalid \
  commit -q -m first
GIT_COMMITTER_DATE=@1650000000 git -C "$tree" -c user.name=a -c user.email=a@example.invalid \
  commit -q --allow-empty -m second
expect "a git clone: its last commit's time, not its files'" 1650000000 "$(source_date "$tree")"
expect "SOURCE_DATE_EPOCH set: its time" 1234567890 "$(SOURCE_DATE_EPOCH=1234567890 source_date "$tree")"
[ "$failures" -eq 0 ] || { echo "$failures failed"; exit 1; }
