#include "e2e_cases.h"

#include "bounds.h"
#include "case_data.h"
#include "frame.h"
#include "frame_report.h"
#include "server_logs.h"

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <utility>

using namespace std::chrono_literals;

// The window system exists before SetUp runs, even for a case that is then skipped. It is declared
// before the program in the class, so the program is destroyed first, while its window system is
// still there.
ProgramTest::ProgramTest(std::unique_ptr<WindowSystem> window_system)
    : system(std::move(window_system))
{
}

void ProgramTest::SetUp()
{
    // A skip in SetUp keeps GoogleTest from running the case's body, so a case that is left out
    // never launches the program.
    if (const std::string reason = left_out_reason(); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
}

void ProgramTest::launch(const std::vector<std::string> &args, const EnvChanges &env)
{
    EnvChanges environment = system->environment();
    frames.reset();
    if (std::getenv("E2E_FRAMES_UNCOUNTED") == nullptr) {
        frames = std::make_unique<SharedFrameReport>();
        for (const auto &[name, value] : counter_environment(FRAME_COUNTER, *frames)) {
            environment[name] = value;
        }
    }
    for (const auto &[name, value] : env) {
        environment[name] = value;
    }
    program = std::make_unique<Child>(program_command(SDL3_WINDOW_PROGRAM, args), environment);
}

std::string ProgramTest::wait_for_first_frame()
{
    return ::wait_for_first_frame([this] { return system->seen(*program); }, *program,
                                  frame_count());
}

void ProgramTest::start(const std::vector<std::string> &args, const EnvChanges &env)
{
    launch(args, env);
    ASSERT_EQ(wait_for_first_frame(), "") << program_output();
    ASSERT_EQ(system->give_keyboard(*program), "") << program_output();
}

FrameCount ProgramTest::frame_count() const
{
    if (!frames) {
        return {};
    }
    const FrameReport &page = frames->page();
    return {[&page] { return page.presents.load(std::memory_order_acquire); },
            [&page] { return page.presents_at_last_event.load(std::memory_order_acquire); },
            [&page] { return page.ending_taken_after.load(std::memory_order_acquire); }};
}

void ProgramTest::expect_still_drawing()
{
    const std::string handled = keep_running_mismatch(*program, frame_count());
    ASSERT_TRUE(program->running())
        << handled << ": " << describe(*program->wait_for_exit(0ms)) << "\n"
        << program_output();
    EXPECT_EQ(handled, "");
    EXPECT_EQ(system->still_drawing(*program), "");
    EXPECT_TRUE(program->running());
}

void ProgramTest::press_escape()
{
    ASSERT_EQ(system->give_keyboard(*program), "");
    tap(system->controls(*program), key_named("escape"));
}

void ProgramTest::expect_exit(int status)
{
    const std::string mismatch = ending_mismatch(*program, frame_count());
    EXPECT_EQ(mismatch.empty() ? exit_mismatch(*program, status) : mismatch, "")
        << program_output();
}

std::string ProgramTest::program_output() const
{
    return kept_output("program-" + std::to_string(program->pid()), program->output());
}

void PrintTo(const Interaction &interaction, std::ostream *out)
{
    *out << interaction.name;
}

namespace {

TEST_F(ProgramTest, ShowsOneFixedSizeWindowTitledSDL3Window)
{
    ASSERT_NO_FATAL_FAILURE(start());
    std::this_thread::sleep_for(settle_time);

    const WindowFacts facts = system->facts(*program);
    EXPECT_EQ(facts.windows, 1) << facts.windows_described;
    EXPECT_EQ(facts.title, case_data().frame.title);
    EXPECT_EQ(facts.size, window_size());
    EXPECT_EQ(facts.min_size, window_size()) << "the window may be made smaller";
    EXPECT_EQ(facts.max_size, window_size()) << "the window may be made larger";
    EXPECT_FALSE(facts.fullscreen);
    EXPECT_FALSE(facts.maximised);
    const Seen seen = system->seen(*program);
    ASSERT_TRUE(std::holds_alternative<Image>(seen)) << std::get<std::string>(seen);
    EXPECT_EQ(frame_difference(std::get<Image>(seen)), "") << "something is drawn around it";

    press_escape();
    expect_exit(EXIT_SUCCESS);
}

// Waits for the program, continued with a backlog queued, to end: empty when it ends with status
// 0 having presented at most most_frames frames after before, else what happened. A loop that
// takes one event a pass presents a frame for each queued event first, so the fault shows in
// the count however fast the machine; the bound only catches a hang.
std::string backlog_mismatch(Child &program, const SharedFrameReport &report, std::uint64_t before,
                             std::uint64_t most_frames)
{
    const auto continued = std::chrono::steady_clock::now();
    const auto deadline = continued + exit_bound();
    while (program.running() && std::chrono::steady_clock::now() < deadline) {
        if (const std::uint64_t frames = report.presents() - before; frames > most_frames) {
            const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - continued);
            return "it presented " + std::to_string(frames) + " frames in the " +
                   std::to_string(waited.count()) +
                   " ms after it was continued, with its Escape still queued: it takes fewer "
                   "than all the queued events in a pass";
        }
        std::this_thread::sleep_for(poll_interval);
    }
    const std::string mismatch = exit_mismatch(program, EXIT_SUCCESS);
    const std::uint64_t frames = report.presents() - before;
    if (!mismatch.empty() || frames > most_frames) {
        return mismatch + " (" + std::to_string(frames) + " frames after it was continued)";
    }
    return "";
}

// Input that queued while the program could not run (stopped, as a machine that is busy
// elsewhere or a debugger stops it) is all taken in its next pass: continued with many pointer
// motions and then an Escape queued, it ends within a few frames (two or three, on X11 and on
// Wayland). The frames are counted by the bench's frame counter, preloaded into the program.
TEST_F(ProgramTest, TakesAllQueuedInputInAPass)
{
    constexpr int motions = 2000;
    constexpr std::uint64_t most_frames = motions / 10;
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(frames) << "no frame counter here: " << std::getenv("E2E_FRAMES_UNCOUNTED");
    const SharedFrameReport &report = *frames;
    ASSERT_GT(report.presents(), 0U) << "the frame counter counted none of the frames shown";
    const Controls controls = system->controls(*program);
    // Over the window first, while the program runs: a compositor may only then have a pointer
    // for the program to bind (see the Wayland layer).
    controls.move_pointer(1);
    controls.signal(SIGSTOP);
    controls.move_pointer(motions);
    tap(controls, key_named("escape"));
    const std::uint64_t before = report.presents();
    controls.signal(SIGCONT);
    EXPECT_EQ(backlog_mismatch(*program, report, before, most_frames), "") << program_output();
}

// A desktop shows the menu entry's name and icon on the window whose class (X11) or app id
// (Wayland) is the entry's name: the Linux packages' entry is sdl3-window.desktop
// (cmake/resources.cmake), and the library names the window after the executable, sdl3-window.
TEST_F(ProgramTest, NamesItsWindowAfterTheDesktopEntry)
{
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_EQ(system->facts(*program).app_id, "sdl3-window");
    press_escape();
    expect_exit(EXIT_SUCCESS);
}

// The program asks the library for video alone, so an audio driver that cannot work changes
// nothing.
TEST_F(ProgramTest, DrawsTheFrameWithAnUnusableAudioDriver)
{
    ASSERT_NO_FATAL_FAILURE(start({}, {{"SDL_AUDIO_DRIVER", "bogus"}}));
    press_escape();
    expect_exit(EXIT_SUCCESS);
}

// With no render driver asked for, the library creates the platform's own: the program's
// renderer that its log names is the one expected (direct3d11 on Windows), it draws the exact
// frame, and, where frames are counted, it is the renderer that presents them.
TEST_F(ProgramTest, GetsThePlatformsDefaultRenderer)
{
    ASSERT_NO_FATAL_FAILURE(start({}, {{"SDL_LOGGING", "render=info"}}));
    EXPECT_EQ(created_renderer(program->output()), default_render_driver()) << program_output();
    if (frames) {
        EXPECT_STREQ(frames->page().renderer, default_render_driver().c_str())
            << "the renderer that presents the frames";
    }
    press_escape();
    expect_exit(EXIT_SUCCESS);
}

// What paces the program's loop over many frames, as the frame counter saw it: presents that
// waited for the display's refresh, and the program's own sleeps and event waits.
std::string pacing_seen(const FrameReport &page)
{
    const std::uint64_t paced = page.paced_presents.load(std::memory_order_acquire);
    const std::uint64_t waits = page.program_waits.load(std::memory_order_acquire);
    std::string seen;
    if (paced != 0) {
        seen += std::to_string(paced) + " presents with the renderer's vsync on";
    }
    if (waits != 0) {
        seen += (seen.empty() ? "" : ", and ") + std::to_string(waits) +
                " calls of the library's delays or event waits";
    }
    return seen;
}

// The loop is unpaced: over many frames, no present waits for the display's refresh (the
// renderer that presents has its vsync off) and the program never sleeps or waits for an event
// between presents. The frame counter, preloaded, sees only the program's own calls of the
// library: the library's own waits (its event pumping, the GPU driver's threads) call its
// functions by their internal names, so they never reach it.
TEST_F(ProgramTest, DrawsUnpaced)
{
    constexpr std::uint64_t frames_watched = 300;
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(frames) << "no frame counter here: " << std::getenv("E2E_FRAMES_UNCOUNTED");
    const std::uint64_t before = frames->presents();
    const auto deadline = std::chrono::steady_clock::now() + startup_bound();
    while (program->running() && pacing_seen(frames->page()).empty() &&
           frames->presents() - before < frames_watched &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(poll_interval);
    }
    const std::string pacing = pacing_seen(frames->page());
    ASSERT_EQ(pacing, "") << "in the program's first " << frames->presents() << " frames";
    ASSERT_GE(frames->presents() - before, frames_watched) << "the program ended or hangs\n"
                                                           << program_output();
    press_escape();
    expect_exit(EXIT_SUCCESS);
}

// A driver that is not required may be skipped when the library refuses it or the process dies
// inside the platform's driver (see render_driver_excuse), never because the frame differs.
class RenderDriverTest : public ProgramTest, public ::testing::WithParamInterface<RenderDriver> {};

TEST_P(RenderDriverTest, DrawsTheExactFrameInEveryCapture)
{
    const RenderDriver &driver = GetParam();
    EnvChanges env;
    if (driver.name != "default") {
        env["SDL_RENDER_DRIVER"] = driver.name;
    }
    launch({}, env);
    if (const std::string missing = wait_for_first_frame(); !missing.empty()) {
        ASSERT_FALSE(program->running()) << missing << "\n" << program_output();
        const Verdict verdict =
            no_first_frame_verdict(driver, program->wait_for_exit(0ms), program->output());
        if (verdict.skip) {
            GTEST_SKIP() << verdict.reason;
        }
        FAIL() << verdict.reason;
    }

    std::this_thread::sleep_for(settle_time);
    const WindowFacts facts = system->facts(*program);
    EXPECT_EQ(facts.windows, 1) << "one window, the one that stays: " << facts.windows_described;
    constexpr int captures = 5;
    for (int i = 0; i < captures; ++i) {
        const Seen seen = system->seen(*program);
        ASSERT_TRUE(std::holds_alternative<Image>(seen)) << std::get<std::string>(seen);
        EXPECT_EQ(frame_difference(std::get<Image>(seen)), "") << "capture " << i;
        std::this_thread::sleep_for(100ms);
    }

    press_escape();
    expect_exit(EXIT_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Drivers, RenderDriverTest, ::testing::ValuesIn(render_drivers()), by_name);

class QuitTest : public ProgramTest, public ::testing::WithParamInterface<QuitAction> {};

TEST_P(QuitTest, EndsWithStatusZero)
{
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_EQ(quit_mismatch(GetParam(), system->controls(*program), *program, frame_count()), "")
        << program_output();
    EXPECT_EQ(system->missed_input(*program), "");
}

INSTANTIATE_TEST_SUITE_P(Requests, QuitTest, ::testing::ValuesIn(quit_actions()), by_name);

TEST_P(KeepRunningTest, KeepsDrawingTheFrameUntilEscape)
{
    ASSERT_NO_FATAL_FAILURE(start());
    GetParam().perform(*system, system->controls(*program));
    // Checked before Escape is sent: a program that had wrongly ended with status 0 on the input
    // would otherwise satisfy expect_exit.
    ASSERT_NO_FATAL_FAILURE(expect_still_drawing());
    press_escape();
    expect_exit(EXIT_SUCCESS);
    EXPECT_EQ(system->missed_input(*program), "");
}

// The data's rows that must leave the program running (its "keep_running" table).
std::vector<Interaction> keep_running_rows()
{
    std::vector<Interaction> all;
    for (const InteractionRow &row : case_data().keep_running) {
        std::vector<Step> steps;
        for (const std::string &name : row.steps) {
            steps.push_back(*desktop_step(name, case_data().keys));
        }
        all.push_back({row.name, [steps](WindowSystem &, const Controls &controls) {
                           for (const Step &step : steps) {
                               step.perform(controls);
                           }
                       }});
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Input, KeepRunningTest, ::testing::ValuesIn(keep_running_rows()), by_name);

// Start-up failures, forced through the library's own configuration.

TEST_P(StartupFailureTest, LogsOneMessageAndEndsWithStatusOne)
{
    const StartupFailure &failure = GetParam();
    launch({}, failure.env);
    expect_exit(EXIT_FAILURE);
    EXPECT_EQ(startup_message_mismatch(failure, program->output()), "") << program_output();
}

// The data's start-up failures (its "startup_failures" table).
std::vector<StartupFailure> startup_failure_rows()
{
    std::vector<StartupFailure> all;
    for (const StartupFailureRow &row : case_data().startup_failures) {
        all.push_back({row.name, row.settings, row.message, row.text});
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Library, StartupFailureTest, ::testing::ValuesIn(startup_failure_rows()),
                         by_name);

// Command lines the program must ignore.
struct CommandLine {
    std::string name;
    std::vector<std::string> args;
};

// Prints the number of arguments, not their text, because a row may hold 100000 characters or
// bytes that are not UTF-8. The first row prints as "ManyWords (2000 arguments)".
void PrintTo(const CommandLine &command_line, std::ostream *out)
{
    *out << command_line.name << " (" << command_line.args.size() << " arguments)";
}

class CommandLineTest : public ProgramTest, public ::testing::WithParamInterface<CommandLine> {};

TEST_P(CommandLineTest, ChangesNothing)
{
    ASSERT_NO_FATAL_FAILURE(start(GetParam().args));
    const WindowFacts facts = system->facts(*program);
    EXPECT_EQ(facts.size, window_size());
    EXPECT_EQ(facts.title, case_data().frame.title);
    press_escape();
    expect_exit(EXIT_SUCCESS);
}

std::vector<std::string> many_words()
{
    // The words run from word0 to word1999, 14890 characters in all, or 16889 with a space between
    // each two. That stays below the 32767 characters of a Windows command line, so this row needs
    // no exclusion under Wine.
    std::vector<std::string> words;
    for (int i = 0; i < 2000; ++i) {
        words.push_back("word" + std::to_string(i));
    }
    return words;
}

// Each of the NotUtf8 words breaks the encoding differently: bytes that never occur in UTF-8, a
// lead byte without its continuation, a continuation byte without a lead, and a sequence cut off
// by the end of the word.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineTest,
    ::testing::Values(CommandLine{"ManyWords", many_words()},
                      CommandLine{"EmptyWords", {"", "", ""}},
                      CommandLine{"VeryLongWord", {std::string(100000, 'w')}},
                      CommandLine{"NotUtf8", {"\xff\xfe", "\xc3\x28", "\x80tail", "caf\xe9"}},
                      CommandLine{
                          "OptionsAndDriverNames",
                          {"--help", "-h", "--version", "--", "-", "SDL_RENDER_DRIVER=bogus"}}),
    by_name);

}  // namespace
