#include "control_table.h"

using enum ControlKind;
using enum ControlParent;

// clang-format off
const std::array<ControlRow, 21> MainWindowControls {{
//    name           kind      parent   left  top   width height caption                                            tab  accessible name  tool tip
    {"txtSource",    TextBox,  Client,   120,  120, 8655,  285, "http://photos{*}.example.com/gallery/img{*}.jpg",  19, "Template", "The template: every {*} is a place for numbers"},
    {"cmdAdd",       Button,   Client,  8880,  120,  615,  255, "add",                                              18, nullptr,    "Append the template to the buffer"},
    {"lstBuff",      ListBox,  Client,   120,  480, 9495, 2595, "",                                                  5, "Buffer",   "Templates waiting for the next rule"},
    {"Frame1",       Frame,    Client,   120, 3360, 9615, 1815, "First Match to \"{*}\"",                            6, nullptr,    nullptr},
    {"lblCaper(1)",  Label,    InFrame,  120,  480,  615,  255, "Prefix :",                                         16, nullptr,    nullptr},
    {"txtPre",       TextBox,  InFrame,  720,  480, 2175,  285, "",                                                  8, "Prefix",   "Text put in front of every number"},
    {"lblCaper(3)",  Label,    InFrame, 3600,  480,  615,  255, "From :",                                           14, nullptr,    nullptr},
    {"txtMin",       TextBox,  InFrame, 4200,  480, 1215,  285, "0",                                                12, "From",     "The first number"},
    {"lblCaper(0)",  Label,    InFrame, 5640,  480, 1095,  255, "WildCard :",                                       17, nullptr,    nullptr},
    {"Combo1",       DropDown, InFrame, 6480,  480, 1335,  315, "0",                                                10, "WildCard", "Digits per number: sets the pattern to that many zeros"},
    {"lblCaper(2)",  Label,    InFrame,  120,  840,  495,  255, "Suffix :",                                         15, nullptr,    nullptr},
    {"txtPro",       TextBox,  InFrame,  720,  840, 2175,  285, "",                                                  7, "Suffix",   "Text put behind every number"},
    {"lblCaper(4)",  Label,    InFrame, 3720,  840,  495,  255, "To :",                                             13, nullptr,    nullptr},
    {"txtMax",       TextBox,  InFrame, 4200,  840, 1215,  285, "100",                                              11, "To",       "The range stops before this number"},
    {"txtFormat",    TextBox,  InFrame,  120, 1320, 8295,  285, "",                                                  9, "Pattern",  "The number picture, such as 000 or #,##0"},
    {"cmdRule",      Button,   Client,   120, 5280, 9615,  375, "Apply the change rule!",                            4, nullptr,    "Replace the first {*} of every template in the buffer"},
    {"lstLastLay",   ListBox,  Client,   120, 5760, 9615, 2790, "",                                                  3, "Results",  "What the last rule made"},
    {"cmdContinue",  Button,   Client,   120, 8640, 1095,  375, "Continue",                                          0, nullptr,    "Move the results into the buffer for the next rule"},
    {"cmdExport",    Button,   Client,  1320, 8640,  855,  375, "Export",                                            2, nullptr,    "Write the results to the export file"},
    {"Command1",     Button,   Client,  2280, 8640,  735,  375, "Exit",                                              1, nullptr,    "End the program"},
    {"lblCaper(5)",  Label,    Client,  6360, 8760, 3255,  255, "Version 0.1: lists of millions, fast",             20, nullptr,    nullptr},
}};
// clang-format on
