/*
 * Gathers log paths while a case runs and copies the files into that case's folder when it fails.
 * The paths sit in one list shared by the whole process, which add_server_log fills without
 * duplicates and keep_server_logs reads together with the environment's names. kept_output puts a
 * long output into the same list, so it has to run before keep_server_logs for that output to be
 * copied.
 */
#include "server_logs.h"

#include "process.h"
#include "temporary_folder.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

std::vector<std::filesystem::path> &added_logs()
{
    static std::vector<std::filesystem::path> logs;
    return logs;
}

// The logs to keep: those added, then those E2E_SERVER_LOGS names.
std::vector<std::filesystem::path> logs_to_keep()
{
    // A copy, so that the names from the environment don't pile up in the shared list with each
    // call.
    std::vector<std::filesystem::path> logs = added_logs();
    const char *named = std::getenv("E2E_SERVER_LOGS");
    // Empty pieces are skipped: "a.log::b.log" gives a.log and b.log.
    for (std::string_view rest = named != nullptr ? named : ""; !rest.empty();) {
        const auto colon = rest.find(':');
        if (const std::string_view one = rest.substr(0, colon); !one.empty()) {
            logs.emplace_back(one);
        }
        rest = colon == std::string_view::npos ? "" : rest.substr(colon + 1);
    }
    return logs;
}

// The folder that keeps the logs of the case NAME ("" without E2E_FAILED_LOGS_DIR): the name
// with its slashes made dashes, so that it is one folder.
std::filesystem::path case_folder(std::string name)
{
    const char *root = std::getenv("E2E_FAILED_LOGS_DIR");
    if (root == nullptr || *root == '\0') {
        return {};
    }
    for (char &c : name) {
        c = c == '/' ? '-' : c;
    }
    return std::filesystem::path(root) / name;
}

}  // namespace

void add_server_log(const std::filesystem::path &file)
{
    if (std::ranges::find(added_logs(), file) == added_logs().end()) {
        added_logs().push_back(file);
    }
}

std::string keep_server_logs(const std::string &case_name)
{
    const std::filesystem::path folder = case_folder(case_name);
    if (folder.empty()) {
        return "the servers' logs are not kept: E2E_FAILED_LOGS_DIR is not set (ctest sets it)";
    }
    // Errors are not thrown: a log that can't be copied is left out of the line returned, and the
    // others are still tried.
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    std::string kept;
    for (const auto &log : logs_to_keep()) {
        if (std::filesystem::copy_file(log, folder / log.filename(),
                                       std::filesystem::copy_options::overwrite_existing, error)) {
            kept += (kept.empty() ? "" : ", ") + log.filename().string();
        }
    }
    if (kept.empty()) {
        std::filesystem::remove_all(folder, error);
        return "no server's log to keep";
    }
    return "the servers' logs are kept in " + folder.string() + ": " + kept;
}

void forget_server_logs(const std::string &case_name)
{
    if (const std::filesystem::path folder = case_folder(case_name); !folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
}

std::string kept_output(const std::string &what, const std::string &output)
{
    constexpr std::size_t head_lines = 10;
    constexpr std::size_t tail_lines = 30;
    const std::vector<std::string> lines = lines_of(output);
    if (lines.size() <= head_lines + tail_lines) {
        return output;
    }
    // Static, because the list holds only the path: the file must still exist when
    // keep_server_logs copies it after this call.
    static const TemporaryFolder outputs("outputs");
    const std::filesystem::path file = outputs.path() / (what + ".log");
    std::ofstream(file) << output;
    add_server_log(file);
    std::string shown;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // With 100 lines, 0 to 9 are shown, the note says 60 are left out, and i jumps to 70 to
        // show the last 30. More than 40 lines are certain here, so the jump goes forward.
        if (i == head_lines) {
            shown += "[... " + std::to_string(lines.size() - head_lines - tail_lines) +
                     " lines left out: the whole output is kept as " + what + ".log ...]\n";
            i = lines.size() - tail_lines;
        }
        shown += lines[i] + "\n";
    }
    return shown;
}
