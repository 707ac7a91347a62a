# shellcheck shell=bash
# shellcheck disable=SC2154 # repo_root and last_step are lib.sh's, stage_outputs scripts/test's
# How scripts/test runs its stages, each to its end whatever failed before it, and the one line
# that it ends with: every suite that ran with its passed, failed and skipped counts, the set-up
# and tear-down steps apart, the total time, and on failure every failed case and every stage that
# failed or did not run, with why. Sourced by scripts/test after lib.sh, never run alone.

verdict_dir=$(mktemp -d)
# One line a stage: "OUTCOME<TAB>NAME<TAB>WHY", OUTCOME passed, failed or not-run. A file, not a
# variable: the static checks are stages too, and run in the background.
readonly stages_file=$verdict_dir/stages
# The labels of the CTest runs, in the order they ran.
readonly runs_file=$verdict_dir/runs
: >"$stages_file"
: >"$runs_file"
stage_in_progress=

record_stage() { # OUTCOME NAME WHY
  printf '%s\t%s\t%s\n' "$1" "$2" "$3" >>"$stages_file"
}

# passed, failed or not-run; nothing when the stage has not been reached.
stage_outcome() { # NAME
  awk -F '\t' -v name="$1" '$2 == name { outcome = $1 } END { print outcome }' "$stages_file"
}

# "needs NAME, which failed" (or did not run), when the stage NAME has not passed; else nothing.
unmet_need() { # NAME
  case $(stage_outcome "$1") in
    passed) ;;
    failed) printf 'needs %s, which failed' "$1" ;;
    *) printf 'needs %s, which did not run' "$1" ;;
  esac
}

# Records NAME, a suite or a step, as not run when the stage NEED has not passed:
# record_left_out NAME NEED, as in a suite that the test build leaves out without its package.
record_left_out() {
  local unmet
  unmet=$(unmet_need "$2")
  [ -z "$unmet" ] || record_stage not-run "$1" "$unmet"
}

# The variables in stage_outputs that are set, as lines that set them again.
save_stage_outputs() {
  local var
  for var in "${stage_outputs[@]}"; do
    [ -z "${!var+set}" ] || printf '%s=%q\n' "$var" "${!var}"
  done
}

# Why the stage NAME failed with STATUS: the first line of the message it died with, or its status
# and the step it was at.
stage_failure() { # NAME STATUS
  local error=$verdict_dir/$1.error step
  if [ -s "$error" ]; then
    head -n 1 "$error"
  else
    step=$(cat "$verdict_dir/$1.step" 2>/dev/null || true)
    printf 'status %s%s' "$2" "${step:+, at: $step}"
  fi
}

# Runs COMMAND as the stage NAME: run_stage NAME NEEDS COMMAND [ARGS...]. NEEDS is a
# space-separated list of the stages that must have passed first; when one has not, the stage does
# not run and says why. It runs in a subshell, so that its failure (die, or a command that fails
# under set -e) ends that stage alone; the variables in stage_outputs that it set are carried back.
run_stage() {
  local name=$1 needs=$2 need unmet status=0
  shift 2
  for need in $needs; do
    unmet=$(unmet_need "$need")
    [ -z "$unmet" ] || { record_stage not-run "$name" "$unmet"; return 0; }
  done
  rm -f "$verdict_dir/$name".*
  stage_in_progress=$name
  set +e
  (
    set -e
    trap 'printf "%s\n" "${last_step:-}" >"$verdict_dir/$name.step"' EXIT
    # shellcheck disable=SC2034 # read by lib.sh's die
    stage_error_file=$verdict_dir/$name.error
    "$@"
    save_stage_outputs >"$verdict_dir/$name.outputs"
  )
  status=$?
  set -e
  stage_in_progress=
  if [ "$status" -eq 0 ]; then
    # shellcheck source=/dev/null
    source "$verdict_dir/$name.outputs"
    record_stage passed "$name" ""
  else
    record_stage failed "$name" "$(stage_failure "$name" "$status")"
  fi
}

# Runs ctest with a preset, writing its results where the verdict reads them: run_ctest LABEL
# PRESET [CTEST_ARGS...]. LABEL names the run in the verdict when it is not the first ("sanitized").
# The set-up and tear-down steps (the tests with FIXTURES_SETUP or FIXTURES_CLEANUP) are listed
# beside the results, from CTest's own description of the tests.
run_ctest() {
  local label=$1 preset=$2 status=0
  shift 2
  require_tools ctest cmake
  printf '%s\n' "$label" >>"$runs_file"
  (cd "$repo_root" && ctest --preset "$preset" --output-junit "$verdict_dir/$label.xml" "$@") || status=$?
  if ! (cd "$repo_root" && ctest --preset "$preset" --show-only=json-v1) >"$verdict_dir/$label.json" ||
    ! cmake -D "tests_json=$verdict_dir/$label.json" -P "$repo_root/scripts/fixture-tests.cmake" \
      >"$verdict_dir/$label.fixtures"; then
    die "could not list the set-up and tear-down steps of ctest --preset $preset (scripts/fixture-tests.cmake)"
  fi
  return "$status"
}

# Prints "SUITE<TAB>STATUS<TAB>NAME" for each test of a CTest JUnit file; the suite is the part of
# the name before its first dot, or "set-up and tear-down" for the tests named in FIXTURES, and
# STATUS is CTest's: run, fail, notrun or disabled.
junit_cases() { # JUNIT FIXTURES
  sed -n -E 's/^[[:space:]]*<testcase name="([^"]*)".* status="([a-z]*)".*/\1 \2/p' "$1" |
    awk -v fixtures="$2" '
      BEGIN { while ((getline name < fixtures) > 0) fixture[name] = 1 }
      { suite = $1; sub(/\..*/, "", suite); if ($1 in fixture) suite = "set-up and tear-down"
        print suite "\t" $2 "\t" $1 }'
}

# The suites of one run, in the order they first appear, the set-up and tear-down steps last:
# "x11 40 passed, 2 skipped; ...; set-up and tear-down 30 passed".
suite_counts() { # JUNIT FIXTURES
  junit_cases "$1" "$2" | awk -F '\t' '
    !($1 in seen) { seen[$1] = 1; if ($1 != steps) order[++n] = $1 }
    $2 == "run" { passed[$1]++ } $2 == "fail" { failed[$1]++ } $2 == "notrun" || $2 == "disabled" { skipped[$1]++ }
    END {
      if (steps in seen) order[++n] = steps
      for (i = 1; i <= n; i++) {
        s = order[i]; text = s " " passed[s] + 0 " passed"
        if (failed[s]) text = text ", " failed[s] " failed"
        if (skipped[s]) text = text ", " skipped[s] " skipped"
        printf "%s%s", (i > 1 ? "; " : ""), text
      }
    }' steps="set-up and tear-down"
}

# Joins the arguments after the first with the first: join SEPARATOR WORD...
join() {
  local separator=$1 text=${2-} word
  shift
  [ $# -eq 0 ] || shift
  for word in "$@"; do text+=$separator$word; done
  printf '%s' "$text"
}

# The stages that failed, but for the CTest runs whose failed cases are named, and those that did
# not run: "NAME (WHY)" each, in two lists, failed_stages and not_run.
collect_stages() {
  local outcome name why
  while IFS=$'\t' read -r outcome name why; do
    case $outcome in
      failed)
        if grep -q -x -F -e "$name" "$runs_file" && [ -f "$verdict_dir/$name.xml" ] &&
          grep -q 'status="fail"' "$verdict_dir/$name.xml"; then
          continue
        fi
        failed_stages+=("$name ($why)")
        ;;
      not-run) not_run+=("$name ($why)") ;;
    esac
  done <"$stages_file"
}

# The verdict for the exit status STATUS of scripts/test; fails when the run failed.
print_verdict() {
  local status=$1 first run file name suites=() failed=() failed_stages=() not_run=() time text
  first=$(head -n 1 "$runs_file")
  while IFS= read -r run; do
    file=$verdict_dir/$run.xml
    [ -f "$file" ] || continue
    if [ "$run" = "$first" ]; then suites+=("$(suite_counts "$file" "$verdict_dir/$run.fixtures")")
    else suites+=("$run: $(suite_counts "$file" "$verdict_dir/$run.fixtures")"); fi
    while IFS= read -r name; do failed+=("$name"); done < <(junit_cases "$file" "$verdict_dir/$run.fixtures" |
      awk -F '\t' -v run="$run" -v first="$first" '$2 == "fail" { print (run == first ? "" : run " ") $3 }')
  done <"$runs_file"
  collect_stages
  time="$((SECONDS / 60)) min $((SECONDS % 60)) s"
  if [ "$status" -eq 0 ] && [ ${#failed[@]} -eq 0 ] && [ ${#failed_stages[@]} -eq 0 ] &&
    [ ${#not_run[@]} -eq 0 ]; then
    suites+=("static checks passed")
    say "PASSED in $time: $(join ' | ' "${suites[@]}")"
    rm -rf "$verdict_dir"
    return 0
  fi
  text="FAILED after $time"
  [ ${#suites[@]} -eq 0 ] || text+=": $(join ' | ' "${suites[@]}")"
  [ ${#failed[@]} -eq 0 ] || text+=" | failed: $(join ', ' "${failed[@]}")"
  [ ${#failed_stages[@]} -eq 0 ] || text+=" | failed stages: $(join ', ' "${failed_stages[@]}")"
  [ ${#not_run[@]} -eq 0 ] || text+=" | not run: $(join ', ' "${not_run[@]}")"
  if [ "$status" -ne 0 ]; then
    text+=" | stopped (status $status) in ${stage_in_progress:-${last_step:-the start}}"
  fi
  say "$text"
  rm -rf "$verdict_dir"
  return 1
}
