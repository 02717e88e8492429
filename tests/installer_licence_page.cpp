// Reads the licence page of an installer that Wine shows: waits for its window, goes on from the
// welcome page as Next does, and prints the page's button and the text of its licence box; then
// ends the installer.
#include "installer_window.h"

namespace {

using installer_window::print;
using installer_window::textOf;

BOOL CALLBACK findLicenceBox(HWND child, LPARAM found)
{
    wchar_t name[64];
    GetClassNameW(child, name, 64);
    if (IsWindowVisible(child) && std::wcsncmp(name, L"RichEdit", 8) == 0) {
        *reinterpret_cast<HWND *>(found) = child;
        return FALSE;
    }
    return TRUE;
}

HWND licenceBox(HWND setup)
{
    HWND box = nullptr;
    EnumChildWindows(setup, findLicenceBox, reinterpret_cast<LPARAM>(&box));
    return box;
}

} // namespace

int main()
{
    constexpr int NextButton = 1; // the id of NSIS's Next button
    HWND setup = nullptr;
    for (int tick = 0; tick < 600 && !setup; ++tick) {
        setup = installer_window::setup();
        if (!setup)
            Sleep(100);
    }
    if (!setup) {
        std::fputs("no installer window\n", stderr);
        return 1;
    }
    // The first page, once it takes Next: the licence page itself, or a page before it, left
    // with one Next (a second one could skip the licence page while it comes).
    HWND next = nullptr;
    for (int tick = 0; tick < 300; ++tick) {
        next = GetDlgItem(setup, NextButton);
        if (next && IsWindowEnabled(next))
            break;
        Sleep(100);
    }
    HWND box = licenceBox(setup);
    if (!box && next)
        SendMessageW(setup, WM_COMMAND, MAKEWPARAM(NextButton, BN_CLICKED),
                     reinterpret_cast<LPARAM>(next));
    for (int tick = 0; tick < 300 && !box; ++tick) {
        Sleep(100);
        box = licenceBox(setup);
    }
    int status = 0;
    if (box) {
        print(L"button: " + textOf(GetDlgItem(setup, NextButton)) + L"\n");
        print(textOf(box));
    } else {
        std::fputs("no licence page\n", stderr);
        status = 1;
    }
    std::fflush(stdout);
    DWORD process = 0;
    GetWindowThreadProcessId(setup, &process);
    if (HANDLE installer = OpenProcess(PROCESS_TERMINATE, FALSE, process)) {
        TerminateProcess(installer, 0);
        CloseHandle(installer);
    }
    return status;
}
