# Prints what the Markdown pages it reads show to be run, for the check that it exists
# (check_docs_claims in checks.sh): "FILE:LINE: command COMMAND" for each command of a code span
# (which may run over lines) or of a fenced block, split at && and ;, and "FILE:LINE: suite NAME"
# for each suite in the first column of a table headed "| suite |" (a cell may name several,
# "memcheck, sanitizers").
FNR == 1 { fenced = 0; in_span = 0; in_suites = 0 }
/^```/ { fenced = !fenced; next }
fenced {
  sub(/(^| )#.*/, "")
  print_commands($0, FNR)
  next
}
/^\| *suite *\|/ { in_suites = 1; next }
in_suites && !/^\|/ { in_suites = 0 }
in_suites && !/^\| *---/ {
  cell = $0
  sub(/^\| */, "", cell)
  sub(/ *\|.*/, "", cell)
  count = split(cell, names, / *, */)
  for (i = 1; i <= count; i++) print FILENAME ":" FNR ": suite " names[i]
}
{
  line = $0
  while ((tick = index(line, "`")) > 0) {
    if (in_span) {
      span = span substr(line, 1, tick - 1)
      print_commands(span, span_line)
    } else {
      span = ""
      span_line = FNR
    }
    in_span = !in_span
    line = substr(line, tick + 1)
  }
  if (in_span) span = span line " "
}

# Prints each command of TEXT, found at line AT: TEXT split at && and ;, each part trimmed.
function print_commands(text, at,    parts, count, i) {
  count = split(text, parts, /&&|;/)
  for (i = 1; i <= count; i++) {
    gsub(/^ +| +$/, "", parts[i])
    if (parts[i] != "") print FILENAME ":" at ": command " parts[i]
  }
}
