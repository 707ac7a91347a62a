// Prints what a Windows shortcut (.lnk) starts, read with the shell's own IShellLink, as the Start
// menu reads it: its target, working folder, arguments and icon, one "name=value" line each, in
// UTF-8. Ends with 1, saying why, when the file is not a shortcut it can read.
#include <windows.h>

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <string>

namespace {

// The UTF-8 form of a UTF-16 string.
std::string utf8(const wchar_t *text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? static_cast<std::size_t>(size - 1) : 0, '\0');
    if (size > 1) {
        WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    }
    return out;
}

// Prints one "name=value" line.
void print(const char *name, const wchar_t *value)
{
    std::printf("%s=%s\n", name, utf8(value).c_str());
}

// Prints the shortcut's fields, or says why it cannot.
int describe(IShellLinkW *link, const wchar_t *path)
{
    IPersistFile *file = nullptr;
    if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file)))) {
        std::puts("the shell link has no IPersistFile");
        return 1;
    }
    const HRESULT loaded = file->Load(path, STGM_READ);
    file->Release();
    if (FAILED(loaded)) {
        std::printf("cannot load the shortcut: error 0x%08lx\n",
                    static_cast<unsigned long>(loaded));
        return 1;
    }
    wchar_t text[MAX_PATH * 4] = {};
    int icon_index = 0;
    link->GetPath(text, MAX_PATH * 4, nullptr, SLGP_RAWPATH);
    print("target", text);
    link->GetWorkingDirectory(text, MAX_PATH * 4);
    print("working_folder", text);
    link->GetArguments(text, MAX_PATH * 4);
    print("arguments", text);
    link->GetIconLocation(text, MAX_PATH * 4, &icon_index);
    print("icon", text);
    std::printf("icon_index=%d\n", icon_index);
    return 0;
}

}  // namespace

// The entry point of a -municode program, with its arguments in UTF-16; MinGW declares none.
int wmain(int argc, wchar_t **argv);

int wmain(int argc, wchar_t **argv)
{
    if (argc != 2) {
        std::puts("usage: shortcut_reader FILE.lnk");
        return 2;
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        std::puts("COM did not start");
        return 1;
    }
    IShellLinkW *link = nullptr;
    int status = 1;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void **>(&link)))) {
        status = describe(link, argv[1]);
        link->Release();
    } else {
        std::puts("the shell's link object could not be made");
    }
    CoUninitialize();
    return status;
}
