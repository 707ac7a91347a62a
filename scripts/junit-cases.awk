# Reads a JUnit file that CTest wrote (ctest --output-junit) and prints one line a test,
# "NAME<TAB>OUTCOME<TAB>WHY": OUTCOME is passed, failed, skipped (the case said so, or it is
# disabled) or not-run (its set-up failed, or CTest could not start it), and WHY is what a skipped
# or not-run test gave as its reason: GoogleTest's message after "Skipped", or else the last line
# the test printed.

function attribute(line, key) {
  if (!match(line, key "=\"[^\"]*\"")) return ""
  return substr(line, RSTART + length(key) + 2, RLENGTH - length(key) - 3)
}

function unescape(text) {
  gsub(/&lt;/, "<", text)
  gsub(/&gt;/, ">", text)
  gsub(/&quot;/, "\"", text)
  gsub(/&apos;/, "'", text)
  gsub(/&amp;/, "\\&", text)
  return text
}

# One line of the test's output: after GoogleTest's "FILE:LINE: Skipped", the lines up to its
# "[  SKIPPED ]" are the reason.
function output_line(line) {
  if (line ~ /^\[  SKIPPED \]/) in_reason = 0
  if (in_reason) gtest_reason = gtest_reason (gtest_reason == "" ? "" : " ") line
  if (line ~ /: Skipped$/) in_reason = 1
  if (line ~ /[^ \t]/) last_line = line
}

function finish() {
  if (status == "run") outcome = "passed"
  else if (status == "fail") outcome = "failed"
  else if (status == "disabled") {
    outcome = "skipped"
    why = "disabled (its source says why)"
  } else if (message == "Fixture dependency failed") {
    outcome = "not-run"
    why = last_line
    sub(/^Failed test dependencies: /, "its set-up failed: ", why)
  } else if (message ~ /^SKIP_/) outcome = "skipped"
  else {
    outcome = "not-run"
    why = message
  }
  if (outcome == "skipped" && why == "") why = gtest_reason != "" ? gtest_reason : last_line
  printf "%s\t%s\t%s\n", name, outcome, unescape(why)
  name = ""
}

/^[ \t]*<testcase / {
  name = unescape(attribute($0, "name"))
  status = attribute($0, "status")
  message = why = gtest_reason = last_line = ""
  in_output = in_reason = 0
}

name != "" && /^[ \t]*<skipped / { message = unescape(attribute($0, "message")) }

name != "" {
  line = $0
  if (!in_output && sub(/^[ \t]*<system-out>/, "", line)) in_output = 1
  if (in_output) {
    ended = sub(/<\/system-out>.*/, "", line)
    output_line(unescape(line))
    if (ended) in_output = 0
  }
}

name != "" && /<\/testcase>/ { finish() }
