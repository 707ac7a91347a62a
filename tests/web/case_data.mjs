// The web's run of the cases, as the cases' one reader (tests/support/case_lists.cpp) writes it
// from the cases' data file, tests/cases.json, which it has checked: the expected frame, the
// keys, and the rows of the tables that the web lists, each row's steps with the keys they press
// and, for a row that the web skips, why; and the exclusion rows of the web's suite, each of which
// must name a web case. The test build writes it and gives its path as E2E_CASE_LIST.
import { readFileSync } from "node:fs";

// The list the cases read: E2E_CASE_LIST.
export const caseListPath = () => {
  const file = process.env.E2E_CASE_LIST;
  if (!file) {
    throw new Error(
      "E2E_CASE_LIST is not set: run the web cases with ctest, or set it to the list that the " +
        "test build writes (tests/web/web-cases.json in the build tree, from case_lists)",
    );
  }
  return file;
};

// The list at FILE, as case_lists wrote it.
export function readCaseData(file = caseListPath()) {
  let list;
  try {
    list = JSON.parse(readFileSync(file, "utf8"));
  } catch (error) {
    throw new Error(`${file}: cannot be read (${error.code ?? error.message}): build the tests`);
  }
  return {
    file: list.file,
    run: { says: list.says, skip: list.skip, leaveOut: list.leave_out, only: list.only },
    frame: list.frame,
    quit: list.quit,
    keepRunning: list.keep_running,
    startupFailures: list.startup_failures,
    exclusions: list.exclusions.map((row) => ({ ...row, test: row.case })),
  };
}
