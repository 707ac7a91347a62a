// The desktops suite's hand on a private mutter (tests/desktops/mutter/mutter.sh starts it): one
// long-lived client of mutter's own remote desktop and screen cast interfaces on the compositor's
// session bus, since mutter ends a session when its client's connection closes. It records the
// monitor into a PipeWire stream whose node it writes to NODE_FILE, for captures to read, and is
// the user at mutter's keyboard. It reads one command a line from the FIFO:
//   down CODE, up CODE   press or let go of the key with Linux input code CODE (1 is Escape)
//   close                Alt+F4, the shell's own shortcut for closing the focused window
//   motions N X Y        move the pointer N times, each to another place of the 320 x 240 pixels
//                        of the monitor from (X, Y): (X + i % 320, Y + i % 240)
// Usage: mutter-control FIFO NODE_FILE, with DBUS_SESSION_BUS_ADDRESS naming mutter's bus.
#include <dbus/dbus.h>

#include <linux/input-event-codes.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

constexpr const char *remote_desktop_name = "org.gnome.Mutter.RemoteDesktop";
constexpr const char *screen_cast_name = "org.gnome.Mutter.ScreenCast";
constexpr int call_timeout_ms = 10000;
constexpr auto name_wait = std::chrono::seconds(20);

// A D-Bus error as the exception that ends this client.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A message that frees itself.
class Message {
public:
    explicit Message(DBusMessage *message) : message_(message)
    {
        if (message_ == nullptr) {
            throw Error("out of memory for a D-Bus message");
        }
    }
    ~Message() { dbus_message_unref(message_); }
    Message(const Message &) = delete;
    Message &operator=(const Message &) = delete;
    DBusMessage *get() const { return message_; }

private:
    DBusMessage *message_;
};

// Sends the call and waits for its reply; throws with the error's text when it fails.
Message call(DBusConnection *bus, const Message &message)
{
    DBusError error;
    dbus_error_init(&error);
    DBusMessage *reply =
        dbus_connection_send_with_reply_and_block(bus, message.get(), call_timeout_ms, &error);
    if (reply == nullptr) {
        const std::string text = std::string(dbus_message_get_member(message.get())) + ": " +
                                 (error.message != nullptr ? error.message : "no reply");
        dbus_error_free(&error);
        throw Error(text);
    }
    return Message(reply);
}

Message method(const char *service, const std::string &path, const char *interface,
               const char *name)
{
    return Message(dbus_message_new_method_call(service, path.c_str(), interface, name));
}

// The object path that a reply carries as its only value.
std::string path_of(const Message &reply)
{
    const char *path = nullptr;
    if (!dbus_message_get_args(reply.get(), nullptr, DBUS_TYPE_OBJECT_PATH, &path,
                               DBUS_TYPE_INVALID)) {
        throw Error("a reply without an object path");
    }
    return path;
}

// Appends a{sv} with one entry, or none when key is null.
template <typename Value>
void append_properties(const Message &message, const char *key, int type, Value value)
{
    DBusMessageIter args, dict, entry, variant;
    dbus_message_iter_init_append(message.get(), &args);
    dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &dict);
    if (key != nullptr) {
        const char signature[] = {static_cast<char>(type), '\0'};
        dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
        dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, signature, &variant);
        dbus_message_iter_append_basic(&variant, type, &value);
        dbus_message_iter_close_container(&entry, &variant);
        dbus_message_iter_close_container(&dict, &entry);
    }
    dbus_message_iter_close_container(&args, &dict);
}

// Waits until mutter has taken the name on its bus.
void wait_for_name(DBusConnection *bus, const char *name)
{
    const auto deadline = std::chrono::steady_clock::now() + name_wait;
    while (dbus_bus_name_has_owner(bus, name, nullptr) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            throw Error(std::string("mutter never took the name ") + name);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The remote desktop session's id, by which a screen cast session joins it.
std::string session_id(DBusConnection *bus, const std::string &session)
{
    Message get = method(remote_desktop_name, session, DBUS_INTERFACE_PROPERTIES, "Get");
    const char *interface = "org.gnome.Mutter.RemoteDesktop.Session";
    const char *property = "SessionId";
    dbus_message_append_args(get.get(), DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property,
                             DBUS_TYPE_INVALID);
    const Message reply = call(bus, get);
    DBusMessageIter args, variant;
    dbus_message_iter_init(reply.get(), &args);
    dbus_message_iter_recurse(&args, &variant);
    const char *id = nullptr;
    if (dbus_message_iter_get_arg_type(&variant) != DBUS_TYPE_STRING) {
        throw Error("the remote desktop session has no SessionId");
    }
    dbus_message_iter_get_basic(&variant, &id);
    return id;
}

// Waits for the stream's PipeWireStreamAdded signal and returns its node.
unsigned wait_for_node(DBusConnection *bus, const std::string &stream)
{
    const auto deadline = std::chrono::steady_clock::now() + name_wait;
    while (std::chrono::steady_clock::now() < deadline) {
        dbus_connection_read_write(bus, 100);
        while (DBusMessage *raw = dbus_connection_pop_message(bus)) {
            const Message message(raw);
            dbus_uint32_t node = 0;
            if (dbus_message_is_signal(raw, "org.gnome.Mutter.ScreenCast.Stream",
                                       "PipeWireStreamAdded") &&
                stream == dbus_message_get_path(raw) &&
                dbus_message_get_args(raw, nullptr, DBUS_TYPE_UINT32, &node, DBUS_TYPE_INVALID)) {
                return node;
            }
        }
    }
    throw Error("the screen cast stream never reached PipeWire");
}

class Desktop {
public:
    explicit Desktop(DBusConnection *bus) : bus_(bus) {}

    // Starts a remote desktop session with a screen cast of the primary monitor in it; returns
    // the stream's PipeWire node.
    unsigned start()
    {
        wait_for_name(bus_, remote_desktop_name);
        wait_for_name(bus_, screen_cast_name);
        session_ = path_of(call(bus_, method(remote_desktop_name, "/org/gnome/Mutter/RemoteDesktop",
                                             remote_desktop_name, "CreateSession")));
        const std::string id = session_id(bus_, session_);
        Message cast = method(screen_cast_name, "/org/gnome/Mutter/ScreenCast", screen_cast_name,
                              "CreateSession");
        append_properties(cast, "remote-desktop-session-id", DBUS_TYPE_STRING, id.c_str());
        const std::string cast_session = path_of(call(bus_, cast));
        Message record = method(screen_cast_name, cast_session,
                                "org.gnome.Mutter.ScreenCast.Session", "RecordMonitor");
        const char *primary = "";
        dbus_message_append_args(record.get(), DBUS_TYPE_STRING, &primary, DBUS_TYPE_INVALID);
        append_properties(record, "cursor-mode", DBUS_TYPE_UINT32, dbus_uint32_t{0});  // hidden
        stream_ = path_of(call(bus_, record));
        const std::string rule = "type='signal',path='" + stream_ + "'";
        dbus_bus_add_match(bus_, rule.c_str(), nullptr);
        call(bus_, session_method("Start"));
        const unsigned node = wait_for_node(bus_, stream_);
        // The seat has no keyboard until the first key, which it gives to no one.
        key(KEY_LEFTSHIFT, true);
        key(KEY_LEFTSHIFT, false);
        return node;
    }

    void key(unsigned code, bool pressed)
    {
        Message notify = session_method("NotifyKeyboardKeycode");
        dbus_uint32_t keycode = code;
        dbus_bool_t state = pressed ? TRUE : FALSE;
        dbus_message_append_args(notify.get(), DBUS_TYPE_UINT32, &keycode, DBUS_TYPE_BOOLEAN,
                                 &state, DBUS_TYPE_INVALID);
        call(bus_, notify);
    }

    void motions(int count, double x, double y)
    {
        for (int i = 0; i < count; ++i) {
            Message notify = session_method("NotifyPointerMotionAbsolute");
            const char *stream = stream_.c_str();
            double at_x = x + i % 320, at_y = y + i % 240;
            dbus_message_append_args(notify.get(), DBUS_TYPE_STRING, &stream, DBUS_TYPE_DOUBLE,
                                     &at_x, DBUS_TYPE_DOUBLE, &at_y, DBUS_TYPE_INVALID);
            call(bus_, notify);
        }
    }

private:
    Message session_method(const char *name) const
    {
        return method(remote_desktop_name, session_, "org.gnome.Mutter.RemoteDesktop.Session",
                      name);
    }

    DBusConnection *bus_;
    std::string session_;
    std::string stream_;
};

void run(Desktop &desktop, const std::string &line)
{
    unsigned code = 0;
    int count = 0, x = 0, y = 0;
    if (std::sscanf(line.c_str(), "down %u", &code) == 1) {
        desktop.key(code, true);
    } else if (std::sscanf(line.c_str(), "up %u", &code) == 1) {
        desktop.key(code, false);
    } else if (std::sscanf(line.c_str(), "motions %d %d %d", &count, &x, &y) == 3) {
        desktop.motions(count, x, y);
    } else if (line == "close") {
        desktop.key(KEY_LEFTALT, true);
        desktop.key(KEY_F4, true);
        desktop.key(KEY_F4, false);
        desktop.key(KEY_LEFTALT, false);
    } else {
        std::cerr << "mutter-control: unknown command: " << line << '\n';
    }
}

// Writes the node to the file whole: a reader sees either no file or all of it.
void publish_node(const std::string &file, unsigned node)
{
    const std::string partial = file + ".partial";
    std::ofstream(partial) << node << '\n';
    if (std::rename(partial.c_str(), file.c_str()) != 0) {
        throw Error("cannot write " + file);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::cerr << "usage: mutter-control FIFO NODE_FILE\n";
        return 2;
    }
    try {
        DBusError error;
        dbus_error_init(&error);
        DBusConnection *bus = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
        if (bus == nullptr) {
            throw Error(std::string("no session bus: ") + error.message);
        }
        dbus_connection_set_exit_on_disconnect(bus, FALSE);
        Desktop desktop(bus);
        publish_node(argv[2], desktop.start());
        std::cerr << "mutter-control: ready\n";
        // Open for writing too, so that the FIFO never reads as ended between two writers.
        std::fstream fifo(argv[1], std::ios::in | std::ios::out);
        for (std::string line; std::getline(fifo, line);) {
            std::cerr << "mutter-control: " << line << '\n';
            run(desktop, line);
        }
    } catch (const Error &error) {
        std::cerr << "mutter-control: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
