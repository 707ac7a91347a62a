# Prints the repository paths that the files it reads name, one "FILE:LINE: PATH" line each, for
# the check that they exist (check_named_paths in checks.sh): in the comments of the C++,
# JavaScript, CMake and shell files and of the other files with # comments, anywhere in Markdown,
# where the targets of relative links count too, resolved from the page's folder. A path starts
# with one of the repository's top-level folders (-v roots=bench|cmake|...) and is not part of a
# longer path or word (build/tests/... is none). Files of other kinds (data, pictures) are skipped.
FNR == 1 {
  mark = comment_mark(FILENAME, $0)
  if (mark == "") nextfile
}
{
  text = mark == "all" ? $0 : comment_of($0, mark)
  if (text == "") next
  rest = text
  while (match(rest, "(" roots ")/[A-Za-z0-9_./-]*")) {
    before = RSTART > 1 ? substr(rest, RSTART - 1, 1) : ""
    path = substr(rest, RSTART, RLENGTH)
    after = substr(rest, RSTART + RLENGTH, 1)
    rest = substr(rest, RSTART + RLENGTH)
    if (before ~ /[A-Za-z0-9_.\/$~-]/) continue
    # tests/support/e2e.{h,cpp}, tests/web/*.mjs, tests/<suite>/: the folder is what is named.
    if (after ~ /[{*<[]/) sub(/[^\/]*$/, "", path)
    sub(/[.]+$/, "", path)
    print FILENAME ":" FNR ": " path
  }
  if (mark == "all") {
    rest = text
    while (match(rest, /\]\([^)# ]+/)) {
      path = substr(rest, RSTART + 2, RLENGTH - 2)
      rest = substr(rest, RSTART + RLENGTH)
      if (path ~ /^[a-z]+:/) continue
      dir = FILENAME
      if (!sub(/\/[^\/]*$/, "", dir)) dir = ""
      print FILENAME ":" FNR ": " (dir == "" ? path : dir "/" path)
    }
  }
}

# "all" for Markdown, read whole; else what starts the comments of NAME, whose first line is FIRST.
function comment_mark(name, first) {
  if (name ~ /[.]md$/) return "all"
  if (name ~ /[.](cpp|h|mjs|js)$/ || name ~ /[.]rc[.]in$/) return "//"
  if (name ~ /(^|\/)CMakeLists[.]txt$/ || name ~ /[.](cmake|sh|awk|gp|supp|py)$/) return "#"
  if (name ~ /(^|\/)[.](clang-format|clang-tidy|gitignore|npmrc)$/) return "#"
  if (name !~ /[.][^\/]*$/ && first ~ /^#!.*sh/) return "#" # a command without a suffix
  return ""
}

# What follows the first MARK of LINE that starts a word (so neither $# nor https:// do).
function comment_of(line, mark,    i, from) {
  from = 1
  while ((i = index(substr(line, from), mark)) > 0) {
    i += from - 1
    if (i == 1 || substr(line, i - 1, 1) ~ /[ \t]/) return substr(line, i + length(mark))
    from = i + length(mark)
  }
  return ""
}
