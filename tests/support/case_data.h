// The cases' data file, tests/cases.json, which the desktop cases and the web cases (tests/web/)
// both read: the expected frame, the runs of the cases, the interactions that must end the program
// or leave it running, the start-up failures, and the exclusion rows. Read once, checked whole: a
// file that does not parse, or a row with a name that is not known, throws CaseDataError saying
// "FILE:LINE: what is wrong".
#pragma once

#include "image.h"
#include "process.h"

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

struct CaseDataError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The frame the program draws: a background, and one rectangle on it, colours as 0xRRGGBB.
struct ExpectedFrame {
    std::string title;
    Size window;
    std::uint32_t background = 0;
    Point rectangle_origin;
    Size rectangle_size;
    std::uint32_t rectangle_colour = 0;
};

// One run of the cases: the suite whose cases it runs (x11, wayland, web: one executable of the
// cases, or the web's script, built for the run), and what it does with the exclusion rows, by
// their "where": the rows whose case it reports skipped (saying where it is, "under Wine"), those
// whose case it does not list, and, when given, the only rows whose case it lists. A row belongs
// to the suites whose runs use its where: each of them checks that it names one of its cases.
struct RunRules {
    std::string suite;
    std::string says;
    std::vector<std::string> skip;
    std::vector<std::string> leave_out;
    std::vector<std::string> only;
};

// An interaction of the data: its case's name on the desktop and on the web, and the steps, named
// in the data's vocabulary ("escape", "shift+escape", "close-request", "sigterm", ...), done one
// after the other.
struct InteractionRow {
    std::string name;
    std::string web;
    std::vector<std::string> steps;
};

// A start-up failure of the data: the library's settings (an unset one has no value), and the one
// message the program must log: its prefix, then the library's text, which holds text.
struct StartupFailureRow {
    std::string name;
    std::string web;
    EnvChanges settings;
    std::string message;
    std::string text;
};

// A case that a run cannot run, where (a name that runs use), and why.
struct ExclusionRow {
    std::string test;  // GoogleTest's full name of the case, or the web case's name
    std::string where;
    std::string reason;
};

struct CaseData {
    ExpectedFrame frame;
    std::map<std::string, RunRules> runs;
    std::vector<InteractionRow> quit;
    std::vector<InteractionRow> keep_running;
    std::vector<StartupFailureRow> startup_failures;
    std::vector<ExclusionRow> exclusions;
};

// Reads and checks the file at path: every step a name of the desktop's vocabulary
// (known_desktop_step in e2e.h), every "where" one that a run uses.
CaseData read_case_data(const std::string &path);

// The data file the cases read: E2E_CASES_FILE when it is set, else the repository's.
std::string case_data_path();

// The data of case_data_path(), read on first use.
const CaseData &case_data();
