/*
 * Runs a child process with a changed environment, collects its output in a temporary file and
 * reports how it ended. The constructor prepares the arguments and environment, forks, and leaves
 * the child to reset its signals, redirect its streams and execute the program. Waiting, asking
 * whether it runs and destroying it all go through one polling wait, which stores the ending once
 * the process has been reaped. The output is read back from the file by path, so it can be looked
 * at while the child still runs.
 */
#include "process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char **environ;

namespace {

std::vector<std::string> changed_environment(const EnvChanges &changes)
{
    std::vector<std::string> result;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        const std::string name = variable.substr(0, variable.find('='));
        // An inherited variable that has a change is dropped here, whatever the change is. The
        // loop below adds back only those with a value, so nullopt unsets a variable and no name
        // appears twice on account of a change.
        if (changes.count(name) == 0) {
            result.push_back(variable);
        }
    }
    for (const auto &[name, value] : changes) {
        if (value) {
            result.push_back(name + "=" + *value);
        }
    }
    return result;
}

// The pointers lead into the given strings, which must outlive the result and stay unchanged while
// it is used. The null at the end is what execve needs to find the end of the list.
std::vector<char *> c_strings(std::vector<std::string> &strings)
{
    std::vector<char *> result;
    for (auto &s : strings) {
        result.push_back(s.data());
    }
    result.push_back(nullptr);
    return result;
}

[[noreturn]] void exec_child(std::vector<char *> &argv, std::vector<char *> &envp, int output_fd)
{
    // Ignored signals and the signal mask survive execve, so without this reset the program would
    // inherit whatever the test process had set.
    struct sigaction default_action = {};
    default_action.sa_handler = SIG_DFL;
    for (int signo = 1; signo < NSIG; ++signo) {
        sigaction(signo, &default_action, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);

    const int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, STDIN_FILENO);
    dup2(output_fd, STDOUT_FILENO);
    dup2(output_fd, STDERR_FILENO);
    execve(argv[0], argv.data(), envp.data());
    // Reached only when execve fails. Standard error is the output file by now, so the reason
    // shows up in the child's output.
    std::fprintf(stderr, "cannot run %s: %s\n", argv[0], std::strerror(errno));
    // _exit skips the exit handlers and the buffered streams copied from the parent, which exit
    // would run and flush a second time.
    _exit(127);
}

}  // namespace

std::string describe(const Exit &exit)
{
    if (exit.exited) {
        return "exit status " + std::to_string(exit.status);
    }
    return std::string("signal ") + std::to_string(exit.status) + " (" + strsignal(exit.status) +
           ")";
}

EnvChanges without_desktop_session()
{
    EnvChanges cleared;
    for (const char *name :
         {"DBUS_SESSION_BUS_ADDRESS", "DESKTOP_SESSION", "XDG_CURRENT_DESKTOP", "XDG_SESSION_CLASS",
          "XDG_SESSION_DESKTOP", "XDG_SESSION_ID", "XDG_SESSION_TYPE", "XDG_SEAT", "XDG_VTNR"}) {
        cleared[name] = std::nullopt;
    }
    return cleared;
}

Child::Child(const std::vector<std::string> &argv, const EnvChanges &env)
{
    std::string output_template =
        (std::filesystem::temp_directory_path() / "child-output-XXXXXX").string();
    // mkstemp creates the file and writes its real name over the X's in the string, which is why
    // the path is taken from the template afterwards.
    const int output_fd = mkstemp(output_template.data());
    if (output_fd < 0) {
        throw std::runtime_error("cannot make a temporary file for the child's output");
    }
    output_path_ = output_template;

    // These copies own the text that the pointer lists refer to, and the child gets its own copy
    // of them all with the fork.
    std::vector<std::string> argv_copy = argv;
    std::vector<std::string> envp_copy = changed_environment(env);
    std::vector<char *> c_argv = c_strings(argv_copy);
    std::vector<char *> c_envp = c_strings(envp_copy);

    pid_ = fork();
    if (pid_ < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
        exec_child(c_argv, c_envp, output_fd);
    }
    // The child holds its own descriptor, so closing the parent's does not cut off the output.
    close(output_fd);
}

Child::~Child()
{
    // running() also reaps a child that has already ended, so only one not yet known to have ended
    // is killed.
    if (running()) {
        kill(pid_, SIGKILL);
        wait_for_exit(std::chrono::seconds(5));
    }
    std::remove(output_path_.c_str());
}

std::optional<Exit> Child::wait_for_exit(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Once exit_ is set, waitpid is not called again: a process can be reaped only once, and later
    // calls return the stored ending. The deadline is checked after waitpid, so a timeout of 0
    // still looks once.
    while (!exit_) {
        int status = 0;
        const pid_t result = waitpid(pid_, &status, WNOHANG);
        if (result == pid_) {
            exit_ =
                WIFEXITED(status) ? Exit{true, WEXITSTATUS(status)} : Exit{false, WTERMSIG(status)};
        } else if (result < 0 || std::chrono::steady_clock::now() >= deadline) {
            break;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    return exit_;
}

bool Child::running()
{
    return !wait_for_exit(std::chrono::milliseconds(0));
}

void Child::signal(int signo) const
{
    kill(pid_, signo);
}

std::string Child::output() const
{
    return output_from(0);
}

std::string Child::output_from(std::size_t offset) const
{
    // Opened anew on each call, so it sees what the child has written up to now.
    std::ifstream file(output_path_, std::ios::binary);
    file.seekg(static_cast<std::streamoff>(offset));
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    // A newline at the end adds no empty line, but one in the middle does: "a\n\nb\n" gives "a",
    // "" and "b".
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}
