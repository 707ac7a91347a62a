# The checks that scripts/test runs after the tests: the format, clang-tidy and cppcheck, a
# warning-free Clang build, and the whole test suite again under AddressSanitizer and UBSan.
# Sourced after lib.sh, never run alone.

# The major version of clang-format and clang-tidy that .clang-format and .clang-tidy are
# written for (Debian 12's); another version formats and warns differently.
readonly clang_tools_major=14
readonly check_packages=(valgrind clang clang-format clang-tidy cppcheck binutils)
# The C++ files that must be formatted (bench/ keeps its own layout).
format_files() {
  git -C "$repo_root" ls-files '*.cpp' '*.h' ':!:bench/*'
}

install_check_tools() {
  install_packages "${check_packages[@]}"
}

# Prints the path of TOOL-14 or TOOL when it is of the pinned major version; else fails.
pinned_clang_tool() {
  local tool candidate version
  tool=$1
  for candidate in "$tool-$clang_tools_major" "$tool"; do
    command -v "$candidate" >/dev/null || continue
    version=$("$candidate" --version | sed -n -E 's/.*version ([0-9]+)\..*/\1/p' | head -n 1)
    [ "$version" = "$clang_tools_major" ] && { command -v "$candidate"; return 0; }
  done
  return 1
}

check_format() {
  local clang_format files
  if ! clang_format=$(pinned_clang_tool clang-format); then
    say "format check skipped: it needs clang-format $clang_tools_major, which is not installed"
    return 0
  fi
  say "checking the format of the C++ files with $(basename "$clang_format")"
  mapfile -t files < <(format_files)
  [ ${#files[@]} -gt 0 ] || { say "format check skipped: this is not a git checkout"; return 0; }
  (cd "$repo_root" && "$clang_format" --dry-run --Werror "${files[@]}") ||
    die "unformatted code: run $(basename "$clang_format") -i on the files named above"
}

check_tidy() {
  local clang_tidy
  if ! clang_tidy=$(pinned_clang_tool clang-tidy); then
    say "clang-tidy skipped: it needs clang-tidy $clang_tools_major, which is not installed"
    return 0
  fi
  say "running $(basename "$clang_tidy") on the program"
  "$clang_tidy" --quiet -p "$repo_root/build/test" "$repo_root/main.cpp" ||
    die "clang-tidy found the problems above in main.cpp (the checks are in .clang-tidy)"
}

# Every finding of the program's; the tests' warnings, performance and portability findings
# (their style findings are about loops and members that GoogleTest reads through GetParam).
check_cppcheck() {
  local common=(--project=build/test/compile_commands.json --std=c++20 --quiet --error-exitcode=1
    --inline-suppr --suppress=missingIncludeSystem)
  say "running cppcheck"
  # --file-filter matches the paths relative to the current folder.
  (cd "$repo_root" && cppcheck "${common[@]}" --file-filter='*main.cpp' --enable=all) ||
    die "cppcheck found the problems above in main.cpp"
  # normalCheckLevelMaxBranches: from cppcheck 2.11 (Debian 13's) a note that it followed fewer
  # branches of a long test function; no finding, yet it sets the error status.
  (cd "$repo_root" && cppcheck "${common[@]}" --file-filter='tests/*' --library=googletest \
    --enable=warning,performance,portability --suppress=normalCheckLevelMaxBranches \
    -j "$(nproc)") ||
    die "cppcheck found the problems above in the tests"
}

build_with_clang() {
  say "building the program with Clang, warnings as errors"
  configure_and_build clang
}

run_sanitizer_suite() {
  say "building the tests with AddressSanitizer and UBSan, and running them all again"
  configure_and_build sanitize
  ctest --preset sanitize
}

run_checks() {
  check_format
  check_tidy
  check_cppcheck
  build_with_clang
  run_sanitizer_suite
}
