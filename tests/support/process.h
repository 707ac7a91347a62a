// Starting the program under test as a child process, with a chosen command line and
// environment, and watching it end.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

// How a child process ended.
struct Exit {
    bool exited = false;  // ended by returning from main or calling exit
    int status = 0;       // the exit status when exited, else the signal that ended it
};

std::string describe(const Exit &exit);

// Environment changes for a child: a value sets the variable, nullopt removes it.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

// The variables by which a user's own desktop session is found or named (its session bus, its
// desktop's and session's names), all removed: a test's program never reaches that session, nor
// acts on which desktop it is.
EnvChanges without_desktop_session();

class Child {
public:
    // Starts argv[0] with the caller's environment changed by env. Its standard output and error
    // go together into a file that output() reads. Signal dispositions and the signal mask are
    // reset in the child, so SIGINT and SIGTERM act as they would from a terminal.
    Child(const std::vector<std::string> &argv, const EnvChanges &env);
    ~Child();
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    pid_t pid() const { return pid_; }
    // The exit, once the child has ended; waits at most timeout for it.
    std::optional<Exit> wait_for_exit(std::chrono::milliseconds timeout);
    bool running();
    void signal(int signo) const;
    // Everything the child has written so far.
    std::string output() const;
    // What it has written so far after its first offset bytes.
    std::string output_from(std::size_t offset) const;

private:
    pid_t pid_ = -1;
    std::string output_path_;
    std::optional<Exit> exit_;
};

// Splits text into lines, without their line ends.
std::vector<std::string> lines_of(const std::string &text);
