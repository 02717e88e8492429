#include "command_line.h"

#include "messages.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <vector>

#if defined(Q_OS_WIN)
#    include <windows.h>
#endif

namespace {

// Qt's own options, which the application object takes from the command line after this.
struct QtOption
{
    const char *name;
    bool takesValue;
};
// clang-format off
constexpr QtOption QtOptions[] = {
    {"platform", true}, {"platformpluginpath", true}, {"platformtheme", true}, {"plugin", true},
    {"qwindowgeometry", true}, {"qwindowicon", true}, {"qwindowtitle", true}, {"reverse", false},
    {"session", true}, {"style", true}, {"stylesheet", true}, {"widgetcount", false},
    {"display", true}, {"geometry", true}, {"title", true}, {"name", true}, {"visual", true},
    {"nograb", false}, {"dograb", false},
};
// clang-format on

#if defined(Q_OS_WIN)
// Writes text to handle, a console or a file or pipe; false where it is neither.
bool writeTo(HANDLE handle, const QString &text)
{
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return false;
    DWORD mode = 0;
    DWORD written = 0;
    if (GetConsoleMode(handle, &mode))
        return WriteConsoleW(handle, text.utf16(), DWORD(text.size()), &written, nullptr);
    if (GetFileType(handle) == FILE_TYPE_UNKNOWN)
        return false;
    // A file or a pipe gets Windows' line ends, in the ANSI code page as pimbrake-cli writes.
    const QByteArray bytes = QString(text).replace(u'\n', QStringLiteral("\r\n")).toLocal8Bit();
    return WriteFile(handle, bytes.constData(), DWORD(bytes.size()), &written, nullptr);
}
#endif

// Shows the text where the user asked for it: the terminal's output (or, for an error, its
// error output). A Windows program with a window has no console of its own: it writes to where
// its output goes, else to the console of the command prompt that started it, else shows the
// text in a message box.
void showText(int &argc, char **argv, const QString &text, bool error)
{
#if defined(Q_OS_WIN)
    if (writeTo(GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE), text))
        return;
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                                           OPEN_EXISTING, 0, nullptr);
        // The prompt was shown before this program wrote: the text starts on a line of its own.
        const bool shown = writeTo(console, u'\n' + text);
        if (console != INVALID_HANDLE_VALUE)
            CloseHandle(console);
        FreeConsole();
        if (shown)
            return;
    }
    QApplication application(argc, argv);
    QMessageBox box(error ? QMessageBox::Warning : QMessageBox::Information, ApplicationTitle,
                    text.trimmed());
    box.exec();
#else
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), error ? stderr : stdout);
    std::fflush(error ? stderr : stdout);
#endif
}

// What the application object says as it starts, held until it has started: where it cannot,
// its messages are replaced by one line of the program's own.
std::vector<std::pair<QtMsgType, QString>> heldMessages;
QString noDisplayLine;

void holdStartMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    Q_UNUSED(context);
    if (type != QtFatalMsg) {
        heldMessages.emplace_back(type, text);
        return;
    }
    const QByteArray line = (noDisplayLine + u'\n').toLocal8Bit();
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stderr);
    std::fflush(stderr);
    std::_Exit(1);
}

} // namespace

std::optional<int> handleCommandLine(int argc, char **argv)
{
    // The parser's help names the program as its first argument does; it needs an application
    // object for that, one that needs no display.
    std::optional<int> code;
    QString text;
    bool error = false;
    {
        int count = argc;
        QCoreApplication core(count, argv);
        QCoreApplication::setApplicationName(QStringLiteral("pimbrake"));
        QCoreApplication::setApplicationVersion(QStringLiteral(PIMBRAKE_VERSION));
        QCommandLineParser parser;
        parser.setApplicationDescription(Messages::programDescription());
        // -platform and the like are Qt's, as the application object reads them.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        const QCommandLineOption help = parser.addHelpOption();
        const QCommandLineOption version = parser.addVersionOption();
        for (const QtOption &option : QtOptions) {
            QCommandLineOption qtOption(QString::fromLatin1(option.name));
            if (option.takesValue)
                qtOption.setValueName(QStringLiteral("value"));
            qtOption.setFlags(QCommandLineOption::HiddenFromHelp);
            parser.addOption(qtOption);
        }
        if (!parser.parse(QCoreApplication::arguments())) {
            text = QStringLiteral("pimbrake: %1\n%2\n")
                       .arg(parser.errorText(), Messages::commandLineHint());
            error = true;
            code = 2;
        } else if (parser.isSet(help)) {
            text = parser.helpText();
            code = 0;
        } else if (parser.isSet(version)) {
            text = QStringLiteral("pimbrake %1\n").arg(QCoreApplication::applicationVersion());
            code = 0;
        } else if (!parser.positionalArguments().isEmpty()) {
            text = QStringLiteral("pimbrake: %1\n%2\n")
                       .arg(Messages::unexpectedArgument(parser.positionalArguments().constFirst()),
                            Messages::commandLineHint());
            error = true;
            code = 2;
        }
    }
    if (code)
        showText(argc, argv, text, error);
    return code;
}

std::unique_ptr<QApplication> startDesktopApplication(int &argc, char **argv)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    const bool platformChosen = qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
    const bool hasDisplay =
        qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
    bool platformArgument = false;
    for (int i = 1; i < argc; ++i)
        platformArgument = platformArgument || qstrcmp(argv[i], "-platform") == 0
                           || qstrcmp(argv[i], "--platform") == 0;
    if (!platformChosen && !platformArgument && !hasDisplay) {
        showText(argc, argv, QStringLiteral("pimbrake: %1\n").arg(Messages::noDesktopSession()),
                 true);
        return nullptr;
    }
    noDisplayLine = QStringLiteral("pimbrake: ")
                    + Messages::noDisplay(
                        qEnvironmentVariable("WAYLAND_DISPLAY", qEnvironmentVariable("DISPLAY")));
#else
    noDisplayLine = QStringLiteral("pimbrake: ") + Messages::noDesktopSession();
#endif
    const QtMessageHandler earlierHandler = qInstallMessageHandler(holdStartMessage);
    auto application = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(earlierHandler);
    // Messages of a start that went well are told as they would have been.
    for (const auto &[type, text] : heldMessages) {
        switch (type) {
        case QtDebugMsg:
            qDebug().noquote() << text;
            break;
        case QtInfoMsg:
            qInfo().noquote() << text;
            break;
        case QtWarningMsg:
            qWarning().noquote() << text;
            break;
        case QtCriticalMsg:
        case QtFatalMsg:
            qCritical().noquote() << text;
            break;
        }
    }
    heldMessages.clear();
    return application;
}
