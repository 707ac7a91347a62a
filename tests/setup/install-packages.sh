#!/usr/bin/env bash
# Which packages the set-up installs (install_packages in scripts/lib.sh), against a stand-in for
# dpkg's database on an amd64 machine that also has i386 and arm64 packages: a package counts as
# installed only for the machine's own architecture, or for the one its name asks for, or as
# "all". Nothing is installed: apt-get is a stand-in that records what it was asked for.
set -euo pipefail

source_tree=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
readonly source_tree
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"

# The database: NAME ARCHITECTURE STATUS, as dpkg-query's ${db:Status-Abbrev} gives it.
cat >"$work/state" <<'STATE'
libdecor-0-dev arm64 ii
libgl1 amd64 ii
libgl1 i386 ii
wayland-protocols all ii
wine32 i386 ii
libx11-dev amd64 rc
STATE
cat >"$work/bin/dpkg-query" <<'STUB'
#!/bin/sh
# dpkg-query -W -f=FORMAT NAME[:ARCH], for the fields ${Architecture} and ${db:Status-Abbrev}.
format=${2#-f=}
for name; do :; done
arch=; case $name in *:*) arch=${name#*:} name=${name%%:*} ;; esac
awk -v name="$name" -v arch="$arch" -v format="$format" '$1 == name && (arch == "" || $2 == arch) {
    line = format; gsub(/\$\{Architecture\}/, $2, line); gsub(/\$\{db:Status-Abbrev\}/, $3 " ", line)
    gsub(/\\n/, "\n", line); printf "%s", line; found = 1 } END { exit !found }' "$STATE"
STUB
cat >"$work/bin/dpkg" <<'STUB'
#!/bin/sh
[ "$1" = --print-architecture ] && echo amd64
STUB
cat >"$work/bin/apt-get" <<'STUB'
#!/bin/sh
for arg; do case $arg in -*|install|*=*) ;; *) printf '%s ' "$arg" >>"$ASKED" ;; esac; done
STUB
chmod +x "$work/bin"/*

# What install_packages asks apt-get to install for PACKAGES: asked_for PACKAGE...
asked_for() {
  : >"$work/asked"
  PATH=$work/bin:$PATH STATE=$work/state ASKED=$work/asked bash -c '
    set -euo pipefail
    source "$1/scripts/lib.sh"
    as_root() { "$@"; }
    apt_updated=1
    shift
    install_packages "$@" >/dev/null 2>&1
  ' install-packages "$source_tree" "$@"
  sed 's/ $//' "$work/asked"
}

failures=0
# PACKAGE<TAB>WHAT IS INSTALLED<TAB>EXPECTED ("" for nothing to install)
while IFS=$'\t' read -r package why expected; do
  got=$(asked_for "$package")
  if [ "$got" = "$expected" ]; then
    echo "ok: $package ($why)"
  else
    echo "FAILED: $package ($why): asked apt-get for \"$got\", expected \"$expected\"" >&2
    failures=$((failures + 1))
  fi
done <<'CASES'
libdecor-0-dev	the arm64 copy only	libdecor-0-dev
libdecor-0-dev:arm64	the arm64 copy	
libgl1	amd64 and i386	
libgl1:i386	amd64 and i386	
libgl1:arm64	amd64 and i386	libgl1:arm64
wayland-protocols	an "all" package	
wine32:i386	the i386 copy	
libx11-dev	removed, its configuration left	libx11-dev
nlohmann-json3-dev	never installed	nlohmann-json3-dev
CASES
[ "$(asked_for libgl1 libdecor-0-dev wine32:i386 nlohmann-json3-dev)" = "libdecor-0-dev nlohmann-json3-dev" ] ||
  { echo "FAILED: a list asks for its missing packages alone, in one apt-get" >&2; failures=$((failures + 1)); }
[ "$failures" -eq 0 ] || { echo "$failures case(s) failed" >&2; exit 1; }
echo "every case passed"
