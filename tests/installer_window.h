#pragma once
// The installer's window as Wine shows it, for the test programs that read it: found by its
// title, "Pimbrake Setup" and after it the page's name (": License Agreement"); its controls'
// texts; UTF-8 output.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace installer_window {

inline BOOL CALLBACK findSetup(HWND window, LPARAM found)
{
    wchar_t title[256];
    GetWindowTextW(window, title, 256);
    if (IsWindowVisible(window) && std::wcsstr(title, L" Setup")) {
        *reinterpret_cast<HWND *>(found) = window;
        return FALSE;
    }
    return TRUE;
}

// The visible installer window, or none.
inline HWND setup()
{
    HWND found = nullptr;
    EnumWindows(findSetup, reinterpret_cast<LPARAM>(&found));
    return found;
}

inline std::wstring textOf(HWND window)
{
    const auto length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(std::size_t(length) + 1, L'\0');
    const auto copied =
        SendMessageW(window, WM_GETTEXT, WPARAM(length + 1), reinterpret_cast<LPARAM>(text.data()));
    text.resize(std::size_t(copied));
    return text;
}

inline void print(const std::wstring &text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string bytes(std::size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), bytes.data(), size, nullptr,
                        nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

} // namespace installer_window
