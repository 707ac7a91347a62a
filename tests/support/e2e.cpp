/*
 * Holds the table of ways to end the program, each a set of closures over the suite's Controls,
 * and the two waits that the cases build on. Both waits report in the same way: an empty string
 * for success, otherwise a description that a test can print.
 */
#include "e2e.h"

#include "bounds.h"
#include "outcome.h"

#include <csignal>
#include <thread>

using namespace std::chrono_literals;

void tap(const Controls &controls, Key key)
{
    controls.key_down(key);
    controls.key_up(key);
}

void PrintTo(const QuitAction &action, std::ostream *out)
{
    *out << action.name;
}

namespace {

QuitAction escape_with(const std::string &name, Key modifier)
{
    // The modifier is captured by value because the closure is kept in a table that outlives this
    // call.
    return {name,
            [modifier](const Controls &c) {
                c.key_down(modifier);
                tap(c, Key::escape);
                c.key_up(modifier);
            },
            {}};
}

}  // namespace

const std::vector<QuitAction> &quit_actions()
{
    static const std::vector<QuitAction> actions = {
        {"Escape", [](const Controls &c) { tap(c, Key::escape); }, {}},
        escape_with("ShiftEscape", Key::left_shift),
        escape_with("ControlEscape", Key::left_control),
        {"EscapeHeldDown",
         [](const Controls &c) {
             c.key_down(Key::escape);
             std::this_thread::sleep_for(1s);
             c.key_up(Key::escape);
         },
         {}},
        {"EscapeStillHeld", [](const Controls &c) { c.key_down(Key::escape); },
         [](const Controls &c) { c.key_up(Key::escape); }},
        {"CloseRequest", [](const Controls &c) { c.request_close(); }, {}},
        {"SIGTERM", [](const Controls &c) { c.signal(SIGTERM); }, {}},
        {"SIGINT", [](const Controls &c) { c.signal(SIGINT); }, {}}};
    return actions;
}

std::string wait_for_first_frame(const Capture &capture, Child &program)
{
    const std::string last =
        wait_for_exact_frame(capture, startup_bound(), [&] { return program.running(); });
    if (last.empty()) {
        return last;
    }
    // A wait of zero only asks whether the program has already ended, which tells an early exit
    // from a hang or a wrong frame.
    if (const auto exit = program.wait_for_exit(std::chrono::milliseconds(0))) {
        return "the program ended before its first frame: " + describe(*exit);
    }
    return "no exact frame: " + last;
}

std::string quit_mismatch(const QuitAction &action, const Controls &controls, Child &program)
{
    action.perform(controls);
    // The exit is judged before after_exit runs, so a key released there cannot be what ended the
    // program.
    const std::string mismatch = exit_mismatch(program, 0);
    if (action.after_exit) {
        action.after_exit(controls);
    }
    return mismatch;
}
