#!/usr/bin/env bash
# What scripts/test makes of tests/platforms.txt when a stage fails, with stand-ins for every
# stage that the table names (scripts/platforms.sh): the test build gets no setting of a platform
# one of whose stages did not pass, and the verdict names that platform's suites as not run, with
# the first stage it needed; the other platforms keep theirs. Then the verdict's table, from a
# JUnit file that CTest writes for a small project: a case whose set-up failed is not run, not
# skipped, and a skipped case shows its reason.
set -euo pipefail

source_tree=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
readonly source_tree
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The settings and the left-out suites that the platforms' stages give when FUNCTION fails, in
# one line each: "-DNAME=VALUE" and "left out SUITE: WHY".
platforms_when_failing() { # FUNCTION
  bash -c '
    set -euo pipefail
    source "$1/scripts/lib.sh"
    source "$1/scripts/verdict.sh"
    source "$1/scripts/platforms.sh"
    failing=$2
    # Every stage of the table: the failing one dies, a build stage sets what its settings read.
    stand_in() { # FUNCTION [VARIABLE...]
      local body=":" variable
      for variable in "${@:2}"; do body+="; $variable=made-by-$1"; done
      [ "$1" != "$failing" ] || body="die \"$1 failed\""
      eval "$1() { $body; }"
    }
    for platform in "${platforms[@]}"; do
      for stage in $(platform_words "$platform" install); do stand_in "install_${stage//-/_}"; done
      read -r -a sdl3 <<<"${platform_fields[$platform:sdl3]}"
      [ -z "${sdl3[1]:-}" ] || stand_in "${sdl3[1]}"
      read -r -a build <<<"${platform_fields[$platform:build]}"
      variables=$(platform_words "$platform" settings | sed -n "s/^[A-Z0-9_]*=[$]//p")
      # shellcheck disable=SC2086 # one variable a word
      stand_in "${build[1]}" $variables
    done
    run_stage package-tools "" true
    run_platform_stages 2>/dev/null
    platform_settings | sed "s|$1/|<repository>/|"
    record_platforms_left_out
    sed "s/^/left out /; s/\t/: /" "$left_out_file"
    rm -rf "$verdict_dir"
  ' platforms "$source_tree" "$1" 2>/dev/null
}

failures=0
fail() {
  printf 'FAIL: %s\n' "$*" >&2
  failures=$((failures + 1))
}

# FUNCTION<TAB>A LINE THAT MUST BE THERE<TAB>ONE THAT MUST NOT. The first row is a run where every
# stage passes.
while IFS=$'\t' read -r failing present absent; do
  got=$(platforms_when_failing "$failing")
  grep -q -x -F -e "$present" <<<"$got" || fail "$failing failing: no \"$present\" in:"$'\n'"$got"
  if grep -q -x -F -e "$absent" <<<"$got"; then fail "$failing failing: \"$absent\" in:"$'\n'"$got"; fi
done <<'ROWS'
none	-DLINUX_ARM64_BUILD_DIR=<repository>/build/linux-arm64	left out arm64: needs linux-arm64-packages, which failed
none	-DWINDOWS_X64_PACKAGE=made-by-build_windows_x64_package	-DWINDOWS_X64_PACKAGE=
build_linux_arm64_packages	-DLINUX_ARM64_BUILD_DIR=	-DLINUX_ARM64_BUILD_DIR=<repository>/build/linux-arm64
build_linux_arm64_packages	left out arm64: needs linux-arm64-packages, which failed	-DWEB_BUILD_DIR=
build_linux_arm64_packages	-DWINDOWS_PACKAGE=made-by-build_windows_package	left out wine: needs windows-zip, which failed
build_windows_package	left out wine: needs windows-zip, which failed	-DWINDOWS_PACKAGE=made-by-build_windows_package
build_windows_package	left out wine-x64: needs windows-zip, which failed	-DWINDOWS_X64_PACKAGE=made-by-build_windows_x64_package
build_windows_package	-DWINDOWS_X64_PACKAGE=	left out arm64: needs linux-arm64-packages, which failed
build_windows_package	left out installer-x64: needs windows-x64-zip, which did not run	-DWINDOWS_INSTALLER=made-by-build_windows_installer
build_windows_installer	left out installer: needs windows-installer, which failed	-DWINDOWS_INSTALLER=made-by-build_windows_installer
build_windows_installer	-DWINDOWS_X64_INSTALLER=made-by-build_windows_x64_installer	left out installer-x64: needs windows-installer, which failed
install_wine64	left out windows-x64: needs wine64, which failed	left out windows: needs wine64, which failed
install_wine64	-DWINDOWS_PACKAGE=made-by-build_windows_package	-DWINDOWS_PACKAGE=
install_mingw	left out windows: needs mingw, which failed	-DWINDOWS_SDL3_PREFIX=<repository>/
ensure_sdl3_web	left out web: needs sdl3-web, which failed	-DWEB_PACKAGE=made-by-build_web_for_tests
build_linux_packages	left out package: needs linux-packages, which failed	-DLINUX_PACKAGES=made-by-build_linux_packages
ROWS

# The verdict of a run whose CTest results hold a passed, a failed and a skipped case, a disabled
# one, and one whose set-up failed.
mkdir "$work/project"
cat >"$work/project/CMakeLists.txt" <<'PROJECT'
cmake_minimum_required(VERSION 3.25)
project(verdict NONE)
enable_testing()
add_test(NAME suite.setup COMMAND sh -c "exit 1")
set_tests_properties(suite.setup PROPERTIES FIXTURES_SETUP server)
add_test(NAME suite.needs_the_server COMMAND true)
set_tests_properties(suite.needs_the_server PROPERTIES FIXTURES_REQUIRED server)
add_test(NAME suite.skipped COMMAND sh -c "echo 'left out here: no such thing'; exit 77")
set_tests_properties(suite.skipped PROPERTIES SKIP_RETURN_CODE 77)
add_test(NAME suite.disabled COMMAND true)
set_tests_properties(suite.disabled PROPERTIES DISABLED ON)
add_test(NAME suite.passes COMMAND true)
add_test(NAME suite.fails COMMAND false)
PROJECT
cmake -S "$work/project" -B "$work/build" >/dev/null
verdict=$(cd "$work/build" && bash -c '
  set -euo pipefail
  source "$1/scripts/lib.sh"
  source "$1/scripts/verdict.sh"
  printf "tests\n" >"$runs_file"
  ctest --output-junit "$verdict_dir/tests.xml" >/dev/null 2>&1 || true
  echo suite.setup >"$verdict_dir/tests.fixtures"
  print_verdict 0 2>&1 || true
' verdict "$source_tree")
for line in \
  "  suite.skipped: left out here: no such thing" \
  "  suite.disabled: disabled (its source says why)" \
  "  suite.needs_the_server: its set-up failed: suite.setup" \
  "  suite.fails" \
  "tests      suite                      1       1        2        1" \
  "tests      set-up and tear-down       0       1        0        0"; do
  grep -q -x -F -e "$line" <<<"$verdict" || fail "the verdict has no \"$line\":"$'\n'"$verdict"
done
grep -q -E '^==> FAILED after [0-9]+ s$' <<<"$verdict" || fail "the verdict does not end FAILED:"$'\n'"$verdict"

[ "$failures" -eq 0 ] || exit 1
echo "the platforms' stages and the verdict say what ran"
