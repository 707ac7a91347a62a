#!/usr/bin/env bash
# Builds the release packages of PRESET a second time, from a copy of the source tree SOURCE at
# another path, by another user's environment (another home folder, user name and temporary
# folder, and a copy of the SDL that the first build FIRST_BUILD used in that home folder's
# cache), with another umask, locale and time zone, and compares every package, and SHA256SUMS, with the first build's
# (compare.sh). Then checks that no package of either build holds a path of the builder: the
# source folder, the copy's, the home folders, SDL's cache. WORK is emptied first:
# rebuild.sh SOURCE FIRST_BUILD PRESET WORK
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source=$1 first=$2 preset=$3 work=$4 builder_home=${HOME:-/}
[ -d "$first/package" ] || { echo "FAIL: $first/package does not exist: build the $preset packages first"; exit 1; }
rm -rf "$work"
copy="$work/another clone" home=$work/home
mkdir -p "$copy" "$home" "$work/tmp"

# The copy: the files git knows of, as they are in the working tree, and a .git file that points
# at the same repository, so that the copy's packages take the same commit's time. A source tree
# without git is copied whole, with its files' times, which its packages then take.
if git -C "$source" rev-parse --git-dir >/dev/null 2>&1; then
  (cd "$source" && git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do [ ! -e "$file" ] || printf '%s\0' "$file"; done |
    tar --null -T - -cf -) | tar -xf - -C "$copy"
  printf 'gitdir: %s\n' "$(git -C "$source" rev-parse --absolute-git-dir)" >"$copy/.git"
else
  (cd "$source" && tar --exclude=./build -cf - .) | tar -xpf - -C "$copy"
fi

# The first build's SDL, as its cache names it, copied into the other user's own SDL cache, as
# the set-up would have built it there (a distribution's SDL stays where it is).
cached() { sed -n "s|^$1:[A-Z]*=||p" "$first/CMakeCache.txt"; }
sdl3_dir=$(cached SDL3_DIR)
sdl3_prefix=
case $sdl3_dir in
  "" | /usr/*) ;;
  *) sdl3_prefix=$(cd "$sdl3_dir/../../.." && pwd) ;;
esac
other_prefix=$home/.cache/sdl3-window/${sdl3_prefix##*/}
if [ -n "$sdl3_prefix" ]; then
  mkdir -p "${other_prefix%/*}"
  cp -a "$sdl3_prefix" "$other_prefix"
fi
args=()
for variable in SDL3_DIR CMAKE_PREFIX_PATH CMAKE_FIND_ROOT_PATH; do
  value=$(cached "$variable")
  [ -z "$sdl3_prefix" ] || value=${value//"$sdl3_prefix"/"$other_prefix"}
  [ -z "$value" ] || args+=("-D$variable=$value")
done

# The other conditions: each the opposite of this run's.
[ "$(umask)" = 0022 ] && other_umask=0077 || other_umask=0022
[ "${LC_ALL:-}" = C.UTF-8 ] && other_locale=C || other_locale=C.UTF-8
echo "second build: in $copy, HOME=$home, umask $other_umask, LC_ALL=$other_locale, TZ=UTC-14"
(
  umask "$other_umask"
  cd "$copy"
  export HOME=$home USER=another-builder LOGNAME=another-builder TMPDIR=$work/tmp
  export LC_ALL=$other_locale TZ=XYZ-14
  unset XDG_CACHE_HOME XDG_CONFIG_HOME XDG_RUNTIME_DIR
  cmake -S . --preset "$preset" "${args[@]}" >"$work/configure.log" 2>&1 ||
    { echo "FAIL: configuring the copy failed; the log is $work/configure.log"; exit 1; }
  cmake --build --preset "$preset" -j 2 >"$work/build.log" 2>&1 ||
    { echo "FAIL: building the copy failed; the log is $work/build.log"; exit 1; }
  # Every package preset of the build (an installer's as well as the archives').
  cmake -DPRESETS_FILE=CMakePresets.json -DCONFIGURE_PRESET="$preset" \
    -P "$here/package-presets.cmake" >"$work/package-presets" 2>&1
  while IFS= read -r package_preset; do
    cpack --preset "$package_preset" >>"$work/cpack.log" 2>&1 ||
      { echo "FAIL: cpack --preset $package_preset failed in the copy; the log is $work/cpack.log"; exit 1; }
  done <"$work/package-presets"
)
second=$copy/build/$preset/package

status=0
names() { find "$1" -maxdepth 1 -type f -printf '%f\n' | LC_ALL=C sort; }
if [ "$(names "$first/package")" != "$(names "$second")" ]; then
  echo "FAIL: the two builds made other files:"
  diff <(names "$first/package") <(names "$second") || true
  status=1
fi
while IFS= read -r name; do
  [ -f "$second/$name" ] || continue
  if "$here/compare.sh" "$first/package/$name" "$second/$name"; then
    echo "ok: $name is the same bytes ($(sha256sum <"$second/$name" | cut -c 1-16)...)"
  else
    status=1
  fi
done < <(names "$first/package")

# The paths of either builder that a package must not hold: the folders above, and the first
# build's SDL cache (but not the system folders of a distribution's SDL).
paths=("$source" "$copy" "$home")
[ -z "$sdl3_prefix" ] || paths+=("${sdl3_prefix%/*}")
[ "$builder_home" = / ] || paths+=("$builder_home/")
for dir in "$first/package" "$second"; do
  "$here/builder-paths.sh" "$dir" "${paths[@]}" || status=1
done
exit "$status"
