// The long and hostile runs of the real program on an X server that the caller started: a soak,
// an input flood (with the rate the program keeps up with, and bursts it must catch up with),
// and faults (the server killed, a window manager hiding the window, the process stopped and
// continued). Frames are counted by the bench's frame counter (bench/), preloaded into the
// program. Each run prints its figures as "name: value" lines, and ends with status 0 when the
// program behaved and 1 when it did not.
//   robustness soak PROGRAM COUNTER [FRAMES [SECONDS]]
//   robustness flood PROGRAM COUNTER [EVENTS [RATE]]      (RATE events a second; 0: unpaced)
//   robustness throughput PROGRAM COUNTER SECONDS RATE...
//   robustness burst PROGRAM COUNTER THROUGHPUT EVENTS... (0: no bound; need not draw)
//   robustness server-killed PROGRAM COUNTER SERVER_PID
//   robustness window-manager PROGRAM COUNTER     (a window manager must run on the display)
//   robustness stop-continue PROGRAM COUNTER
// XVFB_DISPLAY_FILE names the file that holds the X server's number, as for the X11 suite.
#include "bounds.h"
#include "frame.h"
#include "frame_report.h"
#include "process.h"
#include "server_logs.h"
#include "x11.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// The suites' bounds (bounds.h), in the whole seconds that the figures name; they only catch a
// hang. A frame shown again after a fault gets the start-up bound, as in the suites.
const auto startup_timeout = std::chrono::duration_cast<std::chrono::seconds>(startup_bound());
const auto frame_timeout = startup_timeout;
const auto exit_timeout = std::chrono::duration_cast<std::chrono::seconds>(exit_bound());
const auto drain_timeout = std::chrono::duration_cast<std::chrono::seconds>(drain_bound());

bool behaved = true;

void figure(const std::string &name, const std::string &value)
{
    std::printf("%s: %s\n", name.c_str(), value.c_str());
    std::fflush(stdout);
}

void check(bool ok, const std::string &what)
{
    figure(ok ? "ok" : "FAILED", what);
    behaved = behaved && ok;
}

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string fixed(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Resident memory of a process, in KiB, as the kernel reports it; 0 once it is gone.
long rss_kib(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return 0;
}

// The program, started with the frame counter preloaded, and its one window once it shows the
// exact frame.
struct Run {
    SharedFrameReport report;
    std::unique_ptr<Child> program;
    XWindow window = 0;
};

// What start waits for: the exact frame, or (for the fixtures that draw nothing) a shown window.
enum class Ready { frame, window };

bool start(Run &run, XDisplay &x, const std::string &program, const std::string &counter,
           Ready ready = Ready::frame)
{
    EnvChanges environment = {{"DISPLAY", xvfb_display()},
                              {"SDL_VIDEO_DRIVER", "x11"},
                              {"SDL_RENDER_DRIVER", std::nullopt},
                              {"WAYLAND_DISPLAY", std::nullopt}};
    for (const auto &[name, value] : counter_environment(counter, run.report)) {
        environment[name] = value;
    }
    run.program = std::make_unique<Child>(std::vector<std::string>{program}, environment);
    const auto deadline = Clock::now() + startup_timeout;
    while (Clock::now() < deadline && run.program->running()) {
        const auto shown = x.shown_program_windows(run.program->pid());
        if (shown.size() == 1 && ready == Ready::window) {
            run.window = shown[0];
            return true;
        }
        if (shown.size() == 1) {
            if (auto image = x.capture(shown[0]); image && frame_difference(*image).empty()) {
                run.window = shown[0];
                figure("first exact frame",
                       "after " + std::to_string(run.report.presents()) + " frames");
                return true;
            }
        }
        std::this_thread::sleep_for(poll_interval);
    }
    check(false, "the program showed its exact frame within " +
                     std::to_string(startup_timeout.count()) + " s\n" +
                     kept_output("program", run.program->output()));
    return false;
}

// Still drawing: one more present comes, within the frame bound. A backlog of input that the
// program drains first, or a busy machine, may hold it back for a while.
bool still_drawing(const Run &run)
{
    const std::uint64_t before = run.report.presents();
    const auto deadline = Clock::now() + frame_timeout;
    while (run.report.presents() == before) {
        if (Clock::now() >= deadline || !run.program->running()) {
            return false;
        }
        std::this_thread::sleep_for(poll_interval);
    }
    return true;
}

// Presses Escape and reports how long the program took to end after the server had the key;
// bound is how long it may take: longer than exit_timeout where a backlog of input waits before
// the key.
void escape_and_expect_exit(Run &run, XDisplay &x, std::chrono::seconds bound = exit_timeout)
{
    x.focus(run.window);
    x.key_down("Escape");
    const auto pressed = Clock::now();
    x.key_up("Escape");
    const auto exit = run.program->wait_for_exit(bound);
    if (!exit) {
        check(false, "the program ended within " + std::to_string(bound.count()) + " s of Escape");
        return;
    }
    figure("exit after Escape",
           fixed(seconds_since(pressed) * 1000.0, 1) + " ms, " + describe(*exit));
    check(describe(*exit) == describe(Exit{true, EXIT_SUCCESS}), "exit status 0 after Escape");
}

int soak(const std::string &program, const std::string &counter, std::uint64_t frames,
         double seconds)
{
    constexpr double warm_up_share = 0.1;
    Run run;
    XDisplay x(xvfb_display());
    if (!start(run, x, program, counter)) {
        return 1;
    }
    const auto started = Clock::now();
    std::uint64_t warm_frames = 0;
    long warm_rss = 0;
    long peak_rss = 0;
    std::uint64_t presents = 0;
    while ((presents = run.report.presents()) < frames && seconds_since(started) < seconds &&
           run.program->running()) {
        const long rss = rss_kib(run.program->pid());
        peak_rss = std::max(peak_rss, rss);
        if (warm_rss == 0 && seconds_since(started) >= seconds * warm_up_share) {
            warm_frames = presents;
            warm_rss = rss;
        }
        std::this_thread::sleep_for(250ms);
    }
    const long end_rss = rss_kib(run.program->pid());
    const double elapsed = seconds_since(started);
    figure("frames", std::to_string(presents) + " in " + fixed(elapsed, 1) + " s (" +
                         fixed(static_cast<double>(presents) / elapsed, 0) + " per second)");
    figure("resident memory", "after warm-up " + std::to_string(warm_rss) + " KiB, at the end " +
                                  std::to_string(end_rss) + " KiB, peak " +
                                  std::to_string(peak_rss) + " KiB");
    const double measured = static_cast<double>(presents - warm_frames);
    if (warm_rss != 0 && measured > 0) {
        figure("growth per 10,000 frames",
               fixed(static_cast<double>(end_rss - warm_rss) * 10000.0 / measured, 2) + " KiB");
    }
    check(run.program->running(), "still running at the end");
    const std::string difference = wait_for_exact_frame(x, run.window, frame_timeout);
    check(difference.empty(),
          "the frame is exact at the end" + (difference.empty() ? "" : ": " + difference));
    escape_and_expect_exit(run, x);
    return behaved ? 0 : 1;
}

// The input of the flood, one event per call, with no Escape among it.
std::vector<std::function<void(XDisplay &, XWindow)>> flood_events()
{
    const std::vector<std::string> keys = {"a",     "z",      "q",   "1",         "0",
                                           "space", "Return", "Tab", "BackSpace", "F1",
                                           "F12",   "Left",   "Up",  "Home"};
    std::vector<std::function<void(XDisplay &, XWindow)>> events;
    for (const auto &key : keys) {
        events.emplace_back([key](XDisplay &x, XWindow) { x.tap_key(key); });
    }
    events.emplace_back([](XDisplay &x, XWindow) {
        x.key_down("Shift_L");
        x.tap_key("a");
        x.key_up("Shift_L");
    });
    for (int step = 0; step < 8; ++step) {
        events.emplace_back(
            [step](XDisplay &x, XWindow w) { x.move_pointer_to(w, 80 * step, 60 * step); });
    }
    for (MouseButton button : {MouseButton::left, MouseButton::middle, MouseButton::right,
                               MouseButton::wheel_up, MouseButton::wheel_down}) {
        events.emplace_back([button](XDisplay &x, XWindow) { x.click(button); });
    }
    events.emplace_back([](XDisplay &x, XWindow w) {
        x.focus_nothing();
        x.focus(w);
    });
    events.emplace_back([](XDisplay &x, XWindow w) { x.move(w, 40, 30); });
    events.emplace_back([](XDisplay &x, XWindow w) { x.move(w, 0, 0); });
    return events;
}

// Sends count flood events to the window, rate a second (as fast as the server takes them when
// rate is 0), while the program runs; returns the seconds it took.
double send_flood(Run &run, XDisplay &x, int count, double rate)
{
    const auto events = flood_events();
    const auto started = Clock::now();
    for (int i = 1; i <= count && run.program->running(); ++i) {
        if (rate > 0) {
            std::this_thread::sleep_until(started +
                                          std::chrono::duration_cast<Clock::duration>(
                                              std::chrono::duration<double>((i - 1) / rate)));
        }
        events[static_cast<size_t>(i) % events.size()](x, run.window);
    }
    return seconds_since(started);
}

std::string flood_figure(int count, double elapsed, std::uint64_t presents)
{
    return std::to_string(count) + " in " + fixed(elapsed, 1) + " s (" + fixed(count / elapsed, 0) +
           " per second), " + std::to_string(presents) + " frames meanwhile (" +
           fixed(static_cast<double>(presents) / elapsed, 0) + " per second)";
}

// The flood at a rate (0: unpaced), with captures along the way, then Escape.
int flood(const std::string &program, const std::string &counter, int count, double rate)
{
    constexpr int check_every = 5000;
    Run run;
    XDisplay x(xvfb_display());
    if (!start(run, x, program, counter)) {
        return 1;
    }
    x.focus(run.window);
    const std::uint64_t presents_before = run.report.presents();
    double elapsed = 0;
    int inexact = 0;
    for (int sent = 0; sent < count && run.program->running(); sent += check_every) {
        elapsed += send_flood(run, x, std::min(check_every, count - sent), rate);
        if (auto image = x.capture(run.window); !image || !frame_difference(*image).empty()) {
            ++inexact;
        }
    }
    figure("events", flood_figure(count, elapsed, run.report.presents() - presents_before));
    check(run.program->running(), "still running after the flood");
    check(inexact == 0,
          "every capture during the flood exact (" + std::to_string(inexact) + " were not)");
    x.move(run.window, 0, 0);
    const std::string difference = wait_for_exact_frame(x, run.window, frame_timeout);
    check(difference.empty(),
          "the frame exact after the flood" + (difference.empty() ? "" : ": " + difference));
    // Unpaced, the flood outruns the program and Escape queues behind the backlog, which takes
    // as long to drain as a busy machine makes it: its time is the exit figure, and only a hang
    // fails. Paced, the flood leaves no backlog.
    escape_and_expect_exit(run, x, rate > 0 ? exit_timeout : drain_timeout);
    return behaved ? 0 : 1;
}

// The events per second the program drains while it draws: a flood of the given seconds at each
// rate (rising), each on a fresh program, then Escape. The program kept up when Escape ended it
// with status 0 within kept_up, as it does with no backlog. The figure is the highest rate sent
// up to which it kept up with every one: near its limit a stall of a moment can leave a backlog
// that then only grows, so a higher rate may pass where a lower one did not.
int throughput(const std::string &program, const std::string &counter, double seconds,
               const std::vector<double> &rates)
{
    constexpr std::chrono::milliseconds kept_up{100};
    double sustained = 0;
    double highest = 0;
    bool all_kept_up = true;
    for (double rate : rates) {
        Run run;
        XDisplay x(xvfb_display());
        if (!start(run, x, program, counter)) {
            return 1;
        }
        x.focus(run.window);
        const int count = static_cast<int>(rate * seconds);
        const std::uint64_t presents_before = run.report.presents();
        const double elapsed = send_flood(run, x, count, rate);
        const std::uint64_t presents = run.report.presents() - presents_before;
        x.key_down("Escape");
        const auto pressed = Clock::now();
        x.key_up("Escape");
        const auto exit = run.program->wait_for_exit(exit_timeout);
        const auto waited = Clock::now() - pressed;
        const bool ok =
            exit && waited < kept_up && describe(*exit) == describe(Exit{true, EXIT_SUCCESS});
        figure("at " + fixed(rate, 0) + " per second",
               flood_figure(count, elapsed, presents) + ", Escape to exit " +
                   (exit ? fixed(std::chrono::duration<double>(waited).count() * 1000, 0) + " ms"
                         : "over " + std::to_string(exit_timeout.count()) + " s") +
                   (ok ? "" : " (behind)"));
        // The rate the harness reached, which on a small machine can fall short of the one asked.
        const double sent = count / elapsed;
        all_kept_up = all_kept_up && ok;
        if (ok && all_kept_up) {
            sustained = std::max(sustained, sent);
        }
        if (ok) {
            highest = std::max(highest, sent);
        }
    }
    figure("sustained throughput",
           sustained > 0
               ? "at least " + fixed(sustained, 0) +
                     " events per second drained while drawing (Escape within " +
                     std::to_string(kept_up.count()) + " ms after every rate up to it" +
                     (highest > sustained ? "; also kept up with " + fixed(highest, 0) + ")" : ")")
               : "below every rate tried");
    return sustained > 0 ? 0 : 1;
}

// How long the program takes to catch up with a burst of events that queued while it was stopped:
// for each count, a fresh program is stopped, the events and an Escape are queued, and the time
// from SIGCONT to its exit is the time it took to drain them. With a throughput (events a second)
// the drain must end within count / throughput plus the exit bound; the fixtures that draw
// nothing are measured with 0 (no bound).
int burst(const std::string &program, const std::string &counter, double rate,
          const std::vector<int> &counts)
{
    double previous_seconds = 0;
    int previous_count = 0;
    for (int count : counts) {
        Run run;
        XDisplay x(xvfb_display());
        if (!start(run, x, program, counter, Ready::window)) {
            return 1;
        }
        x.focus(run.window);
        std::this_thread::sleep_for(300ms);
        run.program->signal(SIGSTOP);
        send_flood(run, x, count, 0);
        x.key_down("Escape");
        x.key_up("Escape");
        const std::uint64_t presents_before = run.report.presents();
        run.program->signal(SIGCONT);
        const auto continued = Clock::now();
        const auto bound =
            exit_timeout + std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::duration<double>(rate > 0 ? count / rate : 0));
        const auto exit = run.program->wait_for_exit(rate > 0 ? bound : drain_timeout);
        const double seconds = seconds_since(continued);
        std::string growth;
        if (previous_count > 0) {
            growth = ", " + fixed(seconds / previous_seconds, 1) + " times the time of " +
                     std::to_string(previous_count);
        }
        figure("burst of " + std::to_string(count),
               exit ? "drained in " + fixed(seconds * 1000, 0) + " ms (" +
                          fixed(count / seconds, 0) + " per second), " +
                          std::to_string(run.report.presents() - presents_before) +
                          " frames meanwhile" + growth
                    : "not drained");
        const bool ended = exit && describe(*exit) == describe(Exit{true, EXIT_SUCCESS});
        if (rate > 0) {
            check(ended, "burst of " + std::to_string(count) + ": exit status 0 within " +
                             fixed(static_cast<double>(bound.count()) / 1000, 1) + " s (" +
                             std::to_string(count) + " / " + fixed(rate, 0) + " per second + " +
                             std::to_string(exit_timeout.count()) + " s)");
        } else if (!ended) {
            check(false, "burst of " + std::to_string(count) + ": exit status 0 within " +
                             std::to_string(drain_timeout.count()) + " s");
        }
        for (const auto &line : lines_of(run.program->output())) {
            figure("program output", line);
        }
        previous_seconds = seconds;
        previous_count = count;
    }
    return behaved ? 0 : 1;
}

int server_killed(const std::string &program, const std::string &counter, pid_t server)
{
    Run run;
    {
        // The connection must be closed before the server goes: libX11 would end this process
        // too.
        XDisplay x(xvfb_display());
        if (!start(run, x, program, counter)) {
            return 1;
        }
    }
    kill(server, SIGKILL);
    const auto killed = Clock::now();
    const auto exit = run.program->wait_for_exit(exit_timeout);
    if (!exit) {
        check(false, "the program ended within " + std::to_string(exit_timeout.count()) +
                         " s of the server's end");
        return 1;
    }
    figure("after the X server was killed",
           describe(*exit) + " after " + fixed(seconds_since(killed) * 1000.0, 0) + " ms");
    for (const auto &line : lines_of(run.program->output())) {
        figure("program output", line);
    }
    return 0;
}

// Hides the window in one way, shows it again, and checks that the program drew on throughout.
void hide_and_show(Run &run, XDisplay &x, const std::string &how, const std::function<void()> &hide,
                   const std::function<void()> &show)
{
    const std::uint64_t before = run.report.presents();
    hide();
    std::this_thread::sleep_for(1s);
    const std::uint64_t hidden_frames = run.report.presents() - before;
    const auto capture = x.capture(run.window);
    check(!capture || !frame_difference(*capture).empty(), how + ": the frame is out of sight");
    check(run.program->running(), how + ": still running while hidden");
    show();
    const auto shown = x.shown_program_windows(run.program->pid());
    if (shown.size() == 1) {
        run.window = shown[0];
    }
    const std::string difference = wait_for_exact_frame(x, run.window, frame_timeout);
    figure(how, std::to_string(hidden_frames) + " frames in the hidden second, frame " +
                    (difference.empty() ? "exact" : "wrong: " + difference) + " once shown");
    check(difference.empty() && still_drawing(run), how + ": exact frame and drawing once shown");
}

int window_manager(const std::string &program, const std::string &counter)
{
    Run run;
    XDisplay x(xvfb_display());
    if (!start(run, x, program, counter)) {
        return 1;
    }
    hide_and_show(  // the stage, how to hide the window, how to show it again
        run, x, "unmapped", [&] { x.unmap(run.window); }, [&] { x.map(run.window); });
    XWindow cover = 0;
    hide_and_show(
        run, x, "covered", [&] { cover = x.create_managed_cover(run.window); },
        [&] { x.destroy(cover); });
    hide_and_show(
        run, x, "iconified", [&] { x.iconify(run.window); }, [&] { x.activate(run.window); });
    escape_and_expect_exit(run, x);
    for (const auto &line : lines_of(run.program->output())) {
        figure("program output", line);
    }
    return behaved ? 0 : 1;
}

int stop_continue(const std::string &program, const std::string &counter)
{
    Run run;
    XDisplay x(xvfb_display());
    if (!start(run, x, program, counter)) {
        return 1;
    }
    run.program->signal(SIGSTOP);
    std::this_thread::sleep_for(200ms);
    const std::uint64_t stopped_at = run.report.presents();
    // Input while stopped waits in the server and the socket for the program.
    x.focus(run.window);
    for (int i = 0; i < 1000; ++i) {
        x.tap_key("a");
    }
    std::this_thread::sleep_for(2s);
    const std::uint64_t while_stopped = run.report.presents() - stopped_at;
    run.program->signal(SIGCONT);
    const auto continued = Clock::now();
    check(still_drawing(run), "drawing again after SIGCONT");
    const double drawing_again_ms = seconds_since(continued) * 1000.0;
    const std::string difference = wait_for_exact_frame(x, run.window, frame_timeout);
    figure("stopped 2 s, then continued",
           std::to_string(while_stopped) + " frames while stopped, drawing again " +
               fixed(drawing_again_ms, 0) + " ms after SIGCONT, frame " +
               (difference.empty() ? "exact" : difference) + " after");
    check(while_stopped == 0 && difference.empty(), "no frames while stopped, exact frame after");
    escape_and_expect_exit(run, x);
    return behaved ? 0 : 1;
}

int usage()
{
    std::fprintf(stderr,
                 "usage: robustness soak|flood|throughput|burst|server-killed|window-manager|"
                 "stop-continue PROGRAM COUNTER [ARGS]\n");
    return 2;
}

}  // namespace

int main(int argc, char *argv[])
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() < 3) {
        return usage();
    }
    const std::string &mode = args[0];
    const std::string &program = args[1];
    const std::string &counter = args[2];
    auto number = [&](size_t i, double fallback) {
        return args.size() > i ? std::stod(args[i]) : fallback;
    };
    try {
        if (mode == "soak") {
            return soak(program, counter, static_cast<std::uint64_t>(number(3, 100000)),
                        number(4, 60));
        }
        if (mode == "flood") {
            return flood(program, counter, static_cast<int>(number(3, 40000)), number(4, 0));
        }
        if (mode == "throughput" && args.size() > 4) {
            std::vector<double> rates;
            for (size_t i = 4; i < args.size(); ++i) {
                rates.push_back(number(i, 0));
            }
            return throughput(program, counter, number(3, 0), rates);
        }
        if (mode == "burst" && args.size() > 4) {
            std::vector<int> counts;
            for (size_t i = 4; i < args.size(); ++i) {
                counts.push_back(static_cast<int>(number(i, 0)));
            }
            return burst(program, counter, number(3, 0), counts);
        }
        if (mode == "server-killed" && args.size() > 3) {
            return server_killed(program, counter, static_cast<pid_t>(number(3, 0)));
        }
        if (mode == "window-manager") {
            return window_manager(program, counter);
        }
        if (mode == "stop-continue") {
            return stop_continue(program, counter);
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "robustness %s: %s\n", mode.c_str(), error.what());
        return 1;
    }
    return usage();
}
