// The cases' data file, tests/cases.json, read here alone: the desktop cases read it, and the web
// cases read the list that case_lists (case_lists.cpp) writes from it. It holds the expected frame,
// the keys the cases press, the runs of the cases, the selections of cases that some tests run, the
// interactions that must end the program or leave it running, the start-up failures, and the
// exclusion rows. Read once, checked whole: a file that does not parse, or a row with a name that
// is not known, throws CaseDataError saying "FILE:LINE: what is wrong".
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

// A key the cases press, by its name in the data's steps ("escape", "shift", "f1", ...): its Linux
// input event code (which a compositor's keyboard takes as it is), its X keysym's name and its DOM
// code (KeyboardEvent.code, as the web's keyboard presses it).
struct Key {
    std::string name;
    unsigned code = 0;
    std::string keysym;
    std::string dom;

    bool operator==(const Key &) const = default;
};

// One run of the cases: the suite whose cases it runs (x11, wayland, web: one executable of the
// cases, or the web's script, built for the run), and what it does with the exclusion rows, by
// their "where": the rows whose case it reports skipped (saying where it is, "under Wine"), those
// whose case it does not list, and, when given, the only rows whose case it lists. A row belongs
// to the suites whose runs use its where: each of them checks that it names one of its cases. What
// the run cannot do: the steps ("sigterm", "alt+escape"; "unset-setting" for a start-up failure
// that unsets a setting) that a case it lists must not do unless a row excludes the case there.
struct RunRules {
    std::string suite;
    std::string says;
    std::vector<std::string> skip;
    std::vector<std::string> leave_out;
    std::vector<std::string> only;
    std::vector<std::string> cannot;
};

// The cases that some tests of a run run (by the tests' prefix: wine-x64, arm64.x11, package.deb,
// ...), as GoogleTest's patterns: those that match one of cases and none of except. Every other
// case runs on the run instead, and why they run only these is the reason.
struct Selection {
    std::vector<std::string> cases;
    std::vector<std::string> except;
    std::string instead;
    std::string reason;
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
    std::vector<Key> keys;
    std::map<std::string, RunRules> runs;
    std::map<std::string, Selection> selections;  // by the tests' prefix
    std::vector<InteractionRow> quit;
    std::vector<InteractionRow> keep_running;
    std::vector<StartupFailureRow> startup_failures;
    std::vector<ExclusionRow> exclusions;
};

// Reads and checks the file at path: every step a name of the desktop's vocabulary with the file's
// keys (desktop_step in e2e.h), every "where" one that a run uses, every "instead" a run.
CaseData read_case_data(const std::string &path);

// The data file the cases read: E2E_CASES_FILE when it is set, else the repository's.
std::string case_data_path();

// The data of case_data_path(), read on first use.
const CaseData &case_data();

// The key of that name in case_data(); throws CaseDataError when the data has none.
const Key &key_named(const std::string &name);
