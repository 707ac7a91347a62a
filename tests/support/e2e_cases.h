// The end-to-end cases, written once for every window system: the window, the frame with each
// render driver, what ends the program and what must not, start-up failures and command lines.
// Each suite compiles e2e_cases.cpp in (with the program's path as SDL3_WINDOW_PROGRAM) and
// defines case_window_system(); a suite may add rows of its own to a family (a second
// INSTANTIATE_TEST_SUITE_P with the family's name) and cases of its own to ProgramTest. The rows
// of the Requests/, Input/ and Library/ tables are those of the cases' data file (case_data.h),
// and so is what a run cannot do with a case: an exclusion row (exclusions.h).
#pragma once

#include "e2e.h"
#include "exclusions.h"
#include "frame_report.h"
#include "outcome.h"
#include "process.h"
#include "window_system.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// The window system that this suite's cases run on.
std::unique_ptr<WindowSystem> case_window_system();

class ProgramTest : public ::testing::Test {
protected:
    ProgramTest() : ProgramTest(case_window_system()) {}
    explicit ProgramTest(std::unique_ptr<WindowSystem> window_system);

    // A case this run leaves out (an exclusion row) is skipped, with the reason.
    void SetUp() override;

    // Starts the program on the window system, with env on top of the window system's.
    void launch(const std::vector<std::string> &args = {}, const EnvChanges &env = {});
    // Waits until the program shows the exact frame: empty when it does, else why not.
    std::string wait_for_first_frame();
    // Launches the program and waits for its exact frame and for its window to get the keyboard.
    void start(const std::vector<std::string> &args = {}, const EnvChanges &env = {});
    // The program is still running and still drawing, once it has handled what was done to it
    // (keep_running_mismatch).
    void expect_still_drawing();
    // Escape, to the program's window.
    void press_escape();
    // The program ends with status: where frames are counted, it fails at once when the program
    // goes on drawing after it took an Escape press or a quit request (ending_mismatch).
    void expect_exit(int status);
    // The program's output for a failure message: a long one shortened, and kept whole with the
    // servers' logs (kept_output, server_logs.h).
    std::string program_output() const;

    // What the frame counter preloaded into the program tells; empty where it runs without one.
    FrameCount frame_count() const;

    std::unique_ptr<WindowSystem> system;
    std::unique_ptr<Child> program;
    // The frame counter's page (bench/frame_report.h) of the program launched last: the counter
    // is preloaded into every program, except where E2E_FRAMES_UNCOUNTED gives the reason why it
    // cannot be (a program that is no Linux build of this machine's architecture); null there.
    std::unique_ptr<SharedFrameReport> frames;
};

// Something done to the running program's window that must leave it running: input, or (in a
// suite that can) what a window manager does.
struct Interaction {
    std::string name;
    std::function<void(WindowSystem &, const Controls &)> perform;
};

void PrintTo(const Interaction &interaction, std::ostream *out);

class KeepRunningTest : public ProgramTest, public ::testing::WithParamInterface<Interaction> {};

class StartupFailureTest : public ProgramTest,
                           public ::testing::WithParamInterface<StartupFailure> {};
