// GNOME's mutter, headless on Wayland, as a compositor of the end-to-end cases (wayland.h): a
// private one for each case's process (mutter.sh), its keyboard through its remote desktop
// interface and its monitor through its screen cast (mutter-control), the program's window facts
// from the program's own protocol trace.
#pragma once

#include "wayland.h"

#include <filesystem>
#include <memory>
#include <string>

// A mutter of a test's own: tests/desktops/mutter/mutter.sh on the folder given, which must
// outlive it, tied to this process, with its logs kept if a case fails (server_logs.h), also when
// it fails to start.
class PrivateMutter {
public:
    PrivateMutter(const std::string &script, const std::string &control,
                  const std::filesystem::path &folder);
    ~PrivateMutter();
    PrivateMutter(const PrivateMutter &) = delete;
    PrivateMutter &operator=(const PrivateMutter &) = delete;

    // The private runtime folder that holds mutter's socket, its bus and its control FIFO.
    const std::string &runtime_dir() const { return runtime_dir_; }
    // Which of mutter's processes (mutter, its bus, PipeWire, WirePlumber, mutter-control) has
    // ended, and where its log is; empty while all run.
    std::string ended() const;

private:
    std::string script_;
    std::filesystem::path folder_;
    std::string runtime_dir_;
};

// The cases' window system on this process's own mutter, started at the first call from
// MUTTER_SCRIPT and MUTTER_CONTROL (which ctest sets) and stopped when the process ends. What it
// shows of the program is everything on the monitor that differs from mutter's empty desktop, so
// that a decoration, a shadow or a larger surface shows as a wrong frame.
std::unique_ptr<WindowSystem> mutter_window_system();
