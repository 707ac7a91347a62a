# shellcheck shell=bash
# shellcheck disable=SC2154 # repo_root is lib.sh's, web_node web.sh's
# The checks that scripts/test runs besides the tests: that the paths named in comments and docs
# exist, and the commands and suites that the docs show, then shellcheck, ESLint and Prettier on
# the JavaScript, cmake-lint, the C++ format, clang-tidy and cppcheck, the project's warnings on
# every C++ file (the static checks); a warning-free Clang build; and the build that runs the
# tests of the sanitize build under AddressSanitizer and UBSan. Sourced after lib.sh, web.sh (for
# web_node) and verdict.sh (for run_stage), never run alone.

# The oldest major version of clang-format and clang-tidy that .clang-format and .clang-tidy are
# written for: Debian 12's 14. Debian 13's 19 gives the same verdict on this tree.
readonly clang_tools_min_major=14
readonly check_packages=(valgrind clang clang-format clang-tidy cppcheck binutils shellcheck
  cmake-format)

# The C++ files that must be formatted: every one in the repository.
format_files() {
  git -C "$repo_root" ls-files '*.cpp' '*.h'
}

# The shell scripts: the .sh files and every other file that starts with a shell's #! line.
shell_files() {
  local f line
  while IFS= read -r f; do
    case $f in
      *.sh) printf '%s\n' "$f" ;;
      *)
        IFS= read -r line <"$repo_root/$f" || true
        case $line in '#!'*sh) printf '%s\n' "$f" ;; esac
        ;;
    esac
  done < <(git -C "$repo_root" ls-files)
}

# The repository paths that FILES name (scripts/named-paths.awk), run from the repository's root,
# which do not exist: one "FILE:LINE: PATH" line each.
missing_named_paths() {
  local roots named
  # The top-level folders, as alternatives of a regular expression: [.]ci|bench|cmake|...
  roots=$(git -C "$repo_root" ls-files | sed -n 's|^\([^/]*\)/.*|\1|p' | sort -u |
    sed 's/[.]/[.]/g' | paste -s -d '|')
  while IFS= read -r named; do
    [ -e "$repo_root/${named#*: }" ] || printf '%s\n' "$named"
  done < <(cd "$repo_root" && awk -v roots="$roots" -f scripts/named-paths.awk "$@")
}

# Every repository path named in a comment, the README or docs/ exists, so that a moved or renamed
# file cannot leave a pointer to nowhere behind. The check is first seen to catch a wrong path
# in a comment and a wrong link in a page.
check_named_paths() {
  local fixture files missing
  say "checking that the paths named in comments and docs exist"
  fixture=$(mktemp -d)
  printf '# Started by tests/support/no-such-server.sh.\n' >"$fixture/stale.sh"
  printf 'See [the tests](no-such-page.md).\n' >"$fixture/stale.md"
  missing=$(missing_named_paths "$fixture/stale.sh" "$fixture/stale.md" | wc -l)
  rm -rf "$fixture"
  [ "$missing" -eq 2 ] ||
    die "the named-paths check saw $missing of the 2 wrong paths in its fixture; fix named-paths.awk"
  mapfile -t files < <(git -C "$repo_root" ls-files)
  [ ${#files[@]} -gt 0 ] || { say "named-paths check skipped: this is not a git checkout"; return 0; }
  missing=$(missing_named_paths "${files[@]}")
  [ -z "$missing" ] || die "these name paths that do not exist; correct them:
$missing"
}

# The names of the presets of KIND (configure, build, test or package) in CMakePresets.json.
preset_names() {
  local list
  case $1 in
    configure) list=(cmake --list-presets) ;;
    build) list=(cmake --build --list-presets) ;;
    test) list=(ctest --list-presets) ;;
    package) list=(cpack --list-presets) ;;
  esac
  (cd "$repo_root" && "${list[@]}") | sed -n 's/^ *"\([^"]*\)".*/\1/p'
}

# What is wrong with the commands and suites that the Markdown FILES show (shown-commands.awk),
# one FILE:LINE: "COMMAND": WHAT line each: docs_claim_problems BUILDS LATER FILE... A ctest
# command's preset must exist and select a test in its build, one of the BUILDS made so far (a
# list: "test sanitize"), unless builds are still to be made (LATER, a list too): then a command
# whose tests are elsewhere is left to a later call, and the suites with it. A cmake or cpack
# command's preset must exist; a repository command must be executable and know the options
# shown; a suite must have tests, named SUITE or SUITE.* or labelled SUITE, in one of the BUILDS.
docs_claim_problems() {
  local builds=$1 later=$2 build_dirs=() b claim
  shift 2
  for b in $builds; do build_dirs+=("$(realpath -m "$repo_root/build/$b")"); done
  local configure_presets build_presets test_presets package_presets roots
  configure_presets=$(preset_names configure)
  build_presets=$(preset_names build)
  test_presets=$(preset_names test)
  package_presets=$(preset_names package)
  roots=$(git -C "$repo_root" ls-files | sed -n 's|^\([^/]*\)/.*|\1|p' | sort -u |
    sed 's/[.]/[.]/g' | paste -s -d '|')
  local where kind text split words preset selection i word found deferred='' suites=() project
  local total
  while IFS= read -r claim; do
    where=${claim%%: *}
    kind=${claim#*: }
    text=${kind#* }
    kind=${kind%% *}
    if [ "$kind" = suite ]; then suites+=("$where $text"); continue; fi
    [[ $text =~ ^(ctest|cmake|cpack)\ |^($roots)/[^\ ]*[^/\ ](\ |$) ]] || continue
    if ! split=$(xargs -r printf '%s\n' <<<"$text" 2>/dev/null); then
      printf '%s: "%s": its quotes do not pair\n' "$where" "$text"; continue
    fi
    mapfile -t words <<<"$split"
    preset='' selection=()
    for ((i = 1; i < ${#words[@]}; i++)); do
      word=${words[i]}
      case $word in
        --preset) preset=${words[i + 1]:-} ;;
        -R | -E | -L | -LE) selection+=("$word" "${words[i + 1]:-}") ;;
      esac
    done
    case ${words[0]} in
      ctest)
        if ! grep -qxF -- "$preset" <<<"$test_presets"; then
          printf '%s: "%s": there is no test preset "%s"\n' "$where" "$text" "$preset"; continue
        fi
        project=$(cd "$repo_root" && ctest --preset "$preset" -N "${selection[@]}" 2>&1) || true
        found=$(sed -n 's/^Test project //p' <<<"$project")
        found=$(realpath -m "${found:-/}")
        if [ -n "$later" ] && ! printf '%s\n' "${build_dirs[@]}" | grep -qxF -- "$found"; then
          deferred=1
          continue
        fi
        total=$(sed -n 's/^Total Tests: //p' <<<"$project")
        [ "${total:-0}" -gt 0 ] ||
          printf '%s: "%s": selects no test in %s\n' "$where" "$text" "${found#"$repo_root"/}"
        ;;
      cmake | cpack)
        [ -n "$preset" ] || continue
        if [ "${words[0]}" = cpack ]; then found=$package_presets
        elif [ "${words[1]}" = --build ]; then found=$build_presets
        else found=$configure_presets; fi
        grep -qxF -- "$preset" <<<"$found" ||
          printf '%s: "%s": there is no such preset "%s"\n' "$where" "$text" "$preset"
        ;;
      *) repository_command_problems "$where: \"$text\"" "${words[@]}" ;;
    esac
  done < <(cd "$repo_root" && awk -f scripts/shown-commands.awk "$@")
  [ -z "$deferred" ] || return 0
  for claim in "${suites[@]}"; do suite_problems "${claim%% *}" "${claim#* }" "$builds"; done
}

# What is wrong with a repository command shown at WHERE: repository_command_problems WHERE
# COMMAND [WORD...]. A path alone is a command when its name has no suffix (scripts/run); with
# words after it, always (tests/support/xvfb.sh -displayfd). It must be executable, and each
# option shown must appear in it.
repository_command_problems() {
  local where=$1 command=$2 word
  shift 2
  [ $# -gt 0 ] || [[ ${command##*/} != *.* ]] || return 0
  if [ ! -f "$repo_root/$command" ] || [ ! -x "$repo_root/$command" ]; then
    printf '%s: %s is no executable file\n' "$where" "$command"
    return 0
  fi
  for word in "$@"; do
    [[ $word == -* ]] || continue
    grep -qF -- "${word%%=*}" "$repo_root/$command" ||
      printf '%s: %s knows no %s\n' "$where" "$command" "${word%%=*}"
  done
}

# What is wrong with a suite named at WHERE: suite_problems WHERE SUITE BUILDS. One of the BUILDS
# must have a test named SUITE or SUITE.*, or labelled SUITE.
suite_problems() {
  local where=$1 suite=$2 builds=$3 build selection total
  for build in $builds; do
    for selection in "-R ^${suite//./[.]}([.]|\$)" "-L ^${suite//./[.]}\$"; do
      total=$(ctest --test-dir "$repo_root/build/$build" -N "${selection%% *}" "${selection#* }" |
        sed -n 's/^Total Tests: //p')
      [ "${total:-0}" -eq 0 ] || return 0
    done
  done
  printf '%s: suite %s: has no tests named %s(.*) or labelled %s in build/%s\n' \
    "$where" "$suite" "$suite" "$suite" "${builds// / or build\/}"
}

# The commands and suites that the README and docs/testing.md show exist: each ctest command's
# preset and selection, each cmake and cpack preset, each repository command and its options,
# each suite of the README's table: check_docs_claims BUILDS [LATER], the builds made so far and
# those still to be made ("test" "sanitize" before the sanitize build, "test sanitize" after it).
# The check is first seen to catch a wrong preset, a selection of nothing, a missing command, an
# unknown option and an unknown suite.
check_docs_claims() {
  local builds=$1 later=${2:-} fixture problems
  say "checking that the commands and suites the docs show exist, in build/${builds// /, build\/}"
  fixture=$(mktemp -d)
  cat >"$fixture/stale.md" <<'FIXTURE'
Run `ctest --preset no-such-preset` or `ctest --preset test -R '^no-such-suite\.'`, then
`tests/robustness/no-such-run`; `cmake --build --preset no-such-build`;
`bench/run --no-such-option`.

| suite | run it alone |
| --- | --- |
| no-such-suite | `ctest --preset test` |
FIXTURE
  problems=$(docs_claim_problems "$builds" "" "$fixture/stale.md" | wc -l)
  rm -rf "$fixture"
  [ "$problems" -eq 6 ] ||
    die "the docs-claims check saw $problems of the 6 wrong claims in its fixture; fix it"
  problems=$(docs_claim_problems "$builds" "$later" README.md docs/testing.md)
  [ -z "$problems" ] || die "the docs show these, which do not exist; correct them:
$problems"
  check_new_row_claim
}

# What is wrong with what FILE's sentence "A new end-to-end case ..." says of where a new case
# runs, one line each, against the data (case_lists --where-new-rows-run): it must name each run
# where a new row runs, name no other run, and say that some runs take only a selection.
new_row_claim_problems() { # FILE
  local sentence said
  sentence=$(tr '\n' ' ' <"$1" | grep -oP 'A new end-to-end case.*?\.(?= [A-Z[]|$)' | tr -s ' ') ||
    { echo "$1: has no sentence \"A new end-to-end case ...\""; return 0; }
  while IFS= read -r said; do
    if [[ $said == not\ * ]]; then
      [[ $sentence != *"${said#not }"[,\ \)]* ]] ||
        printf '%s: says a new case runs "%s", which takes only a selection\n' "$1" "${said#not }"
    elif [[ $sentence != *"$said"* ]]; then
      printf '%s: does not say that a new case runs "%s"\n' "$1" "$said"
    fi
  done < <("$repo_root/build/test/tests/support/case_lists" --where-new-rows-run)
  [[ $sentence == *selections* ]] ||
    printf '%s: does not say that the runs of "selections" run only theirs\n' "$1"
}

# The README's claim of where a new case runs, first seen to catch a claim that leaves out a run
# and one that names a run of a selection.
check_new_row_claim() {
  local fixture problems
  fixture=$(mktemp)
  echo "A new end-to-end case runs on X11, under sway and under Wine (a row on the web too)." \
    "Some do not." >"$fixture"
  problems=$(new_row_claim_problems "$fixture" | wc -l)
  rm -f "$fixture"
  [ "$problems" -eq 3 ] ||
    die "the new-case claim check saw $problems of the 3 wrong claims in its fixture; fix it"
  problems=$(new_row_claim_problems README.md)
  [ -z "$problems" ] || die "the README says wrongly where a new case runs; correct it:
$problems"
}

install_check_tools() {
  install_packages "${check_packages[@]}"
}

# Prints the path of TOOL when its major version is clang_tools_min_major or later; else fails
# with a message.
clang_tool() {
  local tool=$1 path version
  path=$(command -v "$tool") || die "$tool is not installed; install it (apt-get install $tool)"
  version=$("$path" --version | sed -n -E 's/.*version ([0-9]+)\..*/\1/p' | head -n 1)
  [ "${version:-0}" -ge "$clang_tools_min_major" ] ||
    die "$tool is version ${version:-unknown}; the checks need $clang_tools_min_major or later"
  printf '%s\n' "$path"
}

# The commands of the repository: every shell script, through shellcheck (its exceptions are
# written beside the lines they are about, each with its reason).
check_shell() {
  local files
  mapfile -t files < <(shell_files)
  [ ${#files[@]} -gt 0 ] || { say "shellcheck skipped: this is not a git checkout"; return 0; }
  require_tools shellcheck
  say "running shellcheck on ${#files[@]} shell scripts"
  # -x -P SCRIPTDIR: follow what each script sources, found beside the script.
  (cd "$repo_root" && shellcheck -x -P SCRIPTDIR "${files[@]}") ||
    die "shellcheck found the problems above"
}

check_format() {
  local clang_format files
  clang_format=$(clang_tool clang-format)
  mapfile -t files < <(format_files)
  [ ${#files[@]} -gt 0 ] || { say "format check skipped: this is not a git checkout"; return 0; }
  say "checking the format of the C++ files with $("$clang_format" --version | head -n 1)"
  (cd "$repo_root" && "$clang_format" --dry-run --Werror "${files[@]}") ||
    die "unformatted code: run clang-format -i on the files named above"
}

check_tidy() {
  local clang_tidy
  clang_tidy=$(clang_tool clang-tidy)
  say "running clang-tidy $("$clang_tidy" --version | sed -n -E 's/.*version ([0-9.]+).*/\1/p' | head -n 1) on the program"
  # Its output is shown only when it finds something: a clean run still counts the warnings it
  # generated in the headers and suppressed, which says nothing.
  local output
  if ! output=$("$clang_tidy" --quiet -p "$repo_root/build/test" "$repo_root/main.cpp" 2>&1); then
    printf '%s\n' "$output" >&2
    die "clang-tidy found the problems above in main.cpp (the checks are in .clang-tidy)"
  fi
}

# Every C++ file the test build compiles gets the project's warnings (project_warnings in
# cmake/warnings.cmake): its compile command carries -Wshadow, one of them.
check_warnings_everywhere() {
  local commands=$repo_root/build/test/compile_commands.json missing
  say "checking that every C++ file is compiled with the project's warnings"
  [ -f "$commands" ] || die "$commands is missing; build the test preset first"
  missing=$(awk '/^ *"command":/ { warned = index($0, " -Wshadow ") > 0 }
                 /^ *"file":/ && !warned { print }' "$commands")
  [ -z "$missing" ] ||
    die "compiled without the project's warnings (call project_warnings on their targets):
$missing"
}

# Runs cppcheck from the repository's root, where --file-filter matches the paths, and shows what
# it says but one line: from 2.16 (Debian 13's 2.17) every run with --enable=all ends with
# "Active checkers: 167/856 (use --checkers-report=...)", a count of its own checks that --quiet
# keeps. Suppressing that message (checkersReport) instead would make Debian 12's 2.10, which
# never sends it, report the suppression as unmatched and fail.
run_cppcheck() {
  local output status=0
  output=$(cd "$repo_root" && cppcheck "$@" 2>&1) || status=$?
  output=$(grep -v -E 'Active checkers: [0-9]+/[0-9]+' <<<"$output" || true)
  [ -z "$output" ] || printf '%s\n' "$output" >&2
  return "$status"
}

# Every finding of the program's; the tests' and the bench's warnings, performance and portability findings
# (their style findings are about loops and members that GoogleTest reads through GetParam).
check_cppcheck() {
  local common=(--project=build/test/compile_commands.json --std=c++20 --quiet --error-exitcode=1
    --inline-suppr --suppress=missingIncludeSystem)
  require_tools cppcheck
  say "running cppcheck"
  run_cppcheck "${common[@]}" --file-filter='*main.cpp' --enable=all ||
    die "cppcheck found the problems above in main.cpp"
  # normalCheckLevelMaxBranches: from cppcheck 2.11 (Debian 13's) a note that it followed fewer
  # branches of a long test function; no finding, yet it sets the error status.
  run_cppcheck "${common[@]}" --file-filter='tests/*' --file-filter='bench/*' --library=googletest \
    --enable=warning,performance,portability --suppress=normalCheckLevelMaxBranches -j "$(nproc)" ||
    die "cppcheck found the problems above in the tests or the bench"
}

# The JavaScript: ESLint (eslint.config.mjs) and Prettier's layout (prettier.config.mjs), both at
# the versions that tests/web/package-lock.json pins, from the folder that the test build's
# `npm ci` installed them into (tests/web/CMakeLists.txt), run by Debian's Node.js. Prettier also
# lays out the JSON written by hand; package-lock.json is left to npm, which writes it.
check_javascript() {
  local tools=$repo_root/build/test/tests/web/tools files json
  local eslint=$tools/node_modules/eslint/bin/eslint.js
  local prettier=$tools/node_modules/prettier/bin/prettier.cjs
  [ -x "$web_node" ] || die "$web_node is missing; install Debian's nodejs (scripts/test does)"
  { [ -f "$eslint" ] && [ -f "$prettier" ]; } ||
    die "$tools has no ESLint or Prettier; build the test preset with the web tests (scripts/test)"
  mapfile -t files < <(git -C "$repo_root" ls-files '*.mjs' '*.js')
  [ ${#files[@]} -gt 0 ] || { say "JavaScript checks skipped: this is not a git checkout"; return 0; }
  say "running ESLint and Prettier on ${#files[@]} JavaScript files"
  (cd "$repo_root" && LINT_TOOLS_DIR=$tools "$web_node" "$eslint" --max-warnings 0 -- "${files[@]}") ||
    die "ESLint found the problems above (its rules are in eslint.config.mjs)"
  # The cases' data file that is wrong on purpose (a comma left out) cannot be laid out.
  mapfile -t json < <(git -C "$repo_root" ls-files '*.json' ':!:*package-lock.json' \
    ':!:tests/support/fixtures/syntax-error.json')
  (cd "$repo_root" && "$web_node" "$prettier" --check --log-level warn -- "${files[@]}" "${json[@]}") ||
    die "laid out otherwise than Prettier would: run prettier --write on the files named above"
}

# The CMake: cmake-lint, with the rules and each disabled check's reason in .cmake-format.py.
check_cmake() {
  local files findings finding line
  mapfile -t files < <(git -C "$repo_root" ls-files 'CMakeLists.txt' '*/CMakeLists.txt' '*.cmake')
  [ ${#files[@]} -gt 0 ] || { say "cmake-lint skipped: this is not a git checkout"; return 0; }
  require_tools cmake-lint
  say "running cmake-lint on ${#files[@]} CMake files"
  # --log-level error: its parser warns about the forms it does not know (install's
  # IMPORTED_RUNTIME_ARTIFACTS), which are no finding.
  findings=$(cd "$repo_root" && cmake-lint --suppress-decorations --log-level error -- "${files[@]}") &&
    return 0
  # A line that is one quoted string alone may be longer than the others (.cmake-format.py).
  local left=()
  while IFS= read -r finding; do
    if [[ $finding =~ ^([^:]+):0*([0-9]+):\ \[C0301\] ]]; then
      line=$(sed -n "${BASH_REMATCH[2]}p" "$repo_root/${BASH_REMATCH[1]}")
      [[ $line =~ ^[[:space:]]*\".*\"\)?$ ]] && continue
    fi
    left+=("$finding")
  done <<<"$findings"
  [ ${#left[@]} -eq 0 ] || die "cmake-lint found these problems (its rules are in .cmake-format.py):
$(printf '%s\n' "${left[@]}")"
}

build_with_clang() {
  say "building the program with Clang, warnings as errors"
  configure_and_build clang
}

build_with_sanitizers() {
  say "building the tests with AddressSanitizer and UBSan, to run them again"
  configure_and_build sanitize
}

# Each check is a stage of its own (verdict.sh's run_stage), so that one that fails hides none
# after it; those that read the test build need it built.
run_static_checks() {
  run_stage named-paths "" check_named_paths
  run_stage docs-claims test-build check_docs_claims test sanitize
  run_stage shellcheck "" check_shell
  run_stage javascript test-build check_javascript
  run_stage cmake-lint "" check_cmake
  run_stage clang-format "" check_format
  run_stage clang-tidy test-build check_tidy
  run_stage cppcheck test-build check_cppcheck
  run_stage warnings test-build check_warnings_everywhere
}

# Starts the static checks in the background: scripts/test runs them beside the memcheck cases,
# which leave much of the CPU idle. Each check's heading shows when it starts and its time when it
# ends (verdict.sh's run_stage); what they print besides is kept until finish_static_checks.
start_static_checks() {
  checks_log=$(mktemp)
  run_static_checks >"$checks_log" 2>&1 &
  checks_pid=$!
}

# Waits for the checks that start_static_checks started, and shows what they printed besides
# their headings (a failed one's problems); each has recorded its own outcome.
finish_static_checks() {
  wait "$checks_pid" || true
  checks_pid=
  if grep -q -v -E '^==> ' "$checks_log"; then
    say "what the static checks printed"
    cat "$checks_log" >&2
  fi
  rm -f "$checks_log"
}

# PID and every process below it, one a line, the parents first.
process_tree() { # PID
  local child
  printf '%s\n' "$1"
  for child in $(pgrep -P "$1"); do process_tree "$child"; done
}

# Ends the static checks if they still run, the stage and the tool that run among them too:
# scripts/test stopped before it waited for them.
stop_static_checks() {
  local pids
  if [ -n "${checks_pid:-}" ]; then
    mapfile -t pids < <(process_tree "$checks_pid")
    kill -TERM "${pids[@]}" 2>/dev/null || true
  fi
  rm -f "${checks_log:-}"
}
