// case_lists --where-new-rows-run: prints what the runs where a new row of the tables runs say
// ("on X11", ...), one a line: the runs where the cases that a selection leaves out run instead,
// and the web's; then "not " and what each other run says.
// case_lists RUN OUTPUT: reads and checks the cases' data file (case_data_path()), and writes to
// OUTPUT, as JSON, the cases of the run RUN flattened: the expected frame, and each row of the
// data's tables that the run lists, with its steps' keys as the run presses them (each key's input
// code, X keysym and DOM code) and, for a row that a row of "exclusions" makes the run skip, why.
// The web's harness reads it (tests/web/case_data.mjs), and never the data file itself. A wrong
// data file fails with status 2 and "FILE:LINE: what is wrong"; a listed row that does what the
// run cannot do (its "cannot"), with no row to exclude it there, fails with status 2, naming the
// case and the run.
#include "case_data.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

const CaseData *data = nullptr;
const RunRules *run = nullptr;

// The row of the run's rows for the case whose where is one of wheres.
std::optional<ExclusionRow> row_of(const std::string &test, const std::vector<std::string> &wheres)
{
    for (const ExclusionRow &row : data->exclusions) {
        if (row.test == test && std::ranges::find(wheres, row.where) != wheres.end()) {
            return row;
        }
    }
    return std::nullopt;
}

bool lists(const std::string &test)
{
    if (!run->only.empty()) {
        return row_of(test, run->only).has_value();
    }
    return !row_of(test, run->leave_out).has_value();
}

bool cannot(const std::string &step)
{
    return std::ranges::find(run->cannot, step) != run->cannot.end();
}

json key_json(const Key &key)
{
    return {{"name", key.name}, {"code", key.code}, {"keysym", key.keysym}, {"dom", key.dom}};
}

// A step, and the keys it presses: the key of a tap, a chord's two, Escape for escape-*.
json step_json(const std::string &step)
{
    const auto key = [](const std::string &name) -> std::optional<Key> {
        const auto found = std::ranges::find(data->keys, name, &Key::name);
        return found != data->keys.end() ? std::optional(*found) : std::nullopt;
    };
    json keys = json::array();
    const std::size_t plus = step.find('+');
    const std::vector<std::string> names =
        step.starts_with("escape-") ? std::vector<std::string>{"escape"}
        : plus == std::string::npos
            ? std::vector<std::string>{step}
            : std::vector<std::string>{step.substr(0, plus), step.substr(plus + 1)};
    for (const std::string &name : names) {
        if (const auto found = key(name)) {
            keys.push_back(key_json(*found));
        }
    }
    return {{"step", step}, {"keys", keys}};
}

// One line for each step of a listed case that the run cannot do, with no row to skip it there.
std::string problems_of(const std::string &run_name, const std::string &test,
                        const std::vector<std::string> &done)
{
    std::string problems;
    if (row_of(test, run->skip)) {
        return problems;
    }
    for (const std::string &step : done) {
        if (cannot(step)) {
            problems += case_data_path() + ": " + test + ": the run " + run_name + " cannot do \"" +
                        step + "\": a row of \"exclusions\" must exclude " +
                        "it there, its where one of the run's \"skip\"\n";
        }
    }
    return problems;
}

// The rows of a table that the run lists, each with its web name, its steps and, when the run
// skips it, why.
json interactions(const std::vector<InteractionRow> &table, const std::string &run_name,
                  std::string &problems)
{
    json rows = json::array();
    for (const InteractionRow &row : table) {
        if (!lists(row.web)) {
            continue;
        }
        problems += problems_of(run_name, row.web, row.steps);
        json steps = json::array();
        for (const std::string &step : row.steps) {
            steps.push_back(step_json(step));
        }
        json entry = {{"name", row.name}, {"web", row.web}, {"steps", steps}};
        if (const auto skipped = row_of(row.web, run->skip)) {
            entry["left_out"] = skipped->reason;
        }
        rows.push_back(entry);
    }
    return rows;
}

json startup_failures(const std::string &run_name, std::string &problems)
{
    json rows = json::array();
    for (const StartupFailureRow &row : data->startup_failures) {
        if (!lists(row.web)) {
            continue;
        }
        json settings = json::object();
        std::vector<std::string> done;
        for (const auto &[name, value] : row.settings) {
            settings[name] = value ? json(*value) : json(nullptr);
            if (!value) {
                done.emplace_back("unset-setting");
            }
        }
        problems += problems_of(run_name, row.web, done);
        json entry = {{"name", row.name},
                      {"web", row.web},
                      {"settings", settings},
                      {"message", row.message},
                      {"text", row.text}};
        if (const auto skipped = row_of(row.web, run->skip)) {
            entry["left_out"] = skipped->reason;
        }
        rows.push_back(entry);
    }
    return rows;
}

json frame_json(const ExpectedFrame &frame)
{
    return {{"title", frame.title},
            {"width", frame.window.width},
            {"height", frame.window.height},
            {"background", frame.background},
            {"rectangle",
             {{"x", frame.rectangle_origin.x},
              {"y", frame.rectangle_origin.y},
              {"width", frame.rectangle_size.width},
              {"height", frame.rectangle_size.height},
              {"colour", frame.rectangle_colour}}}};
}

// The run's list, or the problems with it (empty when there are none).
json run_list(const std::string &run_name, std::string &problems)
{
    json keys = json::array();
    for (const Key &key : data->keys) {
        keys.push_back(key_json(key));
    }
    // The rows of the run's suite: those whose where a run of the suite uses, each of which must
    // name one of its cases.
    std::vector<std::string> wheres;
    for (const auto &[name, other] : data->runs) {
        if (other.suite == run->suite) {
            for (const auto *used : {&other.skip, &other.leave_out, &other.only}) {
                wheres.insert(wheres.end(), used->begin(), used->end());
            }
        }
    }
    json exclusions = json::array();
    for (const ExclusionRow &row : data->exclusions) {
        if (std::ranges::find(wheres, row.where) != wheres.end()) {
            exclusions.push_back(
                {{"case", row.test}, {"where", row.where}, {"reason", row.reason}});
        }
    }
    return {{"file", case_data_path()},
            {"run", run_name},
            {"says", run->says},
            {"skip", run->skip},
            {"leave_out", run->leave_out},
            {"only", run->only},
            {"frame", frame_json(data->frame)},
            {"keys", keys},
            {"quit", interactions(data->quit, run_name, problems)},
            {"keep_running", interactions(data->keep_running, run_name, problems)},
            {"startup_failures", startup_failures(run_name, problems)},
            {"exclusions", exclusions}};
}

// What --where-new-rows-run prints.
void print_where_new_rows_run()
{
    std::vector<std::string> everything;
    for (const auto &[prefix, selection] : data->selections) {
        everything.push_back(selection.instead);
    }
    for (const auto &[name, other] : data->runs) {
        if (other.suite == "web") {
            everything.push_back(name);
        }
    }
    std::vector<std::string> said;
    for (const auto &[name, other] : data->runs) {
        if (std::ranges::find(everything, name) != everything.end()) {
            said.push_back(other.says);
        }
    }
    for (const auto &[name, other] : data->runs) {
        if (std::ranges::find(said, other.says) == said.end()) {
            said.push_back("not " + other.says);
        }
    }
    for (const std::string &line : said) {
        std::printf("%s\n", line.c_str());
    }
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && std::string(argv[1]) == "--where-new-rows-run") {
        try {
            data = &case_data();
        } catch (const CaseDataError &error) {
            std::fprintf(stderr, "%s\n", error.what());
            return 2;
        }
        print_where_new_rows_run();
        return 0;
    }
    if (argc != 3) {
        std::fputs("usage: case_lists RUN OUTPUT\n", stderr);
        return 2;
    }
    const std::string run_name = argv[1];
    try {
        data = &case_data();
    } catch (const CaseDataError &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 2;
    }
    const auto found = data->runs.find(run_name);
    if (found == data->runs.end()) {
        std::fprintf(stderr, "%s: no run named %s\n", case_data_path().c_str(), run_name.c_str());
        return 2;
    }
    run = &found->second;
    std::string problems;
    const json list = run_list(run_name, problems);
    if (!problems.empty()) {
        std::fputs(problems.c_str(), stderr);
        return 2;
    }
    std::ofstream output(argv[2]);
    output << list.dump(2) << "\n";
    return output ? 0 : 1;
}
