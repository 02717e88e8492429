// Reads the licence page of an installer that Wine shows: waits for its window (the one whose
// title ends in " Setup"), goes on from the welcome page as Next does, and prints the page's
// button and the text of its licence box; then ends the installer.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

BOOL CALLBACK findSetup(HWND window, LPARAM found)
{
    wchar_t title[256];
    const int length = GetWindowTextW(window, title, 256);
    constexpr int Ending = 6; // " Setup"
    if (IsWindowVisible(window) && length > Ending
        && std::wcscmp(title + length - Ending, L" Setup") == 0) {
        *reinterpret_cast<HWND *>(found) = window;
        return FALSE;
    }
    return TRUE;
}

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

std::wstring textOf(HWND window)
{
    const auto length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(std::size_t(length) + 1, L'\0');
    const auto copied =
        SendMessageW(window, WM_GETTEXT, WPARAM(length + 1), reinterpret_cast<LPARAM>(text.data()));
    text.resize(std::size_t(copied));
    return text;
}

void print(const std::wstring &text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string bytes(std::size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), bytes.data(), size, nullptr,
                        nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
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
        EnumWindows(findSetup, reinterpret_cast<LPARAM>(&setup));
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
