// Makes the desktop of a Wine session and keeps it up until the session ends.
//
// Wine starts its desktop process for the first program that asks for the desktop, and waits
// until that process has made the desktop's windows: the desktop window, then the parent of every
// message-only window. A program that asks in between, while a desktop process started some other
// way is still making them, is handed the desktop without that parent, and Wine then makes each of
// its message-only windows (COM's, for one) a hidden top-level window with an X window of its own.
//
// This program is that first program. Once the desktop is made, it prints "ready" and waits,
// since Wine closes the desktop a second after the last program that used it ends. It prints what
// went wrong instead, and ends with 1, when the desktop has no parent for message-only windows.
#include <windows.h>

#include <cstdio>

namespace {

bool message_only_windows_have_their_parent()
{
    HWND probe = CreateWindowExW(0, L"STATIC", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    if (probe == nullptr) {
        return false;
    }
    const bool message_only = GetAncestor(probe, GA_PARENT) != GetDesktopWindow();
    DestroyWindow(probe);
    return message_only;
}

}  // namespace

int main()
{
    if (GetDesktopWindow() == nullptr || !message_only_windows_have_their_parent()) {
        std::puts("Wine's desktop has no parent for message-only windows");
        return 1;
    }
    std::puts("ready");
    std::fflush(stdout);
    Sleep(INFINITE);
}
