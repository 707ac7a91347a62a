#include "sway.h"

#include "bounds.h"
#include "server_logs.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace {

// The empty folder that sway.sh makes in the runtime folder, for libdecor.
constexpr const char *no_plugins_name = "no-libdecor-plugins";
const auto script_timeout = scaled(std::chrono::seconds(30));
const auto tool_timeout = scaled(std::chrono::seconds(10));
// How long a virtual keyboard that holds keys or keeps the seat's keyboard lives at most (ms):
// longer than any case.
constexpr const char *hold_ms = "3600000";

// The one file of the runtime folder whose name starts with prefix and is a socket.
std::string socket_in(const std::string &runtime_dir, const std::string &prefix)
{
    for (const auto &entry : std::filesystem::directory_iterator(runtime_dir)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(prefix) && entry.is_socket()) {
            return name;
        }
    }
    throw std::runtime_error("sway's runtime folder " + runtime_dir + " has no " + prefix +
                             " socket");
}

// The first view (a node that a client's surface shows in) of the tree's node, depth first.
const nlohmann::json *first_view(const nlohmann::json &node)
{
    if (node.contains("shell")) {
        return &node;
    }
    for (const char *children : {"nodes", "floating_nodes"}) {
        const auto found = node.find(children);
        if (found == node.end()) {
            continue;
        }
        for (const auto &child : *found) {
            if (const nlohmann::json *view = first_view(child)) {
                return view;
            }
        }
    }
    return nullptr;
}

std::string text_of(const nlohmann::json &node, const char *name)
{
    const auto found = node.find(name);
    return found != node.end() && found->is_string() ? found->get<std::string>() : "";
}

// Whether the process is asleep in nanosleep (what the kernel names in /proc/PID/wchan).
bool sleeps(pid_t pid)
{
    std::ifstream wchan("/proc/" + std::to_string(pid) + "/wchan");
    std::string where;
    return std::getline(wchan, where) && where.find("nanosleep") != std::string::npos;
}

// The command that runs a tool found on the PATH (Child runs a path).
std::vector<std::string> tool_command(std::vector<std::string> argv)
{
    argv.insert(argv.begin(), "/usr/bin/env");
    return argv;
}

// The command that runs wtype for as long as it sleeps, or until this process ends, however it
// ends: asleep, it would not see sway go, and would outlive an interrupted run by up to an hour.
std::vector<std::string> kept_wtype_command(const std::vector<std::string> &args)
{
    std::vector<std::string> argv{"setpriv", "--pdeathsig", "KILL", "wtype"};
    argv.insert(argv.end(), args.begin(), args.end());
    return tool_command(argv);
}

}  // namespace

std::string private_sway_runtime_file()
{
    static const PrivateSway own(SWAY_SCRIPT);
    return own.runtime_file();
}

PrivateSway::PrivateSway(const std::string &script) : script_(script)
{
    // Tied to this process, so that sway ends with it however it ends.
    Child start({"/bin/bash", script_, "start", folder_.path().string(), std::to_string(getpid())},
                {});
    const auto exit = start.wait_for_exit(script_timeout);
    if (!exit || !exit->exited || exit->status != 0) {
        throw std::runtime_error("the private sway did not start (its log is " +
                                 (folder_.path() / "sway.log").string() + "):\n" + start.output());
    }
    add_server_log(folder_.path() / "sway.log");
}

PrivateSway::~PrivateSway()
{
    Child stop({"/bin/bash", script_, "stop", folder_.path().string()}, {});
    stop.wait_for_exit(script_timeout);
}

std::string PrivateSway::runtime_file() const
{
    return (folder_.path() / "runtime").string();
}

SwayCompositor::SwayCompositor(const std::string &runtime_file, SeatKeyboard keyboard)
{
    std::ifstream stream(runtime_file);
    if (!std::getline(stream, runtime_dir_) || runtime_dir_.empty()) {
        throw std::runtime_error("no sway: " + runtime_file + " names none");
    }
    wayland_socket_ = socket_in(runtime_dir_, "wayland-");
    ipc_socket_ = socket_in(runtime_dir_, "sway-ipc.");
    if (keyboard == SeatKeyboard::from_the_start) {
        give_the_seat_a_keyboard();
    }
}

SwayCompositor::~SwayCompositor()
{
    for (auto *keyboard : {&holder_, &keyboard_keeper_}) {
        if (*keyboard) {
            (*keyboard)->signal(SIGTERM);
            (*keyboard)->wait_for_exit(tool_timeout);
        }
    }
}

EnvChanges SwayCompositor::client_environment() const
{
    return wayland_session_environment(runtime_dir_, wayland_socket_,
                                       runtime_dir_ + "/" + no_plugins_name);
}

EnvChanges SwayCompositor::tool_environment() const
{
    EnvChanges environment = client_environment();
    environment["SWAYSOCK"] = runtime_dir_ + "/" + ipc_socket_;
    return environment;
}

std::string SwayCompositor::run(const std::vector<std::string> &argv) const
{
    Child tool(tool_command(argv), tool_environment());
    const auto exit = tool.wait_for_exit(tool_timeout);
    if (!exit || !exit->exited || exit->status != 0) {
        throw std::runtime_error(argv[0] + " failed against sway (" +
                                 (exit ? describe(*exit) : "it hangs") + "):\n" + tool.output());
    }
    return tool.output();
}

std::string SwayCompositor::tree() const
{
    return run({"swaymsg", "--raw", "-t", "get_tree"});
}

Seen SwayCompositor::shown()
{
    const SwayWindow window = first_window(tree());
    if (window.size.width <= 0 || window.size.height <= 0) {
        return "no window in sway's tree";
    }
    const TemporaryFolder folder("grim");
    const auto file = folder.path() / "window.png";
    run({"grim", "-g",
         std::to_string(window.origin.x) + "," + std::to_string(window.origin.y) + " " +
             std::to_string(window.size.width) + "x" + std::to_string(window.size.height),
         file.string()});
    const auto png = read_png(file);
    if (!png) {
        return "grim wrote no PNG that can be read";
    }
    return png->image;
}

void SwayCompositor::key_down(const Key &key)
{
    held_.push_back(key);
}

void SwayCompositor::key_up(const Key &key)
{
    // wtype numbers the keys of the keymap it makes from 1, in the order it types them, and the
    // client's trace shows those numbers: a tap of Escape alone shows as Escape's own code, 1.
    std::vector<std::string> argv{"wtype"};
    if (std::ranges::find(held_, key) != held_.end()) {
        for (const Key &pressed : held_) {
            argv.insert(argv.end(), {"-P", pressed.keysym});
        }
        held_.clear();
    }
    argv.insert(argv.end(), {"-p", key.keysym});
    run(argv);
}

void SwayCompositor::request_close()
{
    run({"swaymsg", "kill"});
}

void SwayCompositor::move_pointer(int, const std::function<void()> &)
{
    throw std::runtime_error("sway's seat has no pointer here: the headless back end has no input "
                             "devices (WLR_LIBINPUT_NO_DEVICES)");
}

bool SwayCompositor::seat_has_a_keyboard() const
{
    const auto inputs = nlohmann::json::parse(run({"swaymsg", "--raw", "-t", "get_inputs"}));
    return std::ranges::any_of(
        inputs, [](const nlohmann::json &input) { return text_of(input, "type") == "keyboard"; });
}

void SwayCompositor::give_the_seat_a_keyboard()
{
    keyboard_keeper_ =
        std::make_unique<Child>(kept_wtype_command({"-s", hold_ms}), tool_environment());
    const auto deadline = std::chrono::steady_clock::now() + startup_bound();
    while (!seat_has_a_keyboard()) {
        if (!keyboard_keeper_->running() || std::chrono::steady_clock::now() >= deadline) {
            throw std::runtime_error("sway's seat got no keyboard from wtype:\n" +
                                     keyboard_keeper_->output());
        }
        std::this_thread::sleep_for(poll_interval);
    }
}

void SwayCompositor::hold(const std::vector<std::string> &keysyms)
{
    std::vector<std::string> args;
    for (const std::string &name : keysyms) {
        args.insert(args.end(), {"-P", name});
    }
    args.insert(args.end(), {"-s", hold_ms});
    holder_ = std::make_unique<Child>(kept_wtype_command(args), tool_environment());
    // wtype waits for sway to take each press before the next, then sleeps: once it sleeps, sway
    // holds every key.
    const auto deadline = std::chrono::steady_clock::now() + startup_bound();
    while (!sleeps(holder_->pid())) {
        if (!holder_->running() || std::chrono::steady_clock::now() >= deadline) {
            throw std::runtime_error("wtype did not press and hold the keys:\n" +
                                     holder_->output());
        }
        std::this_thread::sleep_for(poll_interval);
    }
}

void SwayCompositor::release_held()
{
    // The compositor releases a virtual keyboard's keys when the keyboard goes.
    holder_->signal(SIGTERM);
    holder_->wait_for_exit(tool_timeout);
    holder_.reset();
}

SwayWindow first_window(const std::string &tree)
{
    const nlohmann::json whole = nlohmann::json::parse(tree);
    const nlohmann::json *view = first_view(whole);
    if (view == nullptr) {
        return {};
    }
    // rect is the window with its border, below its title bar; window_rect its content, within
    // rect.
    const nlohmann::json &rect = view->at("rect");
    const nlohmann::json &content = view->at("window_rect");
    return {text_of(*view, "name"),
            text_of(*view, "app_id"),
            {rect.at("x").get<int>() + content.at("x").get<int>(),
             rect.at("y").get<int>() + content.at("y").get<int>()},
            {content.at("width").get<int>(), content.at("height").get<int>()},
            text_of(*view, "type") == "floating_con"};
}
