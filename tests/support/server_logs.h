// The logs of the servers that an end-to-end case runs on (its X server, its compositor, its Wine
// session), kept in the build tree when the case fails, so that the failure can be followed into
// the server; a case that passes leaves nothing behind.
#pragma once

#include <filesystem>
#include <string>

// Adds the log of a server that this process runs on: kept if a case fails.
void add_server_log(const std::filesystem::path &file);

// Copies the logs added, and the files that E2E_SERVER_LOGS names (separated by ":"), into the
// case's folder under E2E_FAILED_LOGS_DIR; returns a line that says where they are, or why none
// were kept.
std::string keep_server_logs(const std::string &case_name);

// Removes what a failed run of the case kept before, so that only a failure leaves a folder.
void forget_server_logs(const std::string &case_name);

// What a failure message shows of a program's OUTPUT: all of it when it is short, else its
// first and last lines, with a line that says how many were left out; the whole output is kept
// with the servers' logs, as WHAT.log (a protocol trace can be tens of thousands of lines).
std::string kept_output(const std::string &what, const std::string &output);
