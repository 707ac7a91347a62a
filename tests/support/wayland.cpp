#include "wayland.h"

#include "bounds.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <unistd.h>

namespace {

// The names tests/weston.sh gives the compositor's socket and its test control FIFO.
constexpr const char *socket_name = "wayland-test";
constexpr const char *control_name = "test-control";
const auto screenshot_timeout = scaled(std::chrono::seconds(10));
const auto script_timeout = scaled(std::chrono::seconds(30));

}  // namespace

std::string shared_weston_runtime_file()
{
    if (const char *file = std::getenv("WESTON_RUNTIME_FILE"); file != nullptr) {
        return file;
    }
    const char *script = std::getenv("WESTON_SCRIPT");
    const char *module = std::getenv("WESTON_CONTROL_MODULE");
    if (script == nullptr || module == nullptr) {
        throw std::runtime_error("no test compositor: run the tests with ctest, which names one "
                                 "(WESTON_RUNTIME_FILE) or how to start one (WESTON_SCRIPT and "
                                 "WESTON_CONTROL_MODULE)");
    }
    static const PrivateWeston own(script, module);
    return own.runtime_file();
}

Weston::Weston(const std::string &runtime_file)
{
    std::ifstream stream(runtime_file);
    if (!std::getline(stream, runtime_dir_) || runtime_dir_.empty()) {
        throw std::runtime_error("no test compositor: " + runtime_file + " names none");
    }
}

EnvChanges Weston::client_environment() const
{
    return {{"XDG_RUNTIME_DIR", runtime_dir_}, {"WAYLAND_DISPLAY", socket_name},
            {"WAYLAND_SOCKET", std::nullopt},  {"DISPLAY", std::nullopt},
            {"SDL_VIDEO_DRIVER", "wayland"},   {"SDL_RENDER_DRIVER", std::nullopt},
            {"WAYLAND_DEBUG", std::nullopt}};
}

std::optional<Image> Weston::screenshot() const
{
    // The screenshooter writes its PNG into the folder it runs in, named after the time.
    const TemporaryFolder folder("screenshot");
    Child shooter(
        {"/bin/sh", "-c", "cd \"$1\" && exec weston-screenshooter", "sh", folder.path().string()},
        client_environment());
    const auto exit = shooter.wait_for_exit(screenshot_timeout);
    if (!exit || !exit->exited || exit->status != 0) {
        return std::nullopt;
    }
    for (const auto &entry : std::filesystem::directory_iterator(folder.path())) {
        if (entry.path().extension() == ".png") {
            auto png = read_png(entry.path());
            return png ? std::optional(png->image) : std::nullopt;
        }
    }
    return std::nullopt;
}

void Weston::send(const std::string &command) const
{
    std::ofstream control(runtime_dir_ + "/" + control_name);
    control << command << '\n' << std::flush;
    if (!control) {
        throw std::runtime_error("cannot write to the test compositor's control FIFO");
    }
}

void Weston::key_down(unsigned code) const
{
    send("down " + std::to_string(code));
}

void Weston::key_up(unsigned code) const
{
    send("up " + std::to_string(code));
}

void Weston::tap_key(unsigned code) const
{
    key_down(code);
    key_up(code);
}

void Weston::request_close() const
{
    send("close");
}

PrivateWeston::PrivateWeston(const std::string &script, const std::string &module) : script_(script)
{
    // Tied to this process, so that the compositor ends with it however it ends.
    Child start(
        {"/bin/bash", script_, "start", folder_.path().string(), module, std::to_string(getpid())},
        {});
    const auto exit = start.wait_for_exit(script_timeout);
    if (!exit || !exit->exited || exit->status != 0) {
        throw std::runtime_error("the private compositor did not start:\n" + start.output());
    }
}

PrivateWeston::~PrivateWeston()
{
    stop();
}

std::string PrivateWeston::runtime_file() const
{
    return (folder_.path() / "runtime").string();
}

void PrivateWeston::stop()
{
    Child stop({"/bin/bash", script_, "stop", folder_.path().string()}, {});
    stop.wait_for_exit(script_timeout);
}

std::vector<WaylandMessage> wayland_trace(const std::string &output)
{
    static const std::regex line_format(
        R"(^\[ *[0-9.]+\] +(\{[^}]*\} +)?(discarded +)?(-> )?(\w+)[@#]([0-9]+)\.(\w+)\((.*)\)$)");
    std::vector<WaylandMessage> messages;
    for (const auto &line : lines_of(output)) {
        std::smatch match;
        if (std::regex_match(line, match, line_format) && !match[2].matched) {
            const auto id = static_cast<unsigned>(std::stoul(match[5]));
            messages.push_back({match[3].matched, match[4], id, match[6], match[7]});
        }
    }
    return messages;
}

std::optional<unsigned> new_object_id(const WaylandMessage &request)
{
    static const std::regex new_id(R"((^|, )new id [^@#, ]+[@#]([0-9]+)(,|$))");
    std::smatch match;
    if (!std::regex_search(request.args, match, new_id)) {
        return std::nullopt;
    }
    return static_cast<unsigned>(std::stoul(match[2]));
}
