# shellcheck shell=bash
# shellcheck disable=SC2154 # repo_root and last_step are lib.sh's
# How scripts/test runs its stages, each to its end whatever failed before it, with a heading
# when it starts and its time when it ends, and the verdict that it ends with: a table of every
# suite's passed, failed, skipped and not-run cases (the set-up and tear-down steps apart, and
# the suites that the test build left out, with why), each skipped case's reason, every failed
# case and every stage that failed or did not run, with why, then PASSED or FAILED with the time.
# Sourced by scripts/test after lib.sh, never run alone.

verdict_dir=$(mktemp -d)
# One line a stage: "OUTCOME<TAB>NAME<TAB>WHY", OUTCOME passed, failed or not-run. A file, not a
# variable: the static checks are stages too, and run in the background.
readonly stages_file=$verdict_dir/stages
# The labels of the CTest runs, in the order they ran.
readonly runs_file=$verdict_dir/runs
# One line a suite that the test build left out: "SUITE<TAB>WHY".
readonly left_out_file=$verdict_dir/left-out
: >"$stages_file"
: >"$runs_file"
: >"$left_out_file"
stage_in_progress=
# The stages' headings go to the standard error that scripts/test started with, also from the
# static checks, whose other output is kept until they end (checks.sh).
exec {stage_headings}>&2

record_stage() { # OUTCOME NAME WHY
  printf '%s\t%s\t%s\n' "$1" "$2" "$3" >>"$stages_file"
}

# "12 s", "3 min 4 s": duration SECONDS.
duration() {
  if [ "$1" -lt 60 ]; then printf '%s s' "$1"; else printf '%s min %s s' $(($1 / 60)) $(($1 % 60)); fi
}

stage_heading() { # TEXT
  printf '==> %s\n' "$*" >&"$stage_headings"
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

# Records SUITE as left out of the test build, with WHY (platforms.sh).
record_suite_left_out() { # SUITE WHY
  printf '%s\t%s\n' "$1" "$2" >>"$left_out_file"
}

# Keeps the plain variables of the stage's shell (lower-case names, neither arrays nor read-only),
# so that changed_variables can tell which the stage set.
declare -A variables_before=()
remember_variables() {
  local _name
  variables_before=()
  for _name in $(compgen -v); do
    [[ $_name =~ ^[a-z][a-z0-9_]*$ ]] && variables_before[$_name]=${!_name-}
  done
}

# The plain variables that the stage set or changed, as lines that set them again: what it makes
# for the stages after it (a package's path, an SDL's prefix).
changed_variables() {
  local _name
  for _name in $(compgen -v); do
    [[ $_name =~ ^[a-z][a-z0-9_]*$ && -v $_name && ${!_name@a} != *[aAr]* ]] || continue
    if [ -n "${variables_before[$_name]+set}" ] && [ "${variables_before[$_name]}" = "${!_name-}" ]; then
      continue
    fi
    printf '%s=%q\n' "$_name" "${!_name-}"
  done
}

# Why the stage NAME failed with STATUS: the first line of the message it died with (with the
# line after it when it ends in a colon, the first of a list), or its status and the step it was
# at.
stage_failure() { # NAME STATUS
  local error=$verdict_dir/$1.error step
  if [ -s "$error" ]; then
    awk 'NR == 1 { line = $0; if (!/:$/) exit } NR == 2 { line = line " " $0; exit }
      END { print line }' "$error"
  else
    step=$(cat "$verdict_dir/$1.step" 2>/dev/null || true)
    printf 'status %s%s' "$2" "${step:+, at: $step}"
  fi
}

# Runs COMMAND as the stage NAME: run_stage NAME NEEDS COMMAND [ARGS...]. NEEDS is a
# space-separated list of the stages that must have passed first; when one has not, the stage does
# not run and says why. It runs in a subshell, so that its failure (die, or a command that fails
# under set -e) ends that stage alone; the variables that it set are carried back.
run_stage() {
  local name=$1 needs=$2 need unmet status=0 started=$SECONDS why
  shift 2
  for need in $needs; do
    unmet=$(unmet_need "$need")
    if [ -n "$unmet" ]; then
      record_stage not-run "$name" "$unmet"
      stage_heading "$name: not run, $unmet"
      return 0
    fi
  done
  rm -f "$verdict_dir/$name".*
  stage_in_progress=$name
  stage_heading "$name"
  # The step a failed stage names is one that it said itself, never one of an earlier stage.
  last_step=''
  set +e
  (
    set -e
    trap 'printf "%s\n" "${last_step:-}" >"$verdict_dir/$name.step"' EXIT
    # shellcheck disable=SC2034 # read by lib.sh's die
    stage_error_file=$verdict_dir/$name.error
    remember_variables
    "$@"
    changed_variables >"$verdict_dir/$name.outputs"
  )
  status=$?
  set -e
  stage_in_progress=
  if [ "$status" -eq 0 ]; then
    # shellcheck source=/dev/null
    source "$verdict_dir/$name.outputs"
    record_stage passed "$name" ""
    stage_heading "$name: passed, $(duration $((SECONDS - started)))"
  else
    why=$(stage_failure "$name" "$status")
    record_stage failed "$name" "$why"
    stage_heading "$name: FAILED after $(duration $((SECONDS - started))): $why"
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

# Each test of every CTest run, one line each: "RUN<TAB>SUITE<TAB>NAME<TAB>OUTCOME<TAB>WHY"
# (junit-cases.awk). The suite is the part of the name before its first dot, or "set-up and
# tear-down" for the tests that the run's fixtures file names.
run_cases() {
  local run
  while IFS= read -r run; do
    [ -f "$verdict_dir/$run.xml" ] || continue
    awk -f "$repo_root/scripts/junit-cases.awk" "$verdict_dir/$run.xml" |
      awk -F '\t' -v run="$run" -v fixtures="$verdict_dir/$run.fixtures" '
        BEGIN { while ((getline name < fixtures) > 0) fixture[name] = 1 }
        { suite = $1; sub(/[.].*/, "", suite); if ($1 in fixture) suite = "set-up and tear-down"
          print run "\t" suite "\t" $0 }'
  done <"$runs_file"
}

# The table of the suites, one a line: each run's suites in the order they first appear, its
# set-up and tear-down steps last, then the suites that the test build left out, with why.
suite_table() { # CASES
  awk -F '\t' -v left_out="$left_out_file" -v steps="set-up and tear-down" '
    !($1 in run_seen) { run_seen[$1] = 1; runs[++run_count] = $1 }
    !(($1, $2) in seen) {
      seen[$1, $2] = 1
      if ($2 != steps) suites[$1, ++suite_count[$1]] = $2
    }
    { count[$1, $2, $4]++; if (length($2) > width) width = length($2) }
    END {
      while ((getline line < left_out) > 0) {
        split(line, field, "\t"); left[++left_count] = field[1]; why[left_count] = field[2]
        if (length(field[1]) > width) width = length(field[1])
      }
      if (!run_count && !left_count) exit
      first = run_count ? runs[1] : "tests"
      printf "%-9s  %-*s  %6s  %6s  %7s  %7s\n", "run", width, "suite", "passed", "failed",
        "skipped", "not run"
      for (r = 1; r <= run_count; r++) {
        run = runs[r]
        if ((run, steps) in seen) suites[run, ++suite_count[run]] = steps
        for (i = 1; i <= suite_count[run]; i++) {
          s = suites[run, i]
          printf "%-9s  %-*s  %6d  %6d  %7d  %7d\n", run, width, s, count[run, s, "passed"],
            count[run, s, "failed"], count[run, s, "skipped"], count[run, s, "not-run"]
        }
        if (run != first) continue
        for (i = 1; i <= left_count; i++) printf "%-9s  %-*s  left out: %s\n", run, width, left[i], why[i]
      }
      if (!run_count)
        for (i = 1; i <= left_count; i++) printf "%-9s  %-*s  left out: %s\n", first, width, left[i], why[i]
    }' "$1"
}

# The cases of CASES with OUTCOME, one a line, "  NAME: WHY", a case of a later run named with it
# ("sanitized x11.…") unless an earlier run had the same one for the same reason.
cases_with() { # CASES OUTCOME
  awk -F '\t' -v outcome="$2" '
    NR == 1 { first = $1 }
    $4 == outcome && !(($3, $5) in seen) {
      seen[$3, $5] = 1
      printf "  %s%s%s\n", ($1 == first ? "" : $1 " "), $3, ($5 == "" ? "" : ": " $5)
    }' "$1"
}

# The stages that failed, but for the CTest runs whose failed or not-run cases are named, and those
# that did not run: "NAME (WHY)" each, in two lists, failed_stages and not_run.
collect_stages() { # CASES
  local outcome name why
  while IFS=$'\t' read -r outcome name why; do
    case $outcome in
      failed)
        if awk -F '\t' -v run="$name" '$1 == run && ($4 == "failed" || $4 == "not-run") { found = 1 }
          END { exit !found }' "$1"; then
          continue
        fi
        failed_stages+=("$name ($why)")
        ;;
      not-run) not_run+=("$name ($why)") ;;
    esac
  done <"$stages_file"
}

# Prints LINES under HEADING, when there are any: listed HEADING LINES.
listed() {
  [ -z "$2" ] || printf '%s\n%s\n' "$1" "$2" >&2
}

# The verdict for the exit status STATUS of scripts/test; fails when the run failed.
print_verdict() {
  local status=$1 cases=$verdict_dir/cases failed_stages=() not_run=() failed skipped unrun text
  run_cases >"$cases"
  collect_stages "$cases"
  skipped=$(cases_with "$cases" skipped)
  failed=$(cases_with "$cases" failed)
  unrun=$(cases_with "$cases" not-run)
  printf '\n' >&2
  listed "skipped, with why:" "$skipped"
  suite_table "$cases" >&2
  listed "failed:" "$failed"
  listed "not run:" "$unrun"
  [ ${#failed_stages[@]} -eq 0 ] || listed "failed stages:" "$(printf '  %s\n' "${failed_stages[@]}")"
  [ ${#not_run[@]} -eq 0 ] || listed "stages not run:" "$(printf '  %s\n' "${not_run[@]}")"
  if [ "$status" -eq 0 ] && [ -z "$failed$unrun" ] && [ ${#failed_stages[@]} -eq 0 ] &&
    [ ${#not_run[@]} -eq 0 ] && [ ! -s "$left_out_file" ]; then
    say "PASSED in $(duration "$SECONDS")"
    rm -rf "$verdict_dir"
    return 0
  fi
  text="FAILED after $(duration "$SECONDS")"
  if [ "$status" -ne 0 ]; then
    text+=" (stopped with status $status in ${stage_in_progress:-${last_step:-the start}})"
  fi
  say "$text"
  rm -rf "$verdict_dir"
  return 1
}
