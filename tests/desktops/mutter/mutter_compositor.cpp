#include "mutter_compositor.h"

#include "bounds.h"
#include "server_logs.h"
#include "temporary_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>

namespace {

// The names mutter.sh gives mutter's socket, the control FIFO, the file with the screen cast's
// PipeWire node, and the empty folder for libdecor.
constexpr const char *socket_name = "wayland-test";
constexpr const char *control_name = "control";
constexpr const char *node_name = "node";
constexpr const char *no_plugins_name = "no-libdecor-plugins";
// The processes mutter.sh starts, each with its NAME.pid and NAME.log in the script's folder;
// mutter first, since once it ends mutter.sh's watcher ends the rest.
constexpr std::array<const char *, 5> server_processes = {"mutter", "dbus-daemon", "pipewire",
                                                          "wireplumber", "mutter-control"};
const auto capture_timeout = scaled(std::chrono::seconds(10));
const auto script_timeout = scaled(std::chrono::seconds(30));

// How far a channel of mutter's desktop moves between two frames: its background is dithered
// with noise that is drawn anew wherever a frame redraws it.
constexpr int desktop_noise = 2;

// True when two colours differ by more than the desktop's noise in a channel.
bool distinct(std::uint32_t a, std::uint32_t b)
{
    for (int shift = 0; shift <= 16; shift += 8) {
        const int channel_a = static_cast<int>((a >> shift) & 0xff);
        const int channel_b = static_cast<int>((b >> shift) & 0xff);
        if (std::abs(channel_a - channel_b) > desktop_noise) {
            return true;
        }
    }
    return false;
}

// The smallest part of image that holds every pixel that differs from reference by more than
// the desktop's noise; nullopt when none does, or when their sizes differ.
std::optional<ImagePart> difference(const Image &image, const Image &reference)
{
    if (image.width != reference.width || image.height != reference.height) {
        return std::nullopt;
    }
    return bounding_part(
        image, [&](int x, int y) { return distinct(image.at(x, y), reference.at(x, y)); });
}

// True while the process whose number the file holds runs (a zombie does not count).
bool runs(const std::filesystem::path &pid_file)
{
    std::ifstream stream(pid_file);
    std::string pid;
    if (!std::getline(stream, pid) || pid.empty()) {
        return false;
    }
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return false;
    }
    const auto end_of_name = line.rfind(") ");
    return end_of_name != std::string::npos && line.substr(end_of_name + 2, 1) != "Z";
}

}  // namespace

PrivateMutter::PrivateMutter(const std::string &script, const std::string &control,
                             const std::filesystem::path &folder)
    : script_(script), folder_(folder)
{
    for (const char *name : server_processes) {
        add_server_log(folder_ / (std::string(name) + ".log"));
    }
    Child start(
        {"/bin/bash", script_, "start", folder_.string(), control, std::to_string(getpid())}, {});
    const auto exit = start.wait_for_exit(script_timeout);
    if (!exit || !exit->exited || exit->status != 0) {
        throw std::runtime_error("the private mutter did not start:\n" + start.output());
    }
    std::ifstream runtime(folder_ / "runtime");
    if (!std::getline(runtime, runtime_dir_) || runtime_dir_.empty()) {
        throw std::runtime_error("mutter.sh named no runtime folder");
    }
}

PrivateMutter::~PrivateMutter()
{
    Child stop({"/bin/bash", script_, "stop", folder_.string()}, {});
    stop.wait_for_exit(script_timeout);
}

std::string PrivateMutter::ended() const
{
    for (const char *name : server_processes) {
        if (!runs(folder_ / (std::string(name) + ".pid"))) {
            return std::string("the private ") + name + " has ended (its log, " + name +
                   ".log, is kept with the case's logs)";
        }
    }
    return "";
}

namespace {

class MutterCompositor final : public Compositor {
public:
    explicit MutterCompositor(const PrivateMutter &mutter)
        : mutter_(mutter), runtime_dir_(mutter.runtime_dir())
    {
        std::ifstream node(runtime_dir_ + "/" + node_name);
        if (!std::getline(node, node_) || node_.empty()) {
            throw std::runtime_error("mutter-control named no screen cast node");
        }
        auto desktop = capture();
        if (!desktop) {
            throw std::runtime_error("no capture of mutter's empty desktop: " + why_not());
        }
        desktop_ = std::move(*desktop);
    }

    EnvChanges client_environment() const override
    {
        return wayland_session_environment(runtime_dir_, socket_name,
                                           runtime_dir_ + "/" + no_plugins_name);
    }

    Seen shown() override
    {
        const auto shot = capture();
        if (!shot) {
            return "no capture of mutter's monitor: " + why_not();
        }
        if (const auto window = difference(*shot, desktop_)) {
            return crop(*shot, window->origin, window->size).value();
        }
        return "nothing on mutter's monitor but the desktop";
    }

    void key_down(const Key &key) override { send("down " + std::to_string(key.code)); }
    void key_up(const Key &key) override { send("up " + std::to_string(key.code)); }
    // Alt+F4, which mutter answers with xdg_toplevel.close to the focused window.
    void request_close() override { send("close"); }
    // Mutter passes on the shortcut's Alt and the release of its F4.
    std::vector<std::string> close_request_input() const override
    {
        return {"key 56 pressed", "close", "key 62 released", "key 56 released"};
    }

    void move_pointer(int count, const std::function<void()> &wait_until_bound) override
    {
        const Point at = pointer_start(wait_until_bound);
        send("motions " + std::to_string(count) + " " + std::to_string(at.x) + " " +
             std::to_string(at.y));
    }

private:
    // The monitor as mutter's screen cast shows it now, or nullopt when the capture fails.
    std::optional<Image> capture() const
    {
        const TemporaryFolder folder("capture");
        const std::string png = (folder.path() / "monitor.png").string();
        // The private PipeWire, which the variables of a user's own would override.
        EnvChanges environment = without_desktop_session();
        environment["XDG_RUNTIME_DIR"] = runtime_dir_;
        for (const char *name : {"PIPEWIRE_REMOTE", "PIPEWIRE_RUNTIME_DIR", "PIPEWIRE_CORE"}) {
            environment[name] = std::nullopt;
        }
        Child pipeline({"/usr/bin/env", "gst-launch-1.0", "-q", "pipewiresrc", "path=" + node_,
                        "num-buffers=1", "!", "videoconvert", "!", "pngenc", "!", "filesink",
                        "location=" + png},
                       environment);
        const auto exit = pipeline.wait_for_exit(capture_timeout);
        if (!exit || !exit->exited || exit->status != 0) {
            last_failure_ = exit ? "gst-launch-1.0 " + describe(*exit) + ": " + pipeline.output()
                                 : "gst-launch-1.0 took no frame within the bound";
            return std::nullopt;
        }
        auto file = read_png(png);
        if (!file) {
            last_failure_ = "gst-launch-1.0 wrote no PNG file";
            return std::nullopt;
        }
        return file->image;
    }

    // Why the last capture failed: a server of mutter's that ended, else the capture's own error.
    std::string why_not() const
    {
        const std::string ended = mutter_.ended();
        return ended.empty() ? last_failure_ : ended;
    }

    // Writes one command to mutter-control's FIFO; a FIFO without its reader fails at once.
    void send(const std::string &command) const
    {
        const std::string path = runtime_dir_ + "/" + control_name;
        const int fifo = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fifo < 0) {
            throw std::runtime_error("cannot reach mutter-control (" +
                                     std::string(strerror(errno)) + "): " + why_not());
        }
        const std::string line = command + "\n";
        const auto written = write(fifo, line.data(), line.size());
        close(fifo);
        if (written != static_cast<ssize_t>(line.size())) {
            throw std::runtime_error("cannot write to mutter-control: " + why_not());
        }
    }

    // Where the pointer moves from over the program's window; the first call gives mutter's seat
    // its pointer, with a first motion that it gives to no one, and waits for the program to bind
    // it, so it must come while the program runs.
    Point pointer_start(const std::function<void()> &wait_until_bound)
    {
        if (pointer_start_) {
            return *pointer_start_;
        }
        const auto shot = capture();
        const auto window = shot ? difference(*shot, desktop_) : std::nullopt;
        if (!window) {
            throw std::runtime_error("the window is not on mutter's monitor");
        }
        const Point at = window->origin;
        send("motions 1 " + std::to_string(at.x) + " " + std::to_string(at.y));
        wait_until_bound();
        pointer_start_ = Point{at.x + 100, at.y + 100};
        return *pointer_start_;
    }

    const PrivateMutter &mutter_;
    std::string runtime_dir_;
    std::string node_;
    Image desktop_;
    std::optional<Point> pointer_start_;
    mutable std::string last_failure_;
};

}  // namespace

std::unique_ptr<WindowSystem> mutter_window_system()
{
    const char *script = std::getenv("MUTTER_SCRIPT");
    const char *control = std::getenv("MUTTER_CONTROL");
    if (script == nullptr || control == nullptr) {
        throw std::runtime_error("no private mutter: run the tests with ctest, which says how to "
                                 "start one (MUTTER_SCRIPT and MUTTER_CONTROL)");
    }
    static const TemporaryFolder folder("mutter");
    static const PrivateMutter own(script, control, folder.path());
    return wayland_window_system(std::make_unique<MutterCompositor>(own));
}
