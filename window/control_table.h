/*
 * Describes the main window's controls as one compile-time table and ties rows to the pointers
 * through which the window's code reaches the finished widgets. A row can carry a pointer to a
 * member of MainWindowControls, so code that walks Rows can store a new widget without comparing
 * names. The checks at the end run over the table while compiling and stop the build when a member
 * is left out or bound twice, or when a row's kind disagrees with its member's type. A new member
 * and its row therefore have to be added together.
 */
#pragma once

#include <array>
#include <cstddef>
#include <variant>

// Declarations are enough here, because the header only forms pointers to these classes and never
// uses their contents; code that calls into a control needs the full class.
class EntryListView;
class QComboBox;
class QPushButton;
class TextField;

// The controls the window's code works with; each is filled by the row of the table below
// that creates it.
struct MainWindowControls
{
    // Null until the row bound to it has been turned into a widget, as are the members below. Keep
    // every member a plain object pointer: everyControlBoundOnce() counts them by dividing the
    // struct's size by that of one pointer.
    TextField *templateField = nullptr;
    QPushButton *addButton = nullptr;
    EntryListView *bufferView = nullptr;
    TextField *prefixField = nullptr;
    TextField *fromField = nullptr;
    QComboBox *digitCountBox = nullptr;
    TextField *suffixField = nullptr;
    TextField *toField = nullptr;
    TextField *patternField = nullptr;
    QPushButton *ruleButton = nullptr;
    EntryListView *resultsView = nullptr;
    QPushButton *continueButton = nullptr;
    QPushButton *exportButton = nullptr;
    QPushButton *exitButton = nullptr;
};

// The member of MainWindowControls a row fills, if any.
using ControlBinding =
    std::variant<std::monostate, TextField * MainWindowControls::*,
                 QPushButton * MainWindowControls::*, EntryListView * MainWindowControls::*,
                 QComboBox * MainWindowControls::*>;

// The controls of the main window as one table: what each is, where it sits and what it says.
enum class ControlKind { TextBox, Button, ListBox, Frame, Label, DropDown };

// Controls marked InFrame are placed relative to Frame1, all others to the client area.
enum class ControlParent { Client, InFrame };

// Rows are initialised by position, so the field order here is the table's column order. Swapping
// two neighbouring fields of the same type would still compile and silently change the meaning of
// every row.
struct ControlRow
{
    const char *name; // the control's objectName
    ControlKind kind;
    ControlParent parent;
    // A twip is 1/1440 inch, so 15 make a pixel at 96 dpi: txtSource, 8655 by 285, comes to 577 by
    // 19 pixels. For an InFrame row add the frame's origin: txtPre at 720, 480 lies at 840, 3840
    // in the client area.
    int left, top, width, height; // twips
    const char *caption; // caption or initial text
    // Independent of the row order: the 21 rows use 0 to 20 once each, and cmdContinue has 0
    // although it is the eighteenth row. The static checks don't cover these numbers.
    int tabOrder;
    const char *accessibleName; // for fields: the label beside them
    const char *toolTip;
    // Written as {} for a row that no member refers to, which selects std::monostate.
    ControlBinding binding;
};

// The rows have to fit inside by hand: Frame1 ends at 120 + 9615 = 9735, and the bottom buttons
// end at 8640 + 375 = 9015, within the height below.
inline constexpr int ClientWidthTwips = 9885;
inline constexpr int ClientHeightTwips = 9120;

namespace MainWindowLayout {

using Controls = MainWindowControls;
using enum ControlKind;
using enum ControlParent;

// clang-format off
inline constexpr auto Rows = std::to_array<ControlRow>({
//    name           kind      parent   left  top   width height caption                                           tab  accessible name  tool tip                                                 binding
    {"txtSource",    TextBox,  Client,   120,  120, 8655,  285, "http://photos{*}.example.com/gallery/img{*}.jpg", 19, "Template", "The template: every {*} is a place for numbers",        &Controls::templateField},
    {"cmdAdd",       Button,   Client,  8880,  120,  615,  255, "add",                                             18, nullptr,    "Append the template to the buffer",                     &Controls::addButton},
    {"lstBuff",      ListBox,  Client,   120,  480, 9495, 2595, "",                                                 5, "Buffer",   "Templates waiting for the next rule",                   &Controls::bufferView},
    {"Frame1",       Frame,    Client,   120, 3360, 9615, 1815, "First Match to \"{*}\"",                           6, nullptr,    nullptr,                                                 {}},
    {"lblCaper(1)",  Label,    InFrame,  120,  480,  615,  255, "Prefix :",                                        16, nullptr,    nullptr,                                                 {}},
    {"txtPre",       TextBox,  InFrame,  720,  480, 2175,  285, "",                                                 8, "Prefix",   "Text put in front of every number",                     &Controls::prefixField},
    {"lblCaper(3)",  Label,    InFrame, 3600,  480,  615,  255, "From :",                                          14, nullptr,    nullptr,                                                 {}},
    {"txtMin",       TextBox,  InFrame, 4200,  480, 1215,  285, "0",                                               12, "From",     "The first number",                                      &Controls::fromField},
    {"lblCaper(0)",  Label,    InFrame, 5640,  480, 1095,  255, "WildCard :",                                      17, nullptr,    nullptr,                                                 {}},
    {"Combo1",       DropDown, InFrame, 6480,  480, 1335,  315, "0",                                               10, "WildCard", "Digits per number: sets the pattern to that many zeros", &Controls::digitCountBox},
    {"lblCaper(2)",  Label,    InFrame,  120,  840,  495,  255, "Suffix :",                                        15, nullptr,    nullptr,                                                 {}},
    {"txtPro",       TextBox,  InFrame,  720,  840, 2175,  285, "",                                                 7, "Suffix",   "Text put behind every number",                          &Controls::suffixField},
    {"lblCaper(4)",  Label,    InFrame, 3720,  840,  495,  255, "To :",                                            13, nullptr,    nullptr,                                                 {}},
    {"txtMax",       TextBox,  InFrame, 4200,  840, 1215,  285, "100",                                             11, "To",       "The range stops before this number",                    &Controls::toField},
    {"txtFormat",    TextBox,  InFrame,  120, 1320, 8295,  285, "",                                                 9, "Pattern",  "The number pattern, such as 000 or #,##0",              &Controls::patternField},
    {"cmdRule",      Button,   Client,   120, 5280, 9615,  375, "Apply the change rule!",                           4, nullptr,    "Replace the first {*} of every template in the buffer", &Controls::ruleButton},
    {"lstLastLay",   ListBox,  Client,   120, 5760, 9615, 2790, "",                                                 3, "Results",  "What the last rule made",                               &Controls::resultsView},
    {"cmdContinue",  Button,   Client,   120, 8640, 1095,  375, "Continue",                                         0, nullptr,    "Move the results into the buffer for the next rule",    &Controls::continueButton},
    {"cmdExport",    Button,   Client,  1320, 8640,  855,  375, "Export",                                           2, nullptr,    nullptr,                                                 &Controls::exportButton},
    {"Command1",     Button,   Client,  2280, 8640,  735,  375, "Exit",                                             1, nullptr,    "End the program",                                       &Controls::exitButton},
    {"lblCaper(5)",  Label,    Client,  6360, 8760, 3255,  255, "Version 0.1: lists of millions, fast",            20, nullptr,    nullptr,                                                 {}},
});
// clang-format on

// Each row that fills a member creates the control of that member's type.
constexpr bool bindingFitsKind(const ControlRow &row)
{
    // The case numbers are positions in ControlBinding's list of alternatives, so reordering that
    // list means reordering these cases.
    switch (row.binding.index()) {
    case 0:
        // Only a frame or a label may go unbound; a button or field with {} fails the check.
        return row.kind == Frame || row.kind == Label;
    case 1:
        return row.kind == TextBox;
    case 2:
        return row.kind == Button;
    case 3:
        return row.kind == ListBox;
    default:
        // Index 4, the QComboBox member. A further alternative would also land here and be held to
        // DropDown until it gets its own case.
        return row.kind == DropDown;
    }
}

// Every member of MainWindowControls is filled, by exactly one row.
constexpr bool everyControlBoundOnce()
{
    std::size_t bound = 0;
    for (std::size_t i = 0; i < Rows.size(); ++i) {
        const ControlBinding &binding = Rows[i].binding;
        // Unbound rows must be skipped before the comparison: two empty bindings compare equal, so
        // the second label would count as a duplicate.
        if (binding.index() == 0)
            continue;
        ++bound;
        // Starting after i compares each pair once and never a row with itself.
        for (std::size_t j = i + 1; j < Rows.size(); ++j) {
            // Variants are equal only if they hold the same alternative and the same value, so two
            // TextField rows clash only when they name the same member.
            if (Rows[j].binding == binding)
                return false;
        }
    }
    // With duplicates ruled out, equal counts mean that no member is missing: 21 rows less 7
    // unbound give 14, matching the 14 pointers.
    return bound == sizeof(MainWindowControls) / sizeof(void *);
}

constexpr bool everyBindingFitsItsKind()
{
    for (const ControlRow &row : Rows) {
        if (!bindingFitsKind(row))
            return false;
    }
    return true;
}

// Both checks can run here because Rows is constexpr and defined in the header.
static_assert(everyControlBoundOnce(), "each member of MainWindowControls needs one row");
static_assert(everyBindingFitsItsKind(), "a row's kind must make its member's type");

} // namespace MainWindowLayout
