// The program's calls into the library, recorded by the link-time stand-in, for what the real
// library cannot show deterministically: the exact order of start-up, frames and teardown, a
// quit request already queued in the first pass, and start-up failures at each step.
#include "process.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace std::chrono_literals;

namespace {

using Trace = std::vector<std::string>;

// Takes head by value, so the sum grows a copy and the shared constants below stay unchanged
// however many scenarios build on them.
Trace operator+(Trace head, const Trace &tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

const Trace init = {"SDL_Init(0x20) -> true"};
const Trace window = {"SDL_CreateWindow(\"SDL3 window\", 640, 480, 0x2) -> window"};
const Trace renderer = {"SDL_CreateRenderer(window, null) -> renderer"};
// Must stay below the three traces it joins: namespace-scope objects in one source file are
// initialized in the order of their definitions.
const Trace started = init + window + renderer;
const Trace frame = {
    "SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255)",
    "SDL_RenderClear(renderer)",
    "SDL_SetRenderDrawColor(renderer, 255, 0, 255, 255)",
    "SDL_RenderFillRect(renderer, {240, 180, 160, 120})",
    "SDL_RenderPresent(renderer)",
};
// Only for runs where every start-up step succeeded; the failure scenarios spell out their own
// teardown, with null for each handle that was never created.
const Trace teardown = {"SDL_DestroyRenderer(renderer)", "SDL_DestroyWindow(window)", "SDL_Quit()"};

// One pass of the main loop: the polls that drain the given events, then the frame.
Trace pass(const std::vector<std::string> &events)
{
    Trace calls;
    for (const auto &event : events) {
        calls.push_back("SDL_PollEvent() -> " + event);
    }
    // The false poll ends the pass even after a quit, because the program empties the queue before
    // it draws. So pass({"quit"}) is two polls and five drawing calls, seven lines in all.
    calls.push_back("SDL_PollEvent() -> false");
    return calls + frame;
}

Trace failed(const std::string &message)
{
    return {"SDL_GetError() -> \"stand-in error\"",
            "SDL_Log(\"" + message + ": stand-in error\\n\")"};
}

struct Scenario {
    std::string name;
    std::string fail;    // the start-up step that fails, if any
    // Each pass listed here needs its own pass() in expected: "|quit" is an empty pass and then
    // one with a quit, so pass({}) + pass({"quit"}).
    std::string events;  // the passes' events, as the stand-in reads them
    Trace expected;
    int status;
};

class LifecycleTest : public ::testing::TestWithParam<Scenario> {};

TEST_P(LifecycleTest, CallsTheLibraryInOrder)
{
    const Scenario &scenario = GetParam();
    // The extra arguments, among them an empty one and a byte that is not valid UTF-8, must leave
    // the calls unchanged: no expected trace mentions them.
    Child program({SDL3_WINDOW_STANDIN, "ignored", "", "\xff"},
                  {{"STANDIN_FAIL", scenario.fail}, {"STANDIN_EVENTS", scenario.events}});
    const auto exit = program.wait_for_exit(10s);
    // Has to stop the test here, since exit is dereferenced below.
    ASSERT_TRUE(exit.has_value()) << "the program did not end";
    // Compares the whole output, so an extra, missing or reordered call fails the scenario.
    EXPECT_EQ(lines_of(program.output()), scenario.expected);
    EXPECT_EQ(describe(*exit), describe(Exit{true, scenario.status}));
}

// The scenario names become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Scenarios, LifecycleTest,
    ::testing::Values(
        Scenario{"InitFails", "init", "",
                 Trace{"SDL_Init(0x20) -> false"} + failed("SDL init error") +
                     Trace{"SDL_DestroyRenderer(null)", "SDL_DestroyWindow(null)", "SDL_Quit()"},
                 EXIT_FAILURE},
        Scenario{"WindowFails", "window", "",
                 init + Trace{"SDL_CreateWindow(\"SDL3 window\", 640, 480, 0x2) -> null"} +
                     failed("Window creation error") +
                     Trace{"SDL_DestroyRenderer(null)", "SDL_DestroyWindow(null)", "SDL_Quit()"},
                 EXIT_FAILURE},
        Scenario{"RendererFails", "renderer", "",
                 init + window + Trace{"SDL_CreateRenderer(window, null) -> null"} +
                     failed("Renderer creation error") +
                     Trace{"SDL_DestroyRenderer(null)", "SDL_DestroyWindow(window)", "SDL_Quit()"},
                 EXIT_FAILURE},
        Scenario{"QuitInTheFirstPassStillDrawsItsFrame", "", "quit",
                 started + pass({"quit"}) + teardown, EXIT_SUCCESS},
        Scenario{"EscapeEndsTheLoopAfterItsFrame", "", "keydown:escape",
                 started + pass({"keydown:escape"}) + teardown, EXIT_SUCCESS},
        Scenario{"EscapeWithShiftOrRepeatedEndsTheLoop", "", "keydown:escape:shift:repeat",
                 started + pass({"keydown:escape:shift:repeat"}) + teardown, EXIT_SUCCESS},
        Scenario{"EventsAfterAQuitAreDrainedInTheSamePass", "", "motion,quit,keydown:a,close",
                 started + pass({"motion", "quit", "keydown:a", "close"}) + teardown, EXIT_SUCCESS},
        Scenario{"AnEmptyQueueStillDrawsAFrame", "", "|quit",
                 started + pass({}) + pass({"quit"}) + teardown, EXIT_SUCCESS},
        Scenario{"OtherEventsDoNotEndTheLoop", "",
                 "keyup:escape|keydown:a|keydown:a:shift:repeat|motion|close|quit",
                 started + pass({"keyup:escape"}) + pass({"keydown:a"}) +
                     pass({"keydown:a:shift:repeat"}) + pass({"motion"}) + pass({"close"}) +
                     pass({"quit"}) + teardown,
                 EXIT_SUCCESS}),
    [](const auto &instance) { return instance.param.name; });

}  // namespace
