/*
 * Lets the command line settle the run with an exit code before a desktop application and its
 * window exist.
 */
#include "command_line.h"
#include "main_window.h"

#include "export/standard_descriptors.h"

int main(int argc, char *argv[])
{
    keepStandardDescriptorsTaken();
    if (const std::optional<int> code = handleCommandLine(argc, argv))
        return *code;
    const std::unique_ptr<QApplication> application = startDesktopApplication(argc, argv);
    if (!application)
        return 1;
    // Ties the window to its launcher and icon (org.pimbrake.Pimbrake.desktop).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.pimbrake.Pimbrake"));
    // Declared after the application, so it is destroyed first: widgets must not outlive their
    // QApplication.
    MainWindow window;
    window.show();
    return application->exec();
}
