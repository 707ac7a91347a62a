# shellcheck shell=bash
# shellcheck disable=SC2154 # repo_root and last_step are lib.sh's
# The one line that scripts/test ends with: every suite that ran with its passed, failed and skipped
# counts, the total time, and on failure the names of the failed tests or the step that stopped.
# Sourced by scripts/test after lib.sh, never run alone.

verdict_dir=$(mktemp -d)
verdict_runs=()

# Runs ctest with a preset, writing its results where the verdict reads them: run_ctest LABEL
# PRESET [CTEST_ARGS...]. LABEL names the run in the verdict when it is not the first ("sanitized").
run_ctest() {
  local label=$1 preset=$2
  shift 2
  verdict_runs+=("$label")
  ctest --preset "$preset" --output-junit "$verdict_dir/$label.xml" "$@"
}

# Prints "SUITE STATUS NAME" for each test case of a CTest JUnit file; the suite is the part of the
# name before its first dot, and STATUS is CTest's: run, fail, notrun or disabled.
junit_cases() {
  sed -n -E 's/^[[:space:]]*<testcase name="([^"]*)".* status="([a-z]*)".*/\1 \2/p' "$1" |
    awk '{ suite = $1; sub(/\..*/, "", suite); print suite, $2, $1 }'
}

# The suites of one run, in the order they first appear: "x11 40 passed, 2 skipped; ...".
suite_counts() {
  junit_cases "$1" | awk '
    !($1 in seen) { seen[$1] = 1; order[++n] = $1 }
    $2 == "run" { passed[$1]++ } $2 == "fail" { failed[$1]++ } $2 == "notrun" || $2 == "disabled" { skipped[$1]++ }
    END {
      for (i = 1; i <= n; i++) {
        s = order[i]; text = s " " passed[s] + 0 " passed"
        if (failed[s]) text = text ", " failed[s] " failed"
        if (skipped[s]) text = text ", " skipped[s] " skipped"
        printf "%s%s", (i > 1 ? "; " : ""), text
      }
    }'
}

# Joins the arguments after the first with the first: join SEPARATOR WORD...
join() {
  local separator=$1 text=${2-} word
  shift
  [ $# -eq 0 ] || shift
  for word in "$@"; do text+=$separator$word; done
  printf '%s' "$text"
}

# The verdict for the exit status STATUS of scripts/test.
print_verdict() {
  local status=$1 run file name suites=() failed=() time
  for run in "${verdict_runs[@]}"; do
    file=$verdict_dir/$run.xml
    [ -f "$file" ] || continue
    if [ "$run" = "${verdict_runs[0]}" ]; then suites+=("$(suite_counts "$file")")
    else suites+=("$run: $(suite_counts "$file")"); fi
    while IFS= read -r name; do failed+=("$name"); done < <(junit_cases "$file" |
      awk -v run="$run" -v first="${verdict_runs[0]}" '$2 == "fail" { print (run == first ? "" : run " ") $3 }')
  done
  time="$((SECONDS / 60)) min $((SECONDS % 60)) s"
  if [ "$status" -eq 0 ]; then
    suites+=("static checks passed")
    say "PASSED in $time: $(join ' | ' "${suites[@]}")"
  elif [ ${#failed[@]} -gt 0 ]; then
    say "FAILED after $time: $(join ' | ' "${suites[@]}") | failed: $(join ', ' "${failed[@]}")"
  else
    say "FAILED after $time, at: $(join ' | ' "${last_step:-the start}" "${suites[@]}")"
  fi
  rm -rf "$verdict_dir"
}
