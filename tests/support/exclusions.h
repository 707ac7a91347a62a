// What a run of the end-to-end cases cannot do with a case: the exclusion rows of the cases' data
// file (tests/cases.json), each naming the case, where it cannot run, and why; the runs, each
// saying what it does with the rows of each "where" and what it cannot do; and the selections,
// the cases that some of a run's tests run. The cases' own main (run_cases) applies them, and
// fails before it lists or runs anything when the data file is wrong, when a row, a pattern of a
// selection or of --gtest_filter names no existing case (so a renamed case cannot silently move
// to another run or drop out of one), or when a case would run nowhere. The rows whose where is
// "web" are the web cases' (tests/web/cases.mjs, from the list that case_lists writes), which
// check them alike.
#pragma once

#include <string>

// Why the running case is left out of this run ("" when it is not): the cases' fixture skips the
// case with it.
std::string left_out_reason();

// The cases' main, as the run of that name in the data file (x11, wayland, wine, wine_without_wm,
// ...) for the tests named PREFIX.CASE, whose selection of the data's "selections" it runs (all
// cases without one; --e2e_selection=PREFIX chooses another). It checks the data file, the rows
// and the selections, with status 2 and what is wrong (the file and line, the names that match no
// case, or each case that would run nowhere, with the run) when they are not all right: a case
// that the selection leaves out must run on its "instead", a case that a row leaves out must run
// on a run whose "only" takes it, and a case that does what the run cannot do must be excluded
// there by a row. Then it leaves out of the list what the run does not run, and runs the rest (or
// lists them, with --gtest_list_tests), keeping the servers' logs of a case that fails
// (server_logs.h).
int run_cases(int argc, char **argv, const std::string &run, const std::string &prefix);
