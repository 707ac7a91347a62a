#include "wayland.h"

#include "bounds.h"
#include "server_logs.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <unistd.h>

namespace {

// The names tests/wayland/weston.sh gives the compositor's socket and its test control FIFO.
constexpr const char *socket_name = "wayland-test";
constexpr const char *control_name = "test-control";
// The empty folder that tests/wayland/weston.sh makes in the runtime folder, for libdecor.
constexpr const char *no_plugins_name = "no-libdecor-plugins";
const auto screenshot_timeout = scaled(std::chrono::seconds(10));
const auto script_timeout = scaled(std::chrono::seconds(30));

}  // namespace

std::string private_weston_runtime_file()
{
    const char *script = std::getenv("WESTON_SCRIPT");
    const char *module = std::getenv("WESTON_CONTROL_MODULE");
    if (script == nullptr || module == nullptr) {
        throw std::runtime_error("no test compositor: run the tests with ctest, which says how to "
                                 "start one (WESTON_SCRIPT and WESTON_CONTROL_MODULE)");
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

EnvChanges wayland_session_environment(const std::string &runtime_dir, const std::string &socket,
                                       const std::string &no_plugins_dir)
{
    EnvChanges environment = without_desktop_session();
    environment.merge(EnvChanges{{"XDG_RUNTIME_DIR", runtime_dir},
                                 {"WAYLAND_DISPLAY", socket},
                                 {"WAYLAND_SOCKET", std::nullopt},
                                 {"DISPLAY", std::nullopt},
                                 {"SDL_VIDEO_DRIVER", "wayland"},
                                 {"SDL_RENDER_DRIVER", std::nullopt},
                                 {"WAYLAND_DEBUG", std::nullopt},
                                 {"LIBDECOR_PLUGIN_DIR", no_plugins_dir}});
    return environment;
}

EnvChanges Weston::client_environment() const
{
    return wayland_session_environment(runtime_dir_, socket_name,
                                       runtime_dir_ + "/" + no_plugins_name);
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

void Weston::request_close() const
{
    send("close");
}

void Weston::add_pointer() const
{
    send("pointer");
}

void Weston::move_pointer(int count, Point at) const
{
    send("motions " + std::to_string(count) + " " + std::to_string(at.x) + " " +
         std::to_string(at.y));
}

void Weston::click(Point at) const
{
    send("click " + std::to_string(at.x) + " " + std::to_string(at.y));
}

std::optional<ImagePart> Weston::focused_surface() const
{
    static int asked = 0;
    const std::string path =
        runtime_dir_ + "/surface-place-" + std::to_string(getpid()) + "-" + std::to_string(++asked);
    send("where " + path);
    const auto deadline = std::chrono::steady_clock::now() + screenshot_timeout;
    while (!std::filesystem::exists(path)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(poll_interval);
    }
    std::ifstream answer(path);
    Point origin;
    Size size;
    const bool placed =
        static_cast<bool>(answer >> origin.x >> origin.y >> size.width >> size.height);
    answer.close();
    std::filesystem::remove(path);
    return placed ? std::optional(ImagePart{origin, size}) : std::nullopt;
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
    add_server_log(folder_.path() / "weston.log");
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

namespace {

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool is_word_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '_';
}

bool is_space(char c)
{
    return c == ' ';
}

bool is_in_timestamp(char c)
{
    return is_digit(c) || c == '.';
}

// Removes from the front of text the longest run of characters that pass, and returns it.
std::string_view take_while(std::string_view &text, bool (*pass)(char))
{
    std::size_t length = 0;
    while (length < text.size() && pass(text[length])) {
        ++length;
    }
    const std::string_view taken = text.substr(0, length);
    text.remove_prefix(length);
    return taken;
}

// Removes prefix from the front of text; false, and text as it was, when text does not start so.
bool skip(std::string_view &text, std::string_view prefix)
{
    if (!text.starts_with(prefix)) {
        return false;
    }
    text.remove_prefix(prefix.size());
    return true;
}

// One line of a trace as its message: nullopt for a discarded event and for a line that is no
// message (the client's own output). Read by hand: <regex> made the waits that poll a trace,
// which grows by tens of thousands of lines a second, the costliest part of the sanitizers' run.
std::optional<WaylandMessage> trace_message(std::string_view line)
{
    if (!skip(line, "[")) {
        return std::nullopt;
    }
    take_while(line, is_space);
    if (take_while(line, is_in_timestamp).empty() || !skip(line, "]") ||
        take_while(line, is_space).empty()) {
        return std::nullopt;
    }
    if (line.starts_with('{')) {  // the event queue
        const auto end = line.find('}');
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        line.remove_prefix(end + 1);
        if (take_while(line, is_space).empty()) {
            return std::nullopt;
        }
    }
    if (skip(line, "discarded ")) {
        return std::nullopt;
    }
    WaylandMessage message;
    message.request = skip(line, "-> ");
    message.interface = take_while(line, is_word_char);
    if (message.interface.empty() || !(skip(line, "@") || skip(line, "#"))) {
        return std::nullopt;
    }
    const std::string_view id = take_while(line, is_digit);
    message.name = id.empty() || !skip(line, ".") ? "" : take_while(line, is_word_char);
    if (message.name.empty() || !skip(line, "(") || !line.ends_with(')')) {
        return std::nullopt;
    }
    message.id = static_cast<unsigned>(std::stoul(std::string(id)));
    message.args = line.substr(0, line.size() - 1);
    return message;
}

// Appends the messages of text's lines to messages.
void append_trace(std::string_view text, std::vector<WaylandMessage> &messages)
{
    while (!text.empty()) {
        const auto end = text.find('\n');
        if (auto message = trace_message(text.substr(0, end))) {
            messages.push_back(std::move(*message));
        }
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
}

}  // namespace

std::vector<WaylandMessage> wayland_trace(const std::string &output)
{
    std::vector<WaylandMessage> messages;
    append_trace(output, messages);
    return messages;
}

std::optional<unsigned> new_object_id(const WaylandMessage &request)
{
    constexpr std::string_view marker = "new id ";
    const std::string_view args = request.args;
    for (auto at = args.find(marker); at != std::string_view::npos;
         at = args.find(marker, at + 1)) {
        if (at != 0 && !args.substr(0, at).ends_with(", ")) {
            continue;
        }
        std::string_view rest = args.substr(at + marker.size());  // "xdg_toplevel@36, ..."
        const auto end_of_interface = rest.find_first_of("@#, ");
        if (end_of_interface == 0 || end_of_interface == std::string_view::npos ||
            !(rest[end_of_interface] == '@' || rest[end_of_interface] == '#')) {
            continue;
        }
        rest.remove_prefix(end_of_interface + 1);
        const std::string_view id = take_while(rest, is_digit);
        if (!id.empty() && (rest.empty() || rest.front() == ',')) {
            return static_cast<unsigned>(std::stoul(std::string(id)));
        }
    }
    return std::nullopt;
}

namespace {

std::vector<std::string> split_args(const std::string &args)
{
    std::vector<std::string> parts;
    std::istringstream stream(args);
    for (std::string part; std::getline(stream, part, ',');) {
        part.erase(0, part.find_first_not_of(' '));
        parts.push_back(part);
    }
    return parts;
}

// The input the client received, in order, named as WaylandSystem::given_ names it.
std::vector<std::string> input_received(const std::vector<WaylandMessage> &trace)
{
    std::vector<std::string> received;
    for (const auto &message : trace) {
        if (message.request) {
            continue;
        }
        if (message.interface == "wl_keyboard" && message.name == "key") {
            const auto args = split_args(message.args);  // serial, time, key, state
            if (args.size() == 4) {
                received.push_back("key " + args[2] + (args[3] == "1" ? " pressed" : " released"));
            }
        } else if (message.interface == "xdg_toplevel" && message.name == "close") {
            received.emplace_back("close");
        }
    }
    return received;
}

bool received(const std::vector<WaylandMessage> &trace, const std::string &interface,
              const std::string &event)
{
    return std::ranges::any_of(trace, [&](const WaylandMessage &message) {
        return !message.request && message.interface == interface && message.name == event;
    });
}

long count_requests(const std::vector<WaylandMessage> &trace, const std::string &interface,
                    const std::string &request)
{
    return std::ranges::count_if(trace, [&](const WaylandMessage &message) {
        return message.request && message.interface == interface && message.name == request;
    });
}

// The arguments of the last request of that name to the object id, from the trace's message
// first on (ids are used again once their object is gone), or nullopt when it made none.
std::optional<std::string> last_request(const std::vector<WaylandMessage> &trace, std::size_t first,
                                        unsigned id, const std::string &name)
{
    std::optional<std::string> args;
    for (std::size_t i = first; i < trace.size(); ++i) {
        const WaylandMessage &message = trace[i];
        if (message.request && message.id == id && message.name == name) {
            args = message.args;
        }
    }
    return args;
}

// A string argument as the trace prints it, without its quotes.
std::string unquoted(const std::string &arg)
{
    return arg.size() >= 2 ? arg.substr(1, arg.size() - 2) : arg;
}

// "640, 480" as a size; nullopt for another text.
std::optional<Size> size_of(const std::vector<std::string> &args)
{
    if (args.size() != 2) {
        return std::nullopt;
    }
    return Size{std::stoi(args[0]), std::stoi(args[1])};
}

// The id of the wl_surface that a request names ("wl_surface@31", from libwayland 1.23
// "wl_surface#31"), or nullopt.
std::optional<unsigned> surface_arg(const WaylandMessage &request)
{
    constexpr std::string_view marker = "wl_surface";
    std::size_t at = request.args.find(marker);
    while (at != std::string::npos && at + marker.size() < request.args.size() &&
           request.args[at + marker.size()] != '@' && request.args[at + marker.size()] != '#') {
        at = request.args.find(marker, at + 1);
    }
    if (at == std::string::npos || at + marker.size() >= request.args.size()) {
        return std::nullopt;
    }
    std::string_view rest = std::string_view(request.args).substr(at + marker.size() + 1);
    const std::string_view id = take_while(rest, is_digit);
    return id.empty() ? std::nullopt
                      : std::optional(static_cast<unsigned>(std::stoul(std::string(id))));
}

}  // namespace

std::optional<Size> surface_size(const std::vector<WaylandMessage> &trace, std::size_t toplevel)
{
    // The toplevel's wl_surface: "get_xdg_surface(new id xdg_surface@37, wl_surface@31)".
    std::optional<unsigned> surface;
    for (std::size_t i = 0; i < toplevel; ++i) {
        const WaylandMessage &m = trace[i];
        if (m.request && m.name == "get_xdg_surface" && new_object_id(m) == trace[toplevel].id) {
            surface = surface_arg(m);
        }
    }
    // Its viewport, made while that surface lived (ids are used again once their object is gone):
    // "get_viewport(new id wp_viewport@33, wl_surface@31)", before or after the toplevel.
    const auto makes_surface = [&](const WaylandMessage &m) {
        return m.request && m.name == "create_surface" && new_object_id(m) == surface;
    };
    std::size_t made = 0;
    for (std::size_t i = 0; surface && i < toplevel; ++i) {
        made = makes_surface(trace[i]) ? i : made;
    }
    std::optional<std::size_t> viewport;
    for (std::size_t i = made; surface && i < trace.size(); ++i) {
        const WaylandMessage &m = trace[i];
        if (i > made && makes_surface(m)) {
            break;
        }
        if (m.request && m.name == "get_viewport" && surface_arg(m) == surface) {
            viewport = i;
        }
    }
    if (!viewport) {
        return std::nullopt;
    }
    const auto destination = last_request(
        trace, *viewport, new_object_id(trace[*viewport]).value_or(0), "set_destination");
    return destination ? size_of(split_args(*destination)) : std::nullopt;
}

namespace {

// A client's trace as it grows: each call reads and parses only what the client wrote after
// the call before, so that a wait polling it costs little however long it has grown.
class GrowingTrace {
public:
    const std::vector<WaylandMessage> &of(const Child &program)
    {
        if (program.pid() != pid_) {
            *this = {};
            pid_ = program.pid();
        }
        const std::string text = program.output_from(read_);
        // Up to the last whole line: the client may be writing the next.
        if (const auto end = text.rfind('\n'); end != std::string::npos) {
            append_trace(std::string_view(text).substr(0, end + 1), messages_);
            read_ += end + 1;
        }
        return messages_;
    }

private:
    pid_t pid_ = -1;
    std::size_t read_ = 0;
    std::vector<WaylandMessage> messages_;
};

// A compositor as the cases' window system (wayland_window_system).
class WaylandSystem final : public WindowSystem {
public:
    explicit WaylandSystem(std::unique_ptr<Compositor> compositor)
        : compositor_(std::move(compositor))
    {
    }

    EnvChanges environment() const override
    {
        EnvChanges environment = compositor_->client_environment();
        environment["WAYLAND_DEBUG"] = "1";
        return environment;
    }

    Seen seen(const Child &) override { return compositor_->shown(); }

    std::string give_keyboard(const Child &program) override
    {
        const auto deadline = std::chrono::steady_clock::now() + startup_bound();
        while (!received(trace_.of(program), "wl_keyboard", "enter")) {
            if (std::chrono::steady_clock::now() >= deadline) {
                return "the window never got the keyboard";
            }
            std::this_thread::sleep_for(poll_interval);
        }
        return "";
    }

    Controls controls(Child &program) override
    {
        const auto code = [](const Key &key) { return std::to_string(key.code); };
        return {[this, code](const Key &key) {
                    compositor_->key_down(key);
                    given_.push_back("key " + code(key) + " pressed");
                },
                [this, code](const Key &key) {
                    compositor_->key_up(key);
                    given_.push_back("key " + code(key) + " released");
                },
                [this] {
                    compositor_->request_close();
                    std::ranges::copy(compositor_->close_request_input(),
                                      std::back_inserter(given_));
                },
                [&program](int signo) { program.signal(signo); },
                // The compositor's keyboard passes on the release of a key it has not pressed.
                [this, code] {
                    compositor_->key_up(key_named("escape"));
                    given_.push_back("key " + code(key_named("escape")) + " released");
                },
                [this, &program](int count) {
                    compositor_->move_pointer(
                        count, [this, &program] { wait_until_pointer_bound(program); });
                }};
    }

    std::string still_drawing(const Child &program) override
    {
        const long commits = count_requests(trace_.of(program), "wl_surface", "commit");
        const auto deadline = std::chrono::steady_clock::now() + startup_bound();
        while (count_requests(trace_.of(program), "wl_surface", "commit") <= commits) {
            if (std::chrono::steady_clock::now() >= deadline) {
                return "no frame was presented any more";
            }
            std::this_thread::sleep_for(poll_interval);
        }
        const Seen shown = seen(program);
        if (const Image *surface = std::get_if<Image>(&shown)) {
            return frame_difference(*surface);
        }
        return std::get<std::string>(shown);
    }

    std::string missed_input(const Child &program) override
    {
        const std::vector<std::string> got = input_received(trace_.of(program));
        // Everything up to the last press or close request must have arrived.
        const auto last_needed =
            std::find_if(given_.rbegin(), given_.rend(),
                         [](const auto &input) { return !input.ends_with(" released"); });
        const auto needed = static_cast<std::size_t>(std::distance(last_needed, given_.rend()));
        const bool in_order =
            got.size() <= given_.size() && std::equal(got.begin(), got.end(), given_.begin());
        if (in_order && got.size() >= needed) {
            return "";
        }
        std::string text = "the client received:";
        for (const auto &input : got) {
            text += " [" + input + "]";
        }
        text += "; the controls gave:";
        for (const auto &input : given_) {
            text += " [" + input + "]";
        }
        return text;
    }

    WindowFacts facts(const Child &program) override
    {
        const std::vector<WaylandMessage> &trace = trace_.of(program);
        // The toplevels the client made and has not destroyed, by the place in the trace of the
        // request that made each: the library re-creates its window for some render drivers.
        std::vector<std::size_t> toplevels;
        const auto made = [&](std::size_t at) { return new_object_id(trace[at]).value_or(0); };
        for (std::size_t i = 0; i < trace.size(); ++i) {
            const WaylandMessage &message = trace[i];
            if (message.request && message.interface == "xdg_surface" &&
                message.name == "get_toplevel") {
                toplevels.push_back(i);
            } else if (message.request && message.interface == "xdg_toplevel" &&
                       message.name == "destroy") {
                std::erase_if(toplevels, [&](std::size_t at) { return made(at) == message.id; });
            }
        }
        WindowFacts facts;
        facts.windows = static_cast<int>(toplevels.size());
        if (toplevels.empty()) {
            return facts;
        }
        const std::size_t first = toplevels.back();
        const unsigned toplevel = made(first);
        const auto last = [&](unsigned id, const std::string &name) {
            return last_request(trace, first, id, name);
        };
        facts.title = unquoted(last(toplevel, "set_title").value_or(""));
        // The size of its content: the window geometry of its xdg_surface (x, y, width, height).
        const auto geometry = split_args(last(trace[first].id, "set_window_geometry").value_or(""));
        if (geometry.size() == 4) {
            facts.size = {std::stoi(geometry[2]), std::stoi(geometry[3])};
        } else if (const auto size = surface_size(trace, first)) {
            facts.size = *size;
        }
        facts.min_size = size_of(split_args(last(toplevel, "set_min_size").value_or("")));
        facts.max_size = size_of(split_args(last(toplevel, "set_max_size").value_or("")));
        if (compositor_->decorated()) {
            as_content(facts, geometry, compositor_->content_size());
        }
        facts.fullscreen = last(toplevel, "set_fullscreen").has_value();
        facts.maximised = last(toplevel, "set_maximized").has_value();
        facts.app_id = unquoted(last(toplevel, "set_app_id").value_or(""));
        return facts;
    }

private:
    // A decorated window's facts as those of its content: its window geometry and its size limits
    // hold the decorations' frame (the title bar, a border), which the content (its surface) lies
    // in. So its size is the surface's, a limit less the frame is the content's (0, no limit,
    // stays 0), and its title, the one the plugin is given to draw, counts only when the geometry
    // has room for a title bar above the content.
    static void as_content(WindowFacts &facts, const std::vector<std::string> &geometry,
                           const std::optional<Size> &content)
    {
        if (!content || geometry.size() != 4) {
            facts.title = content ? "(no title bar: the window has no window geometry)"
                                  : "(no title bar: the compositor tells no size of the content)";
            return;
        }
        const Size frame{facts.size.width - content->width, facts.size.height - content->height};
        facts.size = *content;
        const auto less_frame = [&](std::optional<Size> &limit) {
            if (limit) {
                limit->width = limit->width == 0 ? 0 : limit->width - frame.width;
                limit->height = limit->height == 0 ? 0 : limit->height - frame.height;
            }
        };
        less_frame(facts.min_size);
        less_frame(facts.max_size);
        // The geometry's y is the title bar's top, above the surface's origin.
        if (std::stoi(geometry[1]) >= 0) {
            facts.title = "(no title bar: the window geometry has no room above the content)";
        }
    }

    void wait_until_pointer_bound(const Child &program)
    {
        const auto deadline = std::chrono::steady_clock::now() + startup_bound();
        while (count_requests(trace_.of(program), "wl_seat", "get_pointer") == 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                throw std::runtime_error("the program never bound the compositor's pointer");
            }
            std::this_thread::sleep_for(poll_interval);
        }
    }

    std::unique_ptr<Compositor> compositor_;
    GrowingTrace trace_;
    // The input the controls gave, as the client's trace names what it receives: "key 1 pressed",
    // "key 1 released", "close".
    std::vector<std::string> given_;
};

// Weston as the cases' compositor: what it shows of an undecorated program is everything on its
// output that is not the desktop; of a decorated one (plugins_dir names libdecor's plugins for
// it), its own surface, where Weston has placed it.
class WestonCompositor final : public Compositor {
public:
    WestonCompositor(const std::string &runtime_file, std::optional<std::string> plugins_dir)
        : weston_(runtime_file), plugins_dir_(std::move(plugins_dir))
    {
    }

    EnvChanges client_environment() const override
    {
        EnvChanges environment = weston_.client_environment();
        if (plugins_dir_) {
            environment["LIBDECOR_PLUGIN_DIR"] = *plugins_dir_;
        }
        return environment;
    }

    bool decorated() const override { return plugins_dir_.has_value(); }

    std::optional<Size> content_size() override
    {
        const auto place = weston_.focused_surface();
        return place ? std::optional(place->size) : std::nullopt;
    }

    Seen shown() override
    {
        const auto shot = weston_.screenshot();
        if (!shot) {
            return "no screenshot";
        }
        if (decorated()) {
            return content_of_decorated(*shot);
        }
        if (auto surface = crop_to_content(*shot, weston_desktop_colour)) {
            return *surface;
        }
        return "nothing on the output but the desktop";
    }

    void key_down(const Key &key) override { weston_.key_down(key.code); }
    void key_up(const Key &key) override { weston_.key_up(key.code); }
    void request_close() override { weston_.request_close(); }

    void move_pointer(int count, const std::function<void()> &wait_until_bound) override
    {
        const Point window = window_origin(wait_until_bound);
        weston_.move_pointer(count, {window.x + 100, window.y + 100});
    }

private:
    // The program's own surface on the shot, without the frame that the plugin draws around it in
    // subsurfaces of its own: where Weston placed the surface that has the keyboard, as large as
    // Weston has it, so that a content of another size shows as a wrong frame.
    Seen content_of_decorated(const Image &shot) const
    {
        const auto place = weston_.focused_surface();
        if (!place) {
            return "no window has the keyboard";
        }
        if (auto content = crop(shot, place->origin, place->size)) {
            return *content;
        }
        return "the window's surface is not wholly on the output";
    }

    // Where the program's window is on the output, once the compositor has a pointer that the
    // program has bound: the first call adds one and waits for the program to bind it, so it
    // must come while the program runs.
    Point window_origin(const std::function<void()> &wait_until_bound)
    {
        if (window_origin_) {
            return *window_origin_;
        }
        // Found before the cursor shows.
        const auto shot = weston_.screenshot();
        const auto window = shot ? content_origin(*shot, weston_desktop_colour) : std::nullopt;
        if (!window) {
            throw std::runtime_error("the window is not on the output");
        }
        weston_.add_pointer();
        wait_until_bound();
        window_origin_ = window;
        return *window;
    }

    Weston weston_;
    std::optional<std::string> plugins_dir_;
    std::optional<Point> window_origin_;
};

}  // namespace

std::unique_ptr<WindowSystem> wayland_window_system(std::unique_ptr<Compositor> compositor)
{
    return std::make_unique<WaylandSystem>(std::move(compositor));
}

std::unique_ptr<WindowSystem> wayland_window_system(const std::string &runtime_file)
{
    const char *plugins_dir = std::getenv("E2E_LIBDECOR_PLUGIN_DIR");
    return wayland_window_system(std::make_unique<WestonCompositor>(
        runtime_file,
        plugins_dir != nullptr ? std::optional<std::string>(plugins_dir) : std::nullopt));
}
