/*
 * Turns a program's raw output and its ending into verdicts the tests can report. Each output line
 * is first brought back to the text the program logged, then picked out by its prefix, and the
 * excuse for a render driver and the check of a start-up failure both rest on the messages found
 * that way. Environment variables adjust the command, the required drivers and the default driver.
 * The checks return text that says what is wrong, empty when nothing is, so a test can print it as
 * it stands.
 */
#include "outcome.h"

#include "bounds.h"
#include "server_logs.h"

#include <cstdlib>
#include <sstream>
#include <string_view>

namespace {

constexpr const char *renderer_error = "Renderer creation error: ";

// A line of output as the program logged it. A Windows GUI program has no console, so under Wine
// its log reaches only the debugger output, which WINEDEBUG=warn+seh shows, escaped, as
//   0024:warn:seh:OutputDebugStringA "Renderer creation error: bogus not available\r\n"
// where the library's log on Windows adds the \r\n.
std::string logged_text(const std::string &line)
{
    constexpr std::string_view marker = ":warn:seh:OutputDebugStringA \"";
    // The marker is searched for anywhere in the line, since a thread id stands before it. A line
    // without it is taken as plain output.
    const auto start = line.find(marker);
    if (start == std::string::npos) {
        return line;
    }
    std::string text;
    // Ends at the closing quote. A quote within the text is escaped, and the branch below steps
    // over it with its backslash, so it does not end the loop.
    for (auto i = start + marker.size(); i < line.size() && line[i] != '"'; ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
            ++i;
            text += line[i] == 'r' ? '\r' : line[i] == 'n' ? '\n' : line[i];
        } else {
            text += line[i];
        }
    }
    // Without this the text would end differently from the same message read from plain output.
    if (text.ends_with("\r\n")) {
        text.resize(text.size() - 2);
    }
    return text;
}

}  // namespace

std::vector<std::string> program_command(const std::string &program,
                                         const std::vector<std::string> &args)
{
    std::vector<std::string> command;
    if (const char *launcher = std::getenv("E2E_LAUNCHER"); launcher != nullptr) {
        std::istringstream words(launcher);
        // Splits at white space only, with no quoting: a launcher of "env A=1" puts two words
        // before the program, and an argument that holds a space cannot be given this way.
        for (std::string word; words >> word;) {
            command.push_back(word);
        }
    }
    const char *chosen = std::getenv("E2E_PROGRAM");
    command.emplace_back(chosen != nullptr ? chosen : program);
    command.insert(command.end(), args.begin(), args.end());
    return command;
}

std::vector<std::string> program_messages(const std::string &output)
{
    std::vector<std::string> messages;
    for (const auto &output_line : lines_of(output)) {
        const std::string line = logged_text(output_line);
        for (const char *prefix : {"SDL init error: ", "Window creation error: ", renderer_error}) {
            // rfind from position 0 can match only at the start of the line, so a prefix quoted
            // further along is not taken for a message. No prefix begins another, so a line is
            // added at most once.
            if (line.rfind(prefix, 0) == 0) {
                messages.push_back(line);
            }
        }
    }
    return messages;
}

void PrintTo(const RenderDriver &driver, std::ostream *out)
{
    *out << driver.name << (driver.required ? " (required)" : " (may be skipped)");
}

const std::vector<RenderDriver> &render_drivers()
{
    // Built on the first call and kept, so a later change of the environment variable has no
    // effect in this process.
    static const std::vector<RenderDriver> drivers = [] {
        std::vector<RenderDriver> all = {
            {"default", true},    {"opengl", true},  {"software", true}, {"direct3d11", false},
            {"opengles2", false}, {"vulkan", false}, {"gpu", false}};
        const char *required = std::getenv("E2E_REQUIRED_RENDER_DRIVERS");
        std::istringstream names(required != nullptr ? required : "");
        for (std::string name; names >> name;) {
            for (auto &driver : all) {
                // A name can only make a driver required; leaving one of the required drivers out
                // of the variable does not relax it.
                driver.required = driver.required || driver.name == name;
            }
        }
        return all;
    }();
    return drivers;
}

std::string default_render_driver()
{
    const char *driver = std::getenv("E2E_DEFAULT_RENDER_DRIVER");
    return driver != nullptr ? driver : "opengl";
}

std::string created_renderer(const std::string &output)
{
    constexpr std::string_view marker = "Created renderer: ";
    std::string created;
    for (const auto &output_line : lines_of(output)) {
        const std::string line = logged_text(output_line);
        if (line.rfind(marker, 0) == 0) {
            // Each match replaces the one before, which leaves the last renderer logged.
            created = line.substr(marker.size());
        }
    }
    return created;
}

std::optional<std::string> render_driver_excuse(const std::string &driver, const Exit &exit,
                                                const std::string &output)
{
    // A death by signal is excused whatever the output says, so this comes before the messages are
    // read.
    if (!exit.exited) {
        return driver + " died inside the platform's driver: " + describe(exit);
    }
    const auto messages = program_messages(output);
    // All three parts are needed: a second message, another status or a failure at an earlier step
    // (init or window) is not the library refusing the driver.
    if (exit.status == EXIT_FAILURE && messages.size() == 1 &&
        messages[0].rfind(renderer_error, 0) == 0) {
        return "the library refuses " + driver + ": " + messages[0];
    }
    return std::nullopt;
}

Verdict no_first_frame_verdict(const RenderDriver &driver, const std::optional<Exit> &exit,
                               const std::string &output)
{
    if (!exit) {
        return {false, "the program neither drew nor ended\n" + kept_output("program", output)};
    }
    const auto excuse = render_driver_excuse(driver.name, *exit, output);
    if (!excuse) {
        return {false, "the program ended before its first frame: " + describe(*exit) + "\n" +
                           kept_output("program", output)};
    }
    // A required driver fails even with an excuse, but the excuse still goes into the reason, so
    // the report says why nothing was drawn.
    if (driver.required) {
        return {false,
                driver.name + " must work: " + *excuse + "\n" + kept_output("program", output)};
    }
    return {true, *excuse};
}

std::string exit_mismatch(Child &program, int status)
{
    const auto exit = program.wait_for_exit(exit_bound());
    if (!exit) {
        return "the program did not end";
    }
    // status is compared only after a normal exit, because for a signal it holds the signal's
    // number: death by signal 1 must not pass for exit status 1.
    if (!exit->exited || exit->status != status) {
        return describe(*exit) + ", not " + describe(Exit{true, status});
    }
    return "";
}

void PrintTo(const StartupFailure &failure, std::ostream *out)
{
    *out << failure.name;
}

std::string startup_message_mismatch(const StartupFailure &failure, const std::string &output)
{
    const std::vector<std::string> messages = program_messages(output);
    if (messages.size() != 1) {
        return std::to_string(messages.size()) + " messages of the program's, not 1";
    }
    const std::string &message = messages[0];
    if (message.rfind(failure.message_prefix, 0) != 0) {
        return "the message is not \"" + failure.message_prefix + "...\": " + message;
    }
    const std::string library_text = message.substr(failure.message_prefix.size());
    // Checked apart from the search below, which would find an empty library_text_contains even in
    // an empty text.
    if (library_text.empty()) {
        return "the library's error text is missing: " + message;
    }
    if (library_text.find(failure.library_text_contains) == std::string::npos) {
        return "the library's error text does not mention \"" + failure.library_text_contains +
               "\": " + message;
    }
    return "";
}
