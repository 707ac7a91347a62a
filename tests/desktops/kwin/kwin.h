// KWin as a compositor of the end-to-end cases (the Compositor of support/wayland.h): a headless
// KWin of the case's own (kwin.sh), whose window facts are the program's own protocol trace, what
// it shows of the window its ScreenShot2 capture of the active window, its keys its fake input
// (kwin_keys), and its close a KWin script that closes the active window, as the user does.
#pragma once

#include "temporary_folder.h"
#include "wayland.h"

#include <memory>
#include <string>

// A KWin of this process's own, started by kwin.sh with the key client keys, and stopped when the
// object goes (or the process ends: kwin.sh ties KWin to it).
class PrivateKWin {
public:
    PrivateKWin(const std::string &script, const std::string &keys);
    ~PrivateKWin();
    PrivateKWin(const PrivateKWin &) = delete;
    PrivateKWin &operator=(const PrivateKWin &) = delete;

    // KWin's private runtime folder: its socket, its bus's address, the key client's FIFO. Throws
    // when KWin did not start, with what kwin.sh said; its logs stay with the failed case's.
    std::string runtime_dir() const;

private:
    std::string script_;
    std::string failure_;
    TemporaryFolder folder_{"kwin"};
};

// Why the KWin whose runtime folder is runtime_dir cannot show the cases the program's window, or
// "" when it can: it captures windows only when it composites with OpenGL.
std::string kwin_capture_missing(const std::string &runtime_dir);

// The Compositor of the KWin whose runtime folder is runtime_dir.
std::unique_ptr<Compositor> kwin_compositor(const std::string &runtime_dir);
