// Prints what the installer's page that Wine shows says, one control a line: its kind and its
// text, a check box with its state ("check box [x]: &Run Pimbrake"), a control that takes no
// input marked "(disabled)". Exits with 1 when no installer window shows.
#include "installer_window.h"

namespace {

using installer_window::print;
using installer_window::textOf;

std::wstring kindOf(HWND control)
{
    wchar_t name[64];
    GetClassNameW(control, name, 64);
    if (_wcsicmp(name, L"Button") != 0)
        return _wcsicmp(name, L"Static") == 0 ? L"text" : name;
    const auto style = GetWindowLongPtrW(control, GWL_STYLE) & BS_TYPEMASK;
    if (style == BS_CHECKBOX || style == BS_AUTOCHECKBOX) {
        const bool ticked = SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
        return ticked ? L"check box [x]" : L"check box [ ]";
    }
    return style == BS_GROUPBOX ? L"group" : L"button";
}

BOOL CALLBACK printControl(HWND control, LPARAM)
{
    if (!IsWindowVisible(control))
        return TRUE;
    const std::wstring text = textOf(control);
    if (text.empty())
        return TRUE;
    print(kindOf(control) + L": " + text + (IsWindowEnabled(control) ? L"" : L" (disabled)")
          + L"\n");
    return TRUE;
}

} // namespace

int main()
{
    const HWND setup = installer_window::setup();
    if (!setup) {
        std::fputs("no installer window\n", stderr);
        return 1;
    }
    print(L"window: " + textOf(setup) + L"\n");
    EnumChildWindows(setup, printControl, 0);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
