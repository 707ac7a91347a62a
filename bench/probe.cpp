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
#include "frame_report.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr const char *window_title = "SDL3 window";
// The rectangle's colour as a 24-bit TrueColor pixel.
constexpr unsigned long magenta = 0xff00ff;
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
// The descriptor of the frame report's memory file, which the program inherits.
int report_fd = -1;

// Kills the program if it still runs; safe in a signal handler.
void kill_program()
{
    if (child_pid > 0) {
        kill(child_pid, SIGKILL);
    }
}

std::int64_t monotonic_ns()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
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

[[noreturn]] void usage()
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
        usage();
    }
    Options o;
    o.timed = std::strcmp(argv[1], "timed") == 0;
    if (!o.timed && std::strcmp(argv[1], "count") != 0) {
        usage();
    }
    o.counter = argv[2];
    o.log = argv[3];
    int i = 4;
    for (; i + 1 < argc && std::strcmp(argv[i], "--") != 0; i += 2) {
        const std::string name = argv[i];
        const char *value = argv[i + 1];
        if (name == "--warmup")
            o.warmup_s = std::atof(value);
        else if (name == "--seconds")
            o.seconds = std::atof(value);
        else if (name == "--timeout")
            o.timeout_s = std::atof(value);
        else if (name == "--server-pid")
            o.server_pid = std::atol(value);
        else if (name == "--stop-after")
            o.stop_after = std::strtoul(value, nullptr, 10);
        else if (name == "--callgrind-from")
            o.callgrind_from = std::strtoul(value, nullptr, 10);
        else
            usage();
    }
    if (i >= argc - 1 || std::strcmp(argv[i], "--") != 0 || (!o.timed && o.stop_after == 0)) {
        usage();
    }
    o.program = argv + i + 1;
    return o;
}

// A zeroed page in an anonymous memory file, mapped here and handed to the program.
FrameReport *create_report()
{
    report_fd = memfd_create("bench-frame-report", 0);
    if (report_fd < 0 || ftruncate(report_fd, sizeof(FrameReport)) != 0) {
        die("creating the frame report");
    }
    void *page =
        mmap(nullptr, sizeof(FrameReport), PROT_READ | PROT_WRITE, MAP_SHARED, report_fd, 0);
    if (page == MAP_FAILED) {
        die("mapping the frame report");
    }
    return static_cast<FrameReport *>(page);
}

void set_child_environment(const Options &o)
{
    // After what is preloaded already: a sanitizer's run-time must come first.
    std::string preload;
    if (const char *old = std::getenv("LD_PRELOAD"); old != nullptr && *old != '\0') {
        preload = std::string(old) + ':';
    }
    preload += o.counter;
    setenv("LD_PRELOAD", preload.c_str(), 1);
    setenv(frame_report_env, std::to_string(report_fd).c_str(), 1);
    if (o.stop_after != 0) {
        setenv(stop_after_env, std::to_string(o.stop_after).c_str(), 1);
    }
    if (o.callgrind_from != 0) {
        setenv(callgrind_from_env, std::to_string(o.callgrind_from).c_str(), 1);
    }
}

// In the child between fork and exec: the program starts as it would from a terminal, with
// default signal dispositions (SDL turns SIGINT/SIGTERM into quit requests only when they are not
// ignored), no core file from a crashing driver, and no life beyond the probe's.
[[noreturn]] void exec_program(const Options &o, pid_t probe)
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
    set_child_environment(o);
    execvp(o.program[0], o.program);
    std::fprintf(stderr, "cannot run %s: %s\n", o.program[0], std::strerror(errno));
    _exit(127);
}

// Starts the program; returns a pidfd, which becomes readable when the program ends.
int spawn(const Options &o)
{
    const pid_t probe = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        die("fork");
    }
    if (pid == 0) {
        exec_program(o, probe);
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

// User + system CPU time of a whole process (all its threads), in microseconds.
double process_cpu_us(long pid)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    FILE *f = std::fopen(path.c_str(), "r");
    char line[1024] = {};
    const bool read = f != nullptr && std::fgets(line, sizeof line, f) != nullptr;
    if (f != nullptr) {
        std::fclose(f);
    }
    const char *after_name = read ? std::strrchr(line, ')') : nullptr;
    unsigned long utime = 0;
    unsigned long stime = 0;
    // Fields 3..15 follow the name: state, then ten numbers, then utime and stime.
    if (after_name == nullptr ||
        std::sscanf(after_name + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime,
                    &stime) != 2) {
        return 0.0;
    }
    return static_cast<double>(utime + stime) * 1e6 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

int ignore_x_error(Display *, XErrorEvent *)
{
    return 0;
}

bool has_title(Display *display, Window window)
{
    char *name = nullptr;
    bool match = false;
    if (XFetchName(display, window, &name) != 0 && name != nullptr) {
        match = std::strcmp(name, window_title) == 0;
        XFree(name);
    }
    return match;
}

// The program's mapped top-level window, or None. (With opengles2 the library replaces its
// window once right after mapping it, so callers look again rather than keep the first one.)
Window find_window(Display *display)
{
    Window root_return = 0;
    Window parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    Window found = None;
    if (XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count) ==
        0) {
        return None;
    }
    for (unsigned int i = count; i-- > 0 && found == None;) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) != 0 &&
            attributes.map_state == IsViewable && has_title(display, children[i])) {
            found = children[i];
        }
    }
    XFree(children);
    return found;
}

// True when the centre of the window shows the rectangle's colour.
bool shows_rectangle(Display *display, Window window)
{
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) == 0) {
        return false;
    }
    XImage *image = XGetImage(display, window, attributes.width / 2, attributes.height / 2, 1, 1,
                              AllPlanes, ZPixmap);
    if (image == nullptr) {
        return false;
    }
    const unsigned long pixel = XGetPixel(image, 0, 0) & 0xffffff;
    XDestroyImage(image);
    return pixel == magenta;
}

// Polls the X server about once a millisecond until the rectangle is on screen; returns when.
std::int64_t wait_for_first_visible(Display *display, int pidfd, double timeout_s)
{
    const std::int64_t deadline = monotonic_ns() + static_cast<std::int64_t>(timeout_s * 1e9);
    while (monotonic_ns() < deadline) {
        const Window window = find_window(display);
        if (window != None && shows_rectangle(display, window)) {
            return monotonic_ns();
        }
        if (wait_for_exit(pidfd, 1.0)) {
            rusage usage{};
            fail(describe_status(reap(usage)) + " before showing a frame");
        }
    }
    fail("no frame on screen within " + seconds_text(timeout_s));
}

// Gives the window the keyboard focus and presses and releases Escape; returns when it was sent.
std::int64_t press_escape(Display *display)
{
    const Window window = find_window(display);
    if (window == None) {
        fail("the window disappeared before Escape was pressed");
    }
    XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
    const KeyCode escape = XKeysymToKeycode(display, XK_Escape);
    const std::int64_t sent = monotonic_ns();
    XTestFakeKeyEvent(display, escape, True, CurrentTime);
    XTestFakeKeyEvent(display, escape, False, CurrentTime);
    XFlush(display);
    return sent;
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

void run_timed(const Options &o, const FrameReport &report)
{
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "bench-probe: cannot open the X display \"%s\"\n",
                     XDisplayName(nullptr));
        std::exit(1);
    }
    XSetErrorHandler(ignore_x_error);

    const std::int64_t started = monotonic_ns();
    const int pidfd = spawn(o);
    const std::int64_t visible = wait_for_first_visible(display, pidfd, o.timeout_s);
    if (wait_for_exit(pidfd, o.warmup_s * 1e3)) {
        rusage usage{};
        fail(describe_status(reap(usage)) + " during the warm-up");
    }
    const Sample first = sample(report, o);
    if (wait_for_exit(pidfd, o.seconds * 1e3)) {
        rusage usage{};
        fail(describe_status(reap(usage)) + " while frames were counted");
    }
    const Sample last = sample(report, o);

    const std::int64_t escape = press_escape(display);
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
        fail("no frames presented while frames were counted");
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
    XCloseDisplay(display);
}

void run_counted(const Options &o, const FrameReport &report)
{
    const int pidfd = spawn(o);
    if (!wait_for_exit(pidfd, o.timeout_s * 1e3)) {
        fail("still running after " + seconds_text(o.timeout_s) + " (" +
             std::to_string(report.presents.load()) + " presents)");
    }
    rusage usage{};
    const int status = reap(usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fail(describe_status(status) + " after " + std::to_string(report.presents.load()) +
             " presents");
    }
    std::printf("ok presents=%llu renderer=%s\n",
                static_cast<unsigned long long>(report.presents.load()), report.renderer);
    close(pidfd);
}

}  // namespace

int main(int argc, char **argv)
{
    const Options options = parse_options(argc, argv);
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) {
        signal(s, on_signal);
    }
    const FrameReport *report = create_report();
    if (options.timed) {
        run_timed(options, *report);
    } else {
        run_counted(options, *report);
    }
    kill_program();
    return 0;
}
