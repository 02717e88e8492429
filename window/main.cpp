#include "main_window.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    // Ties the window to its launcher and icon (org.pimbrake.Pimbrake.desktop).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.pimbrake.Pimbrake"));
    MainWindow window;
    window.show();
    return application.exec();
}
