#include "exclusions.h"

#include "case_data.h"
#include "server_logs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::optional<RunRules> this_run;

// The rows of this run's suite: those whose where a run of the suite uses.
std::vector<ExclusionRow> rows()
{
    std::vector<std::string> wheres;
    for (const auto &[name, run] : case_data().runs) {
        if (run.suite == this_run->suite) {
            for (const auto *used : {&run.skip, &run.leave_out, &run.only}) {
                wheres.insert(wheres.end(), used->begin(), used->end());
            }
        }
    }
    std::vector<ExclusionRow> suite_rows;
    std::ranges::copy_if(case_data().exclusions, std::back_inserter(suite_rows),
                         [&](const ExclusionRow &row) {
                             return std::ranges::find(wheres, row.where) != wheres.end();
                         });
    return suite_rows;
}

// A pattern of GoogleTest's filters: * for any run of characters, ? for any one.
bool matches(std::string_view name, std::string_view pattern)
{
    if (pattern.empty()) {
        return name.empty();
    }
    if (pattern.front() == '*') {
        // Lets the star take 0, 1, 2 and more characters until the rest fits: for "abc" against
        // "*c" it succeeds at 2, where "c" meets "c".
        for (std::size_t skipped = 0; skipped <= name.size(); ++skipped) {
            if (matches(name.substr(skipped), pattern.substr(1))) {
                return true;
            }
        }
        return false;
    }
    // The test for an empty name must come first, because front() and substr(1) need at least one
    // character.
    return !name.empty() && (pattern.front() == '?' || pattern.front() == name.front()) &&
           matches(name.substr(1), pattern.substr(1));
}

std::vector<std::string> split(std::string_view text, char separator)
{
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        // At the last part end is npos, and the oversized count makes substr stop at the end of
        // the text. Empty parts are kept: "a::b" gives "a", "" and "b".
        parts.emplace_back(text.substr(start, end - start));
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

// A filter as GoogleTest reads it: the patterns a case must match one of, then after a '-' those
// it must match none of.
struct Filter {
    std::vector<std::string> wanted;
    std::vector<std::string> unwanted;

    explicit Filter(const std::string &filter)
    {
        // Only the first dash divides the filter. "A.*-A.x" wants "A.*" and not "A.x"; "-A.x" has
        // nothing before the dash, so it wants "*".
        const std::size_t dash = filter.find('-');
        const std::string positive = filter.substr(0, dash);
        wanted = split(positive.empty() ? "*" : positive, ':');
        if (dash != std::string::npos) {
            unwanted = split(std::string_view(filter).substr(dash + 1), ':');
        }
    }

    bool selects(const std::string &test) const
    {
        const auto match = [&](const std::string &pattern) { return matches(test, pattern); };
        return std::ranges::any_of(wanted, match) && std::ranges::none_of(unwanted, match);
    }
};

std::string full_name(const ::testing::TestInfo &test)
{
    return std::string(test.test_suite_name()) + "." + test.name();
}

std::vector<std::string> registered_tests()
{
    std::vector<std::string> names;
    const ::testing::UnitTest &unit = *::testing::UnitTest::GetInstance();
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const ::testing::TestSuite &suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            names.push_back(full_name(*suite.GetTestInfo(t)));
        }
    }
    return names;
}

// The first row of the case whose where is one of wheres.
std::optional<ExclusionRow> row_of(const std::string &test, const std::vector<std::string> &wheres)
{
    for (const ExclusionRow &row : rows()) {
        if (row.test == test && std::ranges::find(wheres, row.where) != wheres.end()) {
            return row;
        }
    }
    return std::nullopt;
}

// Whether the run lists the case at all.
bool lists(const RunRules &run, const std::string &test)
{
    if (!run.only.empty()) {
        return row_of(test, run.only).has_value();
    }
    return !row_of(test, run.leave_out).has_value();
}

bool selects(const Selection &selection, const std::string &test)
{
    const auto match = [&](const std::string &pattern) { return matches(test, pattern); };
    return std::ranges::any_of(selection.cases, match) &&
           std::ranges::none_of(selection.except, match);
}

// The names of the runs that list the case left out of a run by a row of that where: those whose
// "only" names it.
std::string runs_taking(const std::string &where, const std::string &test)
{
    std::string names;
    for (const auto &[name, run] : case_data().runs) {
        if (std::ranges::find(run.only, where) != run.only.end() && lists(run, test)) {
            names += (names.empty() ? "" : ", ") + name;
        }
    }
    return names;
}

// Whether the run of that name runs the case, or one of the runs that take what it leaves out.
bool runs_on(const std::string &run_name, const std::string &test)
{
    const RunRules &run = case_data().runs.at(run_name);
    if (lists(run, test)) {
        return true;
    }
    const auto row = row_of(test, run.leave_out);
    return row && !runs_taking(row->where, test).empty();
}

// The steps of the case that the run cannot do, when it comes from a row of the data's tables: the
// tables' cases are named INSTANTIATION/SUITE.CASE/ROW (e2e.h), Requests/ for "quit", Input/ for
// "keep_running", Library/ for "startup_failures".
std::vector<std::string> steps_it_cannot_do(const RunRules &run, const std::string &test)
{
    const auto of = [&](const std::string &instantiation, const std::string &row) {
        const std::string tail = "/" + row;
        return test.starts_with(instantiation) && test.ends_with(tail);
    };
    std::vector<std::string> steps;
    for (const auto &[instantiation, table] :
         {std::pair{"Requests/", &case_data().quit}, {"Input/", &case_data().keep_running}}) {
        for (const InteractionRow &row : *table) {
            if (of(instantiation, row.name)) {
                std::ranges::copy_if(row.steps, std::back_inserter(steps), [&](const auto &step) {
                    return std::ranges::find(run.cannot, step) != run.cannot.end();
                });
            }
        }
    }
    const bool cannot_unset = std::ranges::find(run.cannot, "unset-setting") != run.cannot.end();
    for (const StartupFailureRow &row : case_data().startup_failures) {
        if (cannot_unset && of("Library/", row.name) &&
            std::ranges::any_of(row.settings, [](const auto &s) { return !s.second; })) {
            steps.emplace_back("unset-setting");
        }
    }
    return steps;
}

// One line for each case that would not run where it should: a case that the selection leaves out
// and that its instead does not run; a case that a row leaves out of the run and that no run takes;
// a case that does what the run cannot do, with no row to exclude it there.
std::string cases_run_nowhere(const std::vector<std::string> &tests, const Filter &filter,
                              const std::string &run_name, const std::string &prefix,
                              const Selection *selection)
{
    const RunRules &run = *this_run;
    std::string problems;
    for (const std::string &test : tests) {
        if (!filter.selects(test)) {
            continue;
        }
        if (selection != nullptr && !selects(*selection, test)) {
            if (!runs_on(selection->instead, test)) {
                problems += test + ": not in the selection of " + prefix + ", and the run " +
                            selection->instead + " (its \"instead\") does not run it either\n";
            }
            continue;
        }
        if (const auto row = row_of(test, run.leave_out)) {
            if (runs_taking(row->where, test).empty()) {
                problems += test + ": left out of the run " + run_name + " (where \"" + row->where +
                            "\"), and no run's \"only\" runs it instead\n";
            }
            continue;
        }
        if (!lists(run, test) || row_of(test, run.skip)) {
            continue;
        }
        for (const std::string &step : steps_it_cannot_do(run, test)) {
            problems += test + ": the run " + run_name + " cannot do \"" + step +
                        "\": a row of \"exclusions\" must exclude it there, its where one of " +
                        "the run's \"skip\" or \"leave_out\"\n";
        }
    }
    return problems;
}

// One line for each row, each wanted pattern of the filter and each pattern of the selection that
// names no existing case.
std::string names_of_no_case(const std::vector<std::string> &tests, const Filter &filter,
                             const std::string &prefix, const Selection *selection)
{
    std::string problems;
    for (const ExclusionRow &row : rows()) {
        if (std::ranges::find(tests, row.test) == tests.end()) {
            problems += "an exclusion names no existing case: " + row.test + "\n";
        }
    }
    for (const std::string &pattern : filter.wanted) {
        if (std::ranges::none_of(tests, [&](const auto &test) { return matches(test, pattern); })) {
            problems += "the selection names no existing case: " + pattern + "\n";
        }
    }
    if (selection == nullptr) {
        return problems;
    }
    for (const auto *patterns : {&selection->cases, &selection->except}) {
        for (const std::string &pattern : *patterns) {
            if (std::ranges::none_of(tests, [&](const auto &t) { return matches(t, pattern); })) {
                problems +=
                    "the selection of " + prefix + " names no existing case: " + pattern + "\n";
            }
        }
    }
    return problems;
}

// Keeps the servers' logs of a case that fails (server_logs.h), under the name CTest gives the
// case (E2E_TEST_PREFIX, a dot, its full name), and says where in the case's output.
class ServerLogKeeper : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &test) override
    {
        forget_server_logs(ctest_name(test));
    }
    void OnTestEnd(const ::testing::TestInfo &test) override
    {
        if (test.result()->Failed()) {
            std::printf("%s\n", keep_server_logs(ctest_name(test)).c_str());
            std::fflush(stdout);
        }
    }
    static std::string ctest_name(const ::testing::TestInfo &test)
    {
        const char *prefix = std::getenv("E2E_TEST_PREFIX");
        return (prefix != nullptr ? std::string(prefix) + "." : "") + full_name(test);
    }
};

// The tests' prefix that --e2e_selection=PREFIX names, taken out of the arguments; else the
// build's.
std::string selection_argument(int &argc, char **argv, std::string prefix)
{
    constexpr std::string_view flag = "--e2e_selection=";
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument.starts_with(flag)) {
            prefix = argument.substr(flag.size());
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    return prefix;
}

}  // namespace

std::string left_out_reason()
{
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (test == nullptr || !this_run) {
        return "";
    }
    if (const auto row = row_of(full_name(*test), this_run->skip)) {
        return "left out " + this_run->says + ": " + row->reason;
    }
    return "";
}

int run_cases(int argc, char **argv, const std::string &run_name, const std::string &tests_prefix)
{
    const std::string prefix = selection_argument(argc, argv, tests_prefix);
    const Selection *selection = nullptr;
    // Read before GoogleTest instantiates the tables from it, so that a wrong file is reported.
    try {
        const auto found = case_data().runs.find(run_name);
        if (found == case_data().runs.end()) {
            std::fprintf(stderr, "%s: no run named %s\n", case_data_path().c_str(),
                         run_name.c_str());
            return 2;
        }
        this_run = found->second;
        if (const auto chosen = case_data().selections.find(prefix);
            chosen != case_data().selections.end()) {
            selection = &chosen->second;
        } else if (prefix != tests_prefix) {
            std::fprintf(stderr, "%s: no selection for the tests %s\n", case_data_path().c_str(),
                         prefix.c_str());
            return 2;
        }
    } catch (const CaseDataError &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 2;
    }
    ::testing::InitGoogleTest(&argc, argv);
    const RunRules &run = *this_run;
    const std::vector<std::string> tests = registered_tests();
    const Filter filter(GTEST_FLAG_GET(filter));
    const std::string problems = names_of_no_case(tests, filter, prefix, selection) +
                                 cases_run_nowhere(tests, filter, run_name, prefix, selection);
    if (!problems.empty()) {
        std::fputs(problems.c_str(), stderr);
        return 2;
    }
    if (selection != nullptr || !run.only.empty() || !run.leave_out.empty()) {
        std::string selected;
        for (const std::string &test : tests) {
            if (filter.selects(test) && (selection == nullptr || selects(*selection, test)) &&
                lists(run, test)) {
                selected += (selected.empty() ? "" : ":") + test;
            }
        }
        // A filter that no name matches, for a run that runs nothing of the selection.
        GTEST_FLAG_SET(filter, selected.empty() ? "-*" : selected);
    }
    ::testing::UnitTest::GetInstance()->listeners().Append(new ServerLogKeeper);
    return RUN_ALL_TESTS();
}
