#pragma once

#include <array>

// The controls of the main window as one table: what each is, where it sits and what it says.
enum class ControlKind { TextBox, Button, ListBox, Frame, Label, DropDown };

// Controls marked InFrame are placed relative to Frame1, all others to the client area.
enum class ControlParent { Client, InFrame };

struct ControlRow
{
    const char *name; // the control's objectName
    ControlKind kind;
    ControlParent parent;
    int left, top, width, height; // twips
    const char *caption; // caption or initial text
    int tabOrder;
    const char *accessibleName; // for fields: the label beside them
    const char *toolTip;
};

inline constexpr int ClientWidthTwips = 9885;
inline constexpr int ClientHeightTwips = 9120;

extern const std::array<ControlRow, 21> MainWindowControls;
