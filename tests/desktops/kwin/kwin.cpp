#include "kwin.h"

#include "bounds.h"
#include "process.h"
#include "server_logs.h"

#include <dbus/dbus.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace {

// The names kwin.sh gives KWin's socket, the file of its bus's address, the key client's FIFO
// and the empty folder for libdecor, all in the runtime folder.
constexpr const char *socket_name = "wayland-kwin";
constexpr const char *bus_file = "bus";
constexpr const char *keys_fifo = "keys";
constexpr const char *no_plugins_name = "no-libdecor-plugins";
const auto script_timeout = scaled(std::chrono::seconds(30));
const auto call_timeout = scaled(std::chrono::seconds(10));

// QImage's formats, in which ScreenShot2 hands over a raw image: 32 bits a pixel, either one
// native 0xAARRGGBB word or the bytes R, G, B, A.
constexpr std::uint32_t format_rgb32 = 4;
constexpr std::uint32_t format_argb32_premultiplied = 6;
constexpr std::uint32_t format_rgbx8888 = 16;
constexpr std::uint32_t format_rgba8888_premultiplied = 18;

// The first line of a file, or "" when it has none.
std::string first_line(const std::string &path)
{
    std::ifstream stream(path);
    std::string line;
    std::getline(stream, line);
    return line;
}

struct MessageUnref {
    void operator()(DBusMessage *message) const { dbus_message_unref(message); }
};
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

// A method call to KWin.
Message kwin_call(const char *path, const char *interface, const char *method)
{
    return Message(dbus_message_new_method_call("org.kde.KWin", path, interface, method));
}

// Adds one boolean option to an a{sv} being written.
void append_option(DBusMessageIter &dict, const char *key, bool value)
{
    DBusMessageIter entry;
    DBusMessageIter variant;
    const dbus_bool_t flag = value ? TRUE : FALSE;
    dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
    dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, DBUS_TYPE_BOOLEAN_AS_STRING,
                                     &variant);
    dbus_message_iter_append_basic(&variant, DBUS_TYPE_BOOLEAN, &flag);
    dbus_message_iter_close_container(&entry, &variant);
    dbus_message_iter_close_container(&dict, &entry);
}

// The unsigned values of a reply's a{sv} (the capture's width, height, stride and format).
std::map<std::string, std::uint32_t> unsigned_results(DBusMessage *reply)
{
    std::map<std::string, std::uint32_t> results;
    DBusMessageIter args;
    DBusMessageIter dict;
    if (!dbus_message_iter_init(reply, &args) ||
        dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_ARRAY) {
        return results;
    }
    dbus_message_iter_recurse(&args, &dict);
    for (; dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY;
         dbus_message_iter_next(&dict)) {
        DBusMessageIter entry;
        DBusMessageIter variant;
        const char *key = nullptr;
        dbus_message_iter_recurse(&dict, &entry);
        dbus_message_iter_get_basic(&entry, &key);
        dbus_message_iter_next(&entry);
        dbus_message_iter_recurse(&entry, &variant);
        if (dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_UINT32) {
            dbus_uint32_t value = 0;
            dbus_message_iter_get_basic(&variant, &value);
            results[key] = value;
        }
    }
    return results;
}

// Everything written to fd until its writers close it, or nullopt when that takes longer than
// timeout.
std::optional<std::vector<unsigned char>> read_all(int fd, std::chrono::milliseconds timeout)
{
    std::vector<unsigned char> data;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd readable{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0) {
            return std::nullopt;
        }
        unsigned char buffer[65536];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) {
            return data;
        }
        data.insert(data.end(), buffer, buffer + got);
    }
}

// The raw image as 0xRRGGBB pixels, or why it cannot be read.
std::variant<Image, std::string> image_of(const std::vector<unsigned char> &data,
                                          const std::map<std::string, std::uint32_t> &results)
{
    const auto value = [&](const std::string &key) {
        const auto found = results.find(key);
        return found == results.end() ? 0U : found->second;
    };
    const std::uint32_t width = value("width");
    const std::uint32_t height = value("height");
    const std::uint32_t stride = value("stride");
    const std::uint32_t format = value("format");
    const bool word = format >= format_rgb32 && format <= format_argb32_premultiplied;
    const bool bytes = format >= format_rgbx8888 && format <= format_rgba8888_premultiplied;
    if (!word && !bytes) {
        return "the capture is in QImage format " + std::to_string(format) +
               ", which the tests do not read";
    }
    if (width == 0 || height == 0 || stride < width * 4 || data.size() < stride * height) {
        return "the capture is " + std::to_string(data.size()) + " bytes, not " +
               std::to_string(width) + "x" + std::to_string(height) + " with a stride of " +
               std::to_string(stride);
    }
    Image image{static_cast<int>(width), static_cast<int>(height), {}};
    image.pixels.reserve(std::size_t{width} * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const unsigned char *p = &data[std::size_t{y} * stride + std::size_t{x} * 4];
            // A native word on this little-endian machine is the bytes B, G, R, A.
            const std::uint32_t r = word ? p[2] : p[0];
            const std::uint32_t g = p[1];
            const std::uint32_t b = word ? p[0] : p[2];
            image.pixels.push_back(r << 16 | g << 8 | b);
        }
    }
    return image;
}

// A connection of the tests' own to KWin's private session bus.
class KWinBus {
public:
    explicit KWinBus(const std::string &address)
    {
        DBusError error;
        dbus_error_init(&error);
        connection_ = dbus_connection_open_private(address.c_str(), &error);
        if (connection_ != nullptr && !dbus_bus_register(connection_, &error)) {
            close();
        }
        if (connection_ == nullptr) {
            const std::string text = error.message != nullptr ? error.message : "";
            dbus_error_free(&error);
            throw std::runtime_error("cannot reach KWin's session bus at " + address + ": " + text);
        }
    }
    ~KWinBus() { close(); }
    KWinBus(const KWinBus &) = delete;
    KWinBus &operator=(const KWinBus &) = delete;

    // Sends call; with read_pipe, reads what KWin writes into a pipe that the call passed it
    // meanwhile. Returns the reply, or throws with KWin's error.
    Message call(Message call, const std::function<void()> &read_pipe = {}) const
    {
        DBusPendingCall *pending = nullptr;
        if (!dbus_connection_send_with_reply(connection_, call.get(), &pending,
                                             static_cast<int>(call_timeout.count())) ||
            pending == nullptr) {
            throw std::runtime_error("cannot send to KWin's session bus");
        }
        dbus_connection_flush(connection_);
        // The message holds a copy of each descriptor it passes: the pipe ends for its reader
        // only once every copy of its writing end is closed.
        call.reset();
        if (read_pipe) {
            read_pipe();
        }
        dbus_pending_call_block(pending);
        Message reply(dbus_pending_call_steal_reply(pending));
        dbus_pending_call_unref(pending);
        if (!reply) {
            throw std::runtime_error("no reply from KWin");
        }
        DBusError error;
        dbus_error_init(&error);
        if (dbus_set_error_from_message(&error, reply.get())) {
            const std::string text = std::string(error.name) + ": " + error.message;
            dbus_error_free(&error);
            throw std::runtime_error(text);
        }
        return reply;
    }

private:
    void close()
    {
        if (connection_ != nullptr) {
            dbus_connection_close(connection_);
            dbus_connection_unref(connection_);
            connection_ = nullptr;
        }
    }

    DBusConnection *connection_ = nullptr;
};

// The text in a Properties.Get reply's variant, or "" when it holds another type.
std::string string_result(DBusMessage *reply)
{
    DBusMessageIter args;
    DBusMessageIter variant;
    if (!dbus_message_iter_init(reply, &args) ||
        dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_VARIANT) {
        return "";
    }
    dbus_message_iter_recurse(&args, &variant);
    if (dbus_message_iter_get_arg_type(&variant) != DBUS_TYPE_STRING) {
        return "";
    }
    const char *text = nullptr;
    dbus_message_iter_get_basic(&variant, &text);
    return text;
}

// KWin as the cases' compositor: see kwin.h.
class KWinCompositor final : public Compositor {
public:
    explicit KWinCompositor(const std::string &runtime_dir)
        : runtime_dir_(runtime_dir), bus_(first_line(runtime_dir + "/" + bus_file))
    {
    }

    EnvChanges client_environment() const override
    {
        return wayland_session_environment(runtime_dir_, socket_name,
                                           runtime_dir_ + "/" + no_plugins_name);
    }

    // The active window's content, without the decoration that KWin would draw around it.
    Seen shown() override
    {
        int pipe_ends[2];
        if (pipe2(pipe_ends, O_CLOEXEC) != 0) {
            return "no pipe for the capture";
        }
        Message call = kwin_call("/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2",
                                 "CaptureActiveWindow");
        DBusMessageIter args;
        DBusMessageIter options;
        dbus_message_iter_init_append(call.get(), &args);
        dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &options);
        append_option(options, "include-decoration", false);
        append_option(options, "include-cursor", false);
        dbus_message_iter_close_container(&args, &options);
        dbus_message_iter_append_basic(&args, DBUS_TYPE_UNIX_FD, &pipe_ends[1]);
        std::optional<std::vector<unsigned char>> data;
        try {
            const Message reply = bus_.call(std::move(call), [&] {
                ::close(pipe_ends[1]);
                data = read_all(pipe_ends[0], call_timeout);
            });
            ::close(pipe_ends[0]);
            if (!data) {
                return "KWin wrote no whole capture into the pipe";
            }
            return image_of(*data, unsigned_results(reply.get()));
        } catch (const std::runtime_error &error) {
            ::close(pipe_ends[0]);
            return std::string("KWin captured no window: ") + error.what();
        }
    }

    void key_down(const Key &key) override { send("down " + std::to_string(key.code)); }
    void key_up(const Key &key) override { send("up " + std::to_string(key.code)); }

    // What the window's close button and Alt+F4 do: closeWindow() on the active window, from a
    // KWin script of the tests' own.
    void request_close() override
    {
        const std::string name = "sdl3-window-tests-close-" + std::to_string(++scripts_);
        const std::string path = runtime_dir_ + "/" + name + ".js";
        std::ofstream(path) << "const window = workspace.activeWindow !== undefined\n"
                               "    ? workspace.activeWindow : workspace.activeClient;\n"
                               "print('closing', window ? window.caption : 'no window');\n"
                               "if (window) window.closeWindow();\n";
        Message load = kwin_call("/Scripting", "org.kde.kwin.Scripting", "loadScript");
        const char *path_arg = path.c_str();
        const char *name_arg = name.c_str();
        dbus_message_append_args(load.get(), DBUS_TYPE_STRING, &path_arg, DBUS_TYPE_STRING,
                                 &name_arg, DBUS_TYPE_INVALID);
        bus_.call(std::move(load));
        bus_.call(kwin_call("/Scripting", "org.kde.kwin.Scripting", "start"));
    }

    // Motion over the middle of the output, where KWin places the window.
    void move_pointer(int count, const std::function<void()> &wait_until_bound) override
    {
        wait_until_bound();
        send("motions " + std::to_string(count) + " 352 264");
    }

private:
    // One command to the key client (kwin_keys.cpp).
    void send(const std::string &command) const
    {
        // Non-blocking, so that a key client that has gone fails the write instead of hanging it.
        const int fifo = open((runtime_dir_ + "/" + keys_fifo).c_str(), O_WRONLY | O_NONBLOCK);
        const std::string line = command + "\n";
        const bool written =
            fifo >= 0 && write(fifo, line.data(), line.size()) == static_cast<ssize_t>(line.size());
        if (fifo >= 0) {
            ::close(fifo);
        }
        if (!written) {
            throw std::runtime_error("cannot write to KWin's key client: is it still running?");
        }
    }

    std::string runtime_dir_;
    KWinBus bus_;
    int scripts_ = 0;
};

}  // namespace

PrivateKWin::PrivateKWin(const std::string &script, const std::string &keys) : script_(script)
{
    // Tied to this process, so that KWin ends with it however it ends.
    Child start(
        {"/bin/bash", script_, "start", folder_.path().string(), keys, std::to_string(getpid())},
        {});
    const auto exit = start.wait_for_exit(script_timeout);
    add_server_log(folder_.path() / "kwin.log");
    add_server_log(folder_.path() / "keys.log");
    if (!exit || !exit->exited || exit->status != 0) {
        failure_ =
            "the private KWin did not start (its log is kept with the case's):\n" + start.output();
    }
}

PrivateKWin::~PrivateKWin()
{
    Child stop({"/bin/bash", script_, "stop", folder_.path().string()}, {});
    stop.wait_for_exit(script_timeout);
}

std::string PrivateKWin::runtime_dir() const
{
    if (!failure_.empty()) {
        throw std::runtime_error(failure_);
    }
    return first_line((folder_.path() / "runtime").string());
}

std::string kwin_capture_missing(const std::string &runtime_dir)
{
    const KWinBus bus(first_line(runtime_dir + "/" + bus_file));
    Message get(dbus_message_new_method_call("org.kde.KWin", "/Compositor",
                                             "org.freedesktop.DBus.Properties", "Get"));
    const char *interface = "org.kde.kwin.Compositing";
    const char *property = "compositingType";
    dbus_message_append_args(get.get(), DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property,
                             DBUS_TYPE_INVALID);
    const std::string type = string_result(bus.call(std::move(get)).get());
    if (type.starts_with("gl")) {  // gl2, gles
        return "";
    }
    return "KWin composites with " + type +
           " here, not OpenGL: KWin 6 renders its virtual output with OpenGL only on a GPU's "
           "render node (/dev/dri/renderD*), and without OpenGL it offers no screenshot interface "
           "(ScreenShot2), through which the cases see the window";
}

std::unique_ptr<Compositor> kwin_compositor(const std::string &runtime_dir)
{
    return std::make_unique<KWinCompositor>(runtime_dir);
}
