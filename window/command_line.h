#pragma once

#include <QApplication>

#include <memory>
#include <optional>

// The program's command line, read before anything needs a display: --help and --version print
// their text and end the program, an unknown option or an argument ends it with 2.
// Returns the exit code when the program is to end here, nothing when its window is to start.
std::optional<int> handleCommandLine(int argc, char **argv);

// The application object of the window. Where no display can be had, it says in one line that
// the program needs a desktop session and gives none (the program then ends with 1); where the
// display named cannot be opened, it says so and ends the program with 1, where Qt would abort.
std::unique_ptr<QApplication> startDesktopApplication(int &argc, char **argv);
