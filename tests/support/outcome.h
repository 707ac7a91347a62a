// What the end-to-end tests share about the program itself, whatever it runs on: the command that
// starts it, the lines it logs itself, and when a render driver that is not required may be
// excused for drawing nothing.
#pragma once

#include "process.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

// The command line that starts `program` (or E2E_PROGRAM, when that is set) with args, through
// E2E_LAUNCHER when that is set (an emulator, or env with a library to preload); the words of
// E2E_LAUNCHER are separated by spaces.
std::vector<std::string> program_command(const std::string &program,
                                         const std::vector<std::string> &args = {});

// The program's own lines: the three start-up failures, told apart from the library's by format.
// Under Wine they are read back from the debugger output (see logged_text in outcome.cpp).
std::vector<std::string> program_messages(const std::string &output);

// The library's render drivers, chosen through its own SDL_RENDER_DRIVER ("default" sets none).
struct RenderDriver {
    std::string name;
    bool required;
};

void PrintTo(const RenderDriver &driver, std::ostream *out);

// Every render driver each suite draws the frame with: the library's default, opengl and software
// required, direct3d11, opengles2, vulkan and gpu only where the platform has them. A platform
// may require more of them: E2E_REQUIRED_RENDER_DRIVERS names those, separated by spaces (the
// Windows build under Wine: direct3d11).
const std::vector<RenderDriver> &render_drivers();

// The render driver the library picks when none is asked for: E2E_DEFAULT_RENDER_DRIVER, or opengl
// (Linux).
std::string default_render_driver();

// The renderer that the library's own log (render category at info priority, SDL_LOGGING=
// render=info) says it created for the program, from its line "Created renderer: NAME"; empty
// when it says none. The library logs each renderer once it is made, so the last line is the
// program's: a renderer with no GPU behind its window (software) first has the library make one
// for the window's framebuffer, which is logged before it.
std::string created_renderer(const std::string &output);

// Why a program that ended with `exit` and wrote `output` before its first frame with the given
// driver may be excused: the library refused the driver (the one message is the renderer's
// creation error, status 1), or the process died inside the platform's driver (a signal). Never
// because the frame differs: nullopt for every other ending.
std::optional<std::string> render_driver_excuse(const std::string &driver, const Exit &exit,
                                                const std::string &output);

// The verdict on a frame case whose program did not show its first frame with driver: it ended
// with exit (nullopt: it has not ended) and wrote output. Skipped, with the excuse, only for a
// driver that is not required and has one; failed, with the reason, for everything else.
struct Verdict {
    bool skip = false;
    std::string reason;
};
Verdict no_first_frame_verdict(const RenderDriver &driver, const std::optional<Exit> &exit,
                               const std::string &output);

// Empty when the program ends within exit_bound() with status; else how it ended, or that it did
// not.
std::string exit_mismatch(Child &program, int status);

// A start-up failure forced through the library's own configuration, and the one message it must
// give: the format's prefix, then the library's error text, which holds library_text_contains.
struct StartupFailure {
    std::string name;
    EnvChanges env;
    std::string message_prefix;
    std::string library_text_contains;
};

void PrintTo(const StartupFailure &failure, std::ostream *out);

// Empty when output holds exactly one of the program's own messages and it is the one the failure
// must give; else what is wrong.
std::string startup_message_mismatch(const StartupFailure &failure, const std::string &output);
