// Runs the program once with the frame counter preloaded and measures it from outside, on the X
// display that DISPLAY names (the bench's own Xvfb). Two modes:
//   bench-probe timed COUNTER LOG [options] -- PROGRAM [ARGS...]
//     waits for the first magenta frame in the X server, counts frames over a steady interval,
//     presses Escape and times the exit; prints one "ok key=value ..." line.
//   bench-probe count COUNTER LOG [options] -- PROGRAM [ARGS...]
//     lets the counter stop the program after --stop-after presents (under valgrind, for
//     example); prints "ok presents=N renderer=NAME".
// COUNTER is the frame counter's shared library; LOG receives the program's stdout and stderr.
// A run that fails prints "fail REASON" and exits with status 2; a usage or set-up error exits
// with status 1. The program never outlives the probe: it gets SIGKILL when the probe ends.
#include "frame.h"
#include "frame_report.h"
#include "x11.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int exit_run_failed = 2;

struct Options {
    bool timed = false;
    const char *counter = nullptr;
    const char *log = nullptr;
    double warmup_s = 0.5;        // after the first visible frame, before counting
    double seconds = 2.0;         // the counting interval
    double timeout_s = 30.0;      // for the first frame, or for a counted run to end
    double quit_timeout_s = 5.0;  // from Escape to the exit
    long server_pid = 0;          // the X server, whose CPU time is reported too (0: not)
    unsigned long stop_after = 0;
    unsigned long callgrind_from = 0;
    char **program = nullptr;
};

// The program while it runs; every way out of the probe kills it.
volatile pid_t child_pid = 0;

// Kills the program if it still runs; safe in a signal handler.
void kill_program()
{
    if (child_pid > 0) {
        kill(child_pid, SIGKILL);
    }
}

double ms_between(std::int64_t from_ns, std::int64_t to_ns)
{
    return static_cast<double>(to_ns - from_ns) / 1e6;
}

[[noreturn]] void die(const char *what)
{
    std::fprintf(stderr, "bench-probe: %s: %s\n", what, std::strerror(errno));
    kill_program();
    std::exit(1);
}

[[noreturn]] void fail(const std::string &reason)
{
    const pid_t pid = child_pid;
    kill_program();
    if (pid > 0) {
        waitpid(pid, nullptr, 0);
    }
    std::printf("fail %s\n", reason.c_str());
    std::exit(exit_run_failed);
}

void on_signal(int signal_number)
{
    kill_program();
    _exit(128 + signal_number);
}

[[noreturn]] void exit_with_usage()
{
    std::fprintf(
        stderr,
        "usage: bench-probe timed|count COUNTER LOG [--warmup S] [--seconds S] [--timeout S]\n"
        "       [--server-pid PID] [--stop-after N] [--callgrind-from N] -- PROGRAM [ARGS...]\n");
    std::exit(1);
}

Options parse_options(int argc, char **argv)
{
    if (argc < 5) {
        exit_with_usage();
    }
    Options o;
    o.timed = std::strcmp(argv[1], "timed") == 0;
    if (!o.timed && std::strcmp(argv[1], "count") != 0) {
        exit_with_usage();
    }
    o.counter = argv[2];
    o.log = argv[3];
    int i = 4;
    for (; i + 1 < argc && std::strcmp(argv[i], "--") != 0; i += 2) {
        const std::string name = argv[i];
        const char *value = argv[i + 1];
        if (name == "--warmup") {
            o.warmup_s = std::atof(value);
        } else if (name == "--seconds") {
            o.seconds = std::atof(value);
        } else if (name == "--timeout") {
            o.timeout_s = std::atof(value);
        } else if (name == "--server-pid") {
            o.server_pid = std::atol(value);
        } else if (name == "--stop-after") {
            o.stop_after = std::strtoul(value, nullptr, 10);
        } else if (name == "--callgrind-from") {
            o.callgrind_from = std::strtoul(value, nullptr, 10);
        } else {
            exit_with_usage();
        }
    }
    if (i >= argc - 1 || std::strcmp(argv[i], "--") != 0 || (!o.timed && o.stop_after == 0)) {
        exit_with_usage();
    }
    o.program = argv + i + 1;
    return o;
}

// In the child between fork and exec: the program starts as it would from a terminal, with
// default signal dispositions (SDL turns SIGINT/SIGTERM into quit requests only when they are not
// ignored), no core file from a crashing driver, and no life beyond the probe's.
[[noreturn]] void exec_program(const Options &o, const SharedFrameReport &report, pid_t probe)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != probe) {
        _exit(127);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT}) {
        signal(s, SIG_DFL);
    }
    const rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);

    const int log = open(o.log, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (log < 0 || null < 0 || dup2(null, 0) < 0 || dup2(log, 1) < 0 || dup2(log, 2) < 0) {
        _exit(127);
    }
    for (const auto &[name, value] : counter_environment(
             o.counter, report, {.stop_after = o.stop_after, .callgrind_from = o.callgrind_from})) {
        setenv(name.c_str(), value.c_str(), 1);
    }
    execvp(o.program[0], o.program);
    std::fprintf(stderr, "cannot run %s: %s\n", o.program[0], std::strerror(errno));
    _exit(127);
}

// Starts the program; returns a pidfd, which becomes readable when the program ends.
int spawn(const Options &o, const SharedFrameReport &report)
{
    const pid_t probe = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        die("fork");
    }
    if (pid == 0) {
        exec_program(o, report, probe);
    }
    child_pid = pid;
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) {
        die("pidfd_open");
    }
    return pidfd;
}

// Waits up to timeout_ms for the program to end; true when it has.
bool wait_for_exit(int pidfd, double timeout_ms)
{
    pollfd p = {.fd = pidfd, .events = POLLIN, .revents = 0};
    const std::int64_t deadline = monotonic_ns() + static_cast<std::int64_t>(timeout_ms * 1e6);
    for (;;) {
        const double left_ms = ms_between(monotonic_ns(), deadline);
        const int ready = poll(&p, 1, left_ms > 0 ? static_cast<int>(left_ms + 0.999) : 0);
        if (ready > 0) {
            return true;
        }
        if (ready == 0 && left_ms <= 0) {
            return false;
        }
        if (ready < 0 && errno != EINTR) {
            die("poll");
        }
    }
}

// Collects the ended program; returns its status and fills in its resource use.
int reap(rusage &usage)
{
    int status = 0;
    if (wait4(child_pid, &status, 0, &usage) < 0) {
        die("wait4");
    }
    child_pid = 0;
    return status;
}

std::string seconds_text(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g s", seconds);
    return text;
}

std::string describe_status(int status)
{
    if (WIFSIGNALED(status)) {
        return "killed by signal " + std::to_string(WTERMSIG(status)) + " (" +
               strsignal(WTERMSIG(status)) + ")";
    }
    return "exit status " + std::to_string(WEXITSTATUS(status));
}

// CPU time of a whole process (all its live threads), in microseconds: the scheduler's own count
// of each thread's time on a CPU, in nanoseconds (/proc/PID/task/TID/schedstat). /proc/PID/stat
// counts in clock ticks (10 ms), which a short interval on a busy machine can miss altogether.
double process_cpu_us(long pid)
{
    std::error_code error;
    double total_ns = 0.0;
    for (const auto &task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream stream(task.path() / "schedstat");
        double ns = 0.0;
        if (stream >> ns) {
            total_ns += ns;
        }
    }
    return total_ns / 1000.0;
}

// The program's shown window, or 0. (With opengles2 the library replaces its window once right
// after mapping it, so callers look again rather than keep the first one.)
XWindow find_window(XDisplay &x)
{
    const std::vector<XWindow> shown = x.shown_program_windows(child_pid);
    return shown.empty() ? 0 : shown.front();
}

// True when the centre of the window shows the rectangle's colour.
bool shows_rectangle(XDisplay &x, XWindow window)
{
    const Size extent = x.size(window);
    return x.pixel(window, {extent.width / 2, extent.height / 2}) ==
           case_data().frame.rectangle_colour;
}

// Polls the X server about once a millisecond until the rectangle is on screen; returns when.
std::int64_t wait_for_first_visible(XDisplay &x, int pidfd, double timeout_s)
{
    const std::int64_t deadline = monotonic_ns() + static_cast<std::int64_t>(timeout_s * 1e9);
    while (monotonic_ns() < deadline) {
        const XWindow window = find_window(x);
        if (window != 0 && shows_rectangle(x, window)) {
            return monotonic_ns();
        }
        if (wait_for_exit(pidfd, 1.0)) {
            rusage usage{};
            fail(describe_status(reap(usage)) + " before showing a frame");
        }
    }
    fail("no frame on screen within " + seconds_text(timeout_s));
}

// Gives the window the keyboard focus and presses and releases Escape; returns when the server
// had the key press.
std::int64_t press_escape(XDisplay &x)
{
    const XWindow window = find_window(x);
    if (window == 0) {
        fail("the window disappeared before Escape was pressed");
    }
    x.focus(window);
    x.key_down("Escape");
    const std::int64_t pressed = monotonic_ns();
    x.key_up("Escape");
    return pressed;
}

std::string sdl_version(const FrameReport &report)
{
    const int v = report.sdl_version;
    return std::to_string(v / 1000000) + "." + std::to_string(v / 1000 % 1000) + "." +
           std::to_string(v % 1000);
}

struct Sample {
    std::int64_t at_ns;
    std::uint64_t presents;
    double program_cpu_us;
    double server_cpu_us;
};

Sample sample(const FrameReport &report, const Options &o)
{
    return {.at_ns = monotonic_ns(),
            .presents = report.presents.load(std::memory_order_acquire),
            .program_cpu_us = process_cpu_us(child_pid),
            .server_cpu_us = o.server_pid != 0 ? process_cpu_us(o.server_pid) : 0.0};
}

void run_timed(const Options &o, const SharedFrameReport &shared)
{
    const char *display = std::getenv("DISPLAY");
    XDisplay x(display != nullptr ? display : "");
    const FrameReport &report = shared.page();

    const std::int64_t started = monotonic_ns();
    const int pidfd = spawn(o, shared);
    const std::int64_t visible = wait_for_first_visible(x, pidfd, o.timeout_s);
    if (wait_for_exit(pidfd, o.warmup_s * 1e3)) {
        rusage usage{};
        fail(describe_status(reap(usage)) + " during the warm-up");
    }
    const Sample first = sample(report, o);
    // A busy machine may hold the program back for the whole interval: it then goes on until one
    // frame has come, and only a program that presents nothing within timeout_s fails.
    const std::int64_t give_up = monotonic_ns() + static_cast<std::int64_t>(o.timeout_s * 1e9);
    double wait_ms = o.seconds * 1e3;
    Sample last = first;
    while (last.presents == first.presents && last.at_ns < give_up) {
        if (wait_for_exit(pidfd, wait_ms)) {
            rusage usage{};
            fail(describe_status(reap(usage)) + " while frames were counted");
        }
        last = sample(report, o);
        wait_ms = 20;
    }

    const std::int64_t escape = press_escape(x);
    if (!wait_for_exit(pidfd, o.quit_timeout_s * 1e3)) {
        fail("still running " + seconds_text(o.quit_timeout_s) + " after Escape");
    }
    const std::int64_t ended = monotonic_ns();
    rusage usage{};
    const int status = reap(usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fail(describe_status(status) + " after Escape");
    }

    const auto frames = static_cast<double>(last.presents - first.presents);
    if (frames < 1) {
        fail("no frames presented within " + seconds_text(o.timeout_s) + " of counting");
    }
    std::printf(
        "ok renderer=%s sdl=%s fps=%.1f first_present_ms=%.1f first_visible_ms=%.1f quit_ms=%.2f "
        "cpu_us_per_frame=%.1f server_cpu_us_per_frame=%.1f peak_rss_mib=%.1f frames=%.0f\n",
        report.renderer, sdl_version(report).c_str(),
        frames / (ms_between(first.at_ns, last.at_ns) / 1e3),
        ms_between(started, report.first_present_ns.load(std::memory_order_acquire)),
        ms_between(started, visible), ms_between(escape, ended),
        (last.program_cpu_us - first.program_cpu_us) / frames,
        (last.server_cpu_us - first.server_cpu_us) / frames,
        static_cast<double>(usage.ru_maxrss) / 1024.0, frames);
    close(pidfd);
}

void run_counted(const Options &o, const SharedFrameReport &report)
{
    const int pidfd = spawn(o, report);
    if (!wait_for_exit(pidfd, o.timeout_s * 1e3)) {
        fail("still running after " + seconds_text(o.timeout_s) + " (" +
             std::to_string(report.presents()) + " presents)");
    }
    rusage usage{};
    const int status = reap(usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fail(describe_status(status) + " after " + std::to_string(report.presents()) + " presents");
    }
    std::printf("ok presents=%llu renderer=%s\n",
                static_cast<unsigned long long>(report.presents()), report.page().renderer);
    close(pidfd);
}

}  // namespace

int main(int argc, char **argv)
{
    const Options options = parse_options(argc, argv);
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) {
        signal(s, on_signal);
    }
    try {
        const SharedFrameReport report;
        if (options.timed) {
            run_timed(options, report);
        } else {
            run_counted(options, report);
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "bench-probe: %s\n", error.what());
        kill_program();
        return 1;
    }
    kill_program();
    return 0;
}
