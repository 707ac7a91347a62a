/*
 * Turns the step names of the cases' data into actions on a suite's controls, and judges from the
 * process and its frame counts whether the program ended or kept running as it had to. A name
 * resolves to a step, a quit row's steps are joined into one action, and that action is performed,
 * waited on and only then undone. The waits poll the program and answer with a string that is
 * empty on success. Without a frame counter they fall back on the process and on time alone.
 */
#include "e2e.h"

#include "bounds.h"
#include "case_data.h"
#include "outcome.h"

#include <algorithm>
#include <csignal>
#include <map>
#include <stdexcept>
#include <thread>

using namespace std::chrono_literals;

void tap(const Controls &controls, const Key &key)
{
    controls.key_down(key);
    controls.key_up(key);
}

void PrintTo(const QuitAction &action, std::ostream *out)
{
    *out << action.name;
}

namespace {

std::optional<Key> key_in(const std::vector<Key> &keys, const std::string &name)
{
    const auto found = std::ranges::find(keys, name, &Key::name);
    return found != keys.end() ? std::optional(*found) : std::nullopt;
}

// A key tapped, or a chord: the first key held while the second is tapped.
std::optional<Step> key_step(const std::string &name, const std::vector<Key> &keys)
{
    const std::size_t plus = name.find('+');
    if (plus == std::string::npos) {
        const auto key = key_in(keys, name);
        if (!key) {
            return std::nullopt;
        }
        // The lambda holds its own copy of the key, so the step stays usable after the list it was
        // found in is gone.
        return Step{[key = *key](const Controls &c) { tap(c, key); }, {}};
    }
    // Split at the first plus: "shift+escape" gives "shift" and "escape". A name with a second
    // plus looks for a key whose own name holds one.
    const auto modifier = key_in(keys, name.substr(0, plus));
    const auto key = key_in(keys, name.substr(plus + 1));
    if (!modifier || !key) {
        return std::nullopt;
    }
    // The modifier goes up last, so that it is down for both the press and the release of the
    // other key.
    return Step{[modifier = *modifier, key = *key](const Controls &c) {
                    c.key_down(modifier);
                    tap(c, key);
                    c.key_up(modifier);
                },
                {}};
}

}  // namespace

std::optional<Step> desktop_step(const std::string &name, const std::vector<Key> &keys)
{
    // The table below is built around Escape's key. With keys that lack it, a name can resolve
    // only as a key or a chord, so "sigterm" too gives nullopt.
    const auto escape = key_in(keys, "escape");
    if (!escape) {
        return key_step(name, keys);
    }
    const std::map<std::string, Step> steps = {
        {"escape-held-down",
         {[escape = *escape](const Controls &c) {
              c.key_down(escape);
              std::this_thread::sleep_for(1s);
              c.key_up(escape);
          },
          {}}},
        {"escape-still-held",
         {[escape = *escape](const Controls &c) { c.key_down(escape); },
          [escape = *escape](const Controls &c) { c.key_up(escape); }}},
        {"escape-release-only",
         {[](const Controls &c) {
              // An empty std::function would throw a bad_function_call that says nothing of the
              // exclusion row needed.
              if (!c.release_escape_alone) {
                  throw std::runtime_error("this window system cannot release Escape alone: a "
                                           "row of tests/cases.json must exclude the case here");
              }
              c.release_escape_alone();
          },
          {}}},
        {"close-request", {[](const Controls &c) { c.request_close(); }, {}}},
        {"sigterm", {[](const Controls &c) { c.signal(SIGTERM); }, {}}},
        {"sigint", {[](const Controls &c) { c.signal(SIGINT); }, {}}}};
    if (const auto found = steps.find(name); found != steps.end()) {
        return found->second;
    }
    return key_step(name, keys);
}

const std::vector<QuitAction> &quit_actions()
{
    static const std::vector<QuitAction> actions = [] {
        std::vector<QuitAction> all;
        for (const InteractionRow &row : case_data().quit) {
            std::vector<Step> steps;
            for (const std::string &name : row.steps) {
                // Dereferenced unchecked, because reading the data has already refused a step that
                // this vocabulary lacks.
                steps.push_back(*desktop_step(name, case_data().keys));
            }
            all.push_back({row.name,
                           [steps](const Controls &c) {
                               for (const Step &step : steps) {
                                   step.perform(c);
                               }
                           },
                           [steps](const Controls &c) {
                               for (const Step &step : steps) {
                                   if (step.after_exit) {
                                       step.after_exit(c);
                                   }
                               }
                           }});
        }
        return all;
    }();
    return actions;
}

std::string wait_for_first_frame(const Capture &capture, Child &program, const FrameCount &frames)
{
    // Stays empty when frames are not counted, which leaves the wait with no sign of a first
    // present.
    std::function<bool()> has_drawn;
    if (frames) {
        has_drawn = [&frames] { return frames.presents() > 0; };
    }
    const std::string last = wait_for_exact_frame(
        capture, startup_bound(), [&] { return program.running(); }, has_drawn);
    if (last.empty()) {
        return last;
    }
    // A wait of zero only asks whether the program has already ended, which explains a missing
    // frame better than the last mismatch does.
    if (const auto exit = program.wait_for_exit(std::chrono::milliseconds(0))) {
        return "the program ended before its first frame: " + describe(*exit);
    }
    return "no exact frame: " + last;
}

std::string ending_mismatch(Child &program, const FrameCount &frames)
{
    const auto deadline = std::chrono::steady_clock::now() + exit_bound();
    while (frames && program.running() && std::chrono::steady_clock::now() < deadline) {
        if (const std::uint64_t taken_after = frames.ending_taken_after(); taken_after != 0) {
            // taken_after is one more than the count at the event, and not 0 here, so the
            // subtraction cannot wrap. Taken after 41 frames it is 42: at 51 presents since is 10,
            // still allowed, and at 52 it is 11, a failure.
            const std::uint64_t since = frames.presents() - (taken_after - 1);
            if (since > frames_after_ending) {
                return "it took an Escape press or a quit request, then presented " +
                       std::to_string(since) + " frames still running: it does not end on it";
            }
        }
        std::this_thread::sleep_for(poll_interval);
    }
    if (frames && program.running()) {
        return frames.ending_taken_after() == 0
                   ? "the program did not end, and took no Escape press or quit request"
                   : "the program did not end";
    }
    return "";
}

std::string quit_mismatch(const QuitAction &action, const Controls &controls, Child &program,
                          const FrameCount &frames)
{
    action.perform(controls);
    std::string mismatch = ending_mismatch(program, frames);
    if (mismatch.empty()) {
        mismatch = exit_mismatch(program, 0);
    }
    // Done after a mismatch as well, so that a key still held is let go. Doing it before the wait
    // would let the release be what ends the program.
    if (action.after_exit) {
        action.after_exit(controls);
    }
    return mismatch;
}

std::string keep_running_mismatch(Child &program, const FrameCount &frames)
{
    if (!frames) {
        std::this_thread::sleep_for(settle_time);
        return program.running() ? "" : "the program ended";
    }
    const std::uint64_t before = frames.presents();
    const auto deadline = std::chrono::steady_clock::now() + exit_bound();
    while (program.running() && std::chrono::steady_clock::now() < deadline) {
        // An event taken after the call began restarts the count, an earlier one does not. With
        // before at 500 and the last event at 530, the program passes at 730 frames; with the last
        // event at 480, at 700.
        const std::uint64_t quiet_since = std::max(before, frames.presents_at_last_event());
        if (frames.presents() - quiet_since >= frames_after_input) {
            return "";
        }
        std::this_thread::sleep_for(poll_interval);
    }
    if (!program.running()) {
        return "the program ended, " + std::to_string(frames.presents() - before) +
               " frames after the input";
    }
    // The count here can exceed frames_after_input, when events kept arriving and restarting the
    // quiet stretch until the deadline.
    return "the program presented " + std::to_string(frames.presents() - before) +
           " frames since the input, not " + std::to_string(frames_after_input) +
           " in a row without taking an event";
}
