#include "command_line.h"

#include "messages.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#if defined(Q_OS_WIN)
#    include <windows.h>
#endif

namespace {

// Qt's own options, which the application object takes from the command line after this;
// --help-all lists them.
struct QtOption
{
    const char *name;
    const char *valueName; // null for an option without a value
    const char *description;
};
// clang-format off
constexpr QtOption QtOptions[] = {
    {"platform", "name[:options]", QT_TRANSLATE_NOOP("Messages", "The platform plugin to show the window with, such as xcb, wayland or offscreen.")},
    {"platformpluginpath", "path", QT_TRANSLATE_NOOP("Messages", "Where to look for platform plugins.")},
    {"platformtheme", "theme", QT_TRANSLATE_NOOP("Messages", "The platform theme, such as gtk3.")},
    {"plugin", "plugin", QT_TRANSLATE_NOOP("Messages", "A further plugin to load, such as an input device's.")},
    {"qwindowgeometry", "geometry", QT_TRANSLATE_NOOP("Messages", "The window's size and place, as WIDTHxHEIGHT+X+Y.")},
    {"qwindowicon", "icon", QT_TRANSLATE_NOOP("Messages", "The window's icon, an image file.")},
    {"qwindowtitle", "title", QT_TRANSLATE_NOOP("Messages", "The window's title.")},
    {"reverse", nullptr, QT_TRANSLATE_NOOP("Messages", "Lays the window out from right to left.")},
    {"session", "session", QT_TRANSLATE_NOOP("Messages", "The session the session manager restores.")},
    {"style", "style", QT_TRANSLATE_NOOP("Messages", "The widget style, such as Fusion.")},
    {"stylesheet", "file", QT_TRANSLATE_NOOP("Messages", "A Qt style sheet for the window.")},
    {"widgetcount", nullptr, QT_TRANSLATE_NOOP("Messages", "Prints how many widgets were left at the end.")},
    {"display", "display", QT_TRANSLATE_NOOP("Messages", "The X display to show the window on (xcb).")},
    {"geometry", "geometry", QT_TRANSLATE_NOOP("Messages", "The same as -qwindowgeometry (xcb).")},
    {"title", "title", QT_TRANSLATE_NOOP("Messages", "The same as -qwindowtitle (xcb).")},
    {"name", "name", QT_TRANSLATE_NOOP("Messages", "The program's resource name (xcb).")},
    {"visual", "visual", QT_TRANSLATE_NOOP("Messages", "The X visual to draw with (xcb).")},
    {"nograb", nullptr, QT_TRANSLATE_NOOP("Messages", "Never grabs the mouse or the keyboard (xcb).")},
    {"dograb", nullptr, QT_TRANSLATE_NOOP("Messages", "Grabs them even under a debugger (xcb).")},
};
// clang-format on

// The options of the program's command line, Qt's listed only where asked for.
struct ProgramOptions
{
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, Messages::helpOption()};
    QCommandLineOption helpAll{QStringLiteral("help-all"), Messages::helpAllOption()};
    QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                               Messages::versionOption()};

    void addTo(QCommandLineParser &parser, bool showQtOptions) const
    {
        parser.setApplicationDescription(Messages::programDescription());
        // -platform and the like are Qt's, as the application object reads them.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.addOptions({help, helpAll, version});
        for (const QtOption &option : QtOptions) {
            QCommandLineOption qtOption(
                QString::fromLatin1(option.name),
                QCoreApplication::translate("Messages", option.description));
            if (option.valueName)
                qtOption.setValueName(QString::fromLatin1(option.valueName));
            if (!showQtOptions)
                qtOption.setFlags(QCommandLineOption::HiddenFromHelp);
            parser.addOption(qtOption);
        }
    }
};

// Whether a text reached the place it was meant for.
enum class Shown {
    Yes,
    NoPlace, // the program has none of that kind (on Windows: no console, file or pipe)
    Failed, // it was there, but the text did not go in whole
};

#if defined(Q_OS_WIN)
// Writes text to handle, a console or a file or pipe.
Shown writeTo(HANDLE handle, const QString &text)
{
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return Shown::NoPlace;
    DWORD mode = 0;
    DWORD written = 0;
    if (GetConsoleMode(handle, &mode)) {
        const bool whole =
            WriteConsoleW(handle, text.utf16(), DWORD(text.size()), &written, nullptr)
            && written == DWORD(text.size());
        return whole ? Shown::Yes : Shown::Failed;
    }
    if (GetFileType(handle) == FILE_TYPE_UNKNOWN)
        return Shown::NoPlace;
    // A file or a pipe gets Windows' line ends, in the ANSI code page as pimbrake-cli writes.
    const QByteArray bytes = QString(text).replace(u'\n', QStringLiteral("\r\n")).toLocal8Bit();
    if (!WriteFile(handle, bytes.constData(), DWORD(bytes.size()), &written, nullptr))
        // A handle that stands for nothing (a closed output, as Wine gives it) is no place.
        return GetLastError() == ERROR_INVALID_HANDLE ? Shown::NoPlace : Shown::Failed;
    return written == DWORD(bytes.size()) ? Shown::Yes : Shown::Failed;
}
#else
Shown writeTo(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    const bool whole = std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream)
                           == std::size_t(bytes.size())
                       && std::fflush(stream) == 0;
    return whole ? Shown::Yes : Shown::Failed;
}
#endif

// Shows the text where the user asked for it: the terminal's output (or, for an error, its
// error output). A Windows program with a window has no console of its own: it writes to where
// its output goes, else to the console of the command prompt that started it, else shows the
// text in a message box. Returns why the place was there but would not take the text.
std::optional<QString> showText(int &argc, char **argv, const QString &text, bool error)
{
#if defined(Q_OS_WIN)
    switch (writeTo(GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE), text)) {
    case Shown::Yes:
        return std::nullopt;
    case Shown::Failed:
        return qt_error_string();
    case Shown::NoPlace:
        break;
    }
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                                           OPEN_EXISTING, 0, nullptr);
        // The prompt was shown before this program wrote: the text starts on a line of its own.
        const Shown shown = writeTo(console, u'\n' + text);
        const QString reason = shown == Shown::Failed ? qt_error_string() : QString();
        if (console != INVALID_HANDLE_VALUE)
            CloseHandle(console);
        FreeConsole();
        if (shown == Shown::Yes)
            return std::nullopt;
        if (shown == Shown::Failed)
            return reason;
    }
    QApplication application(argc, argv);
    QMessageBox box(error ? QMessageBox::Warning : QMessageBox::Information, ApplicationTitle,
                    text.trimmed());
    box.exec();
    return std::nullopt;
#else
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    if (writeTo(error ? stderr : stdout, text) == Shown::Failed)
        return qt_error_string();
    return std::nullopt;
#endif
}

// Says a line of the program's on standard error, where there is one.
void sayError(const QString &text)
{
    const QString line = QStringLiteral("pimbrake: ") + text + u'\n';
#if defined(Q_OS_WIN)
    writeTo(GetStdHandle(STD_ERROR_HANDLE), line);
#else
    writeTo(stderr, line);
#endif
}

// What the application object says as it starts, held until it has started: where it cannot,
// its messages are replaced by one line of the program's own.
std::vector<std::pair<QtMsgType, QString>> heldMessages;
QString noDisplayLine;
QString chosenPlatform; // as the user named it, empty where the desktop's is taken
bool platformMissing = false; // no plugin of the chosen platform's name was found

void holdStartMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type != QtFatalMsg) {
        // Qt tells a platform it could not find from one it found but could not start.
        if (qstrcmp(context.category, "qt.qpa.plugin") == 0
            && text.startsWith(u"Could not find the Qt platform plugin"))
            platformMissing = true;
        heldMessages.emplace_back(type, text);
        return;
    }
    QString line = noDisplayLine;
    if (platformMissing) {
        // Qt's last words list the platforms it has.
        const QString listed = QStringLiteral("Available platform plugins are: ");
        const qsizetype at = text.indexOf(listed);
        QString available = at < 0 ? QString() : text.mid(at + listed.size()).trimmed();
        if (available.endsWith(u'.'))
            available.chop(1);
        line = Messages::platformMissing(chosenPlatform, available);
    } else if (!chosenPlatform.isEmpty() && !chosenPlatform.startsWith(u"xcb")
               && !chosenPlatform.startsWith(u"wayland")) {
        line = Messages::platformNotStarted(chosenPlatform);
    }
    sayError(line);
    std::_Exit(1);
}

// The platform named by -platform NAME (the last one, as Qt takes it), else by
// QT_QPA_PLATFORM; empty for the desktop's own.
QString platformNamed(int argc, char **argv)
{
    QString named = qEnvironmentVariable("QT_QPA_PLATFORM");
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "-platform") == 0 || qstrcmp(argv[i], "--platform") == 0)
            named = QString::fromLocal8Bit(argv[i + 1]);
    }
    return named;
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
        const ProgramOptions options;
        QCommandLineParser parser;
        options.addTo(parser, false);
        if (!parser.parse(QCoreApplication::arguments())) {
            text = QStringLiteral("pimbrake: %1\n%2\n")
                       .arg(parser.errorText(), Messages::commandLineHint());
            error = true;
            code = 2;
        } else if (parser.isSet(options.help) || parser.isSet(options.helpAll)) {
            QCommandLineParser shown;
            options.addTo(shown, parser.isSet(options.helpAll));
            text = shown.helpText();
            // The usage line names the program, not the path it was started by.
            const QString startedAs = QCoreApplication::arguments().value(0);
            if (const qsizetype at = text.indexOf(startedAs); !startedAs.isEmpty() && at >= 0)
                text.replace(at, startedAs.size(), QCoreApplication::applicationName());
            code = 0;
        } else if (parser.isSet(options.version)) {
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
    if (!code)
        return code;
    if (const std::optional<QString> failure = showText(argc, argv, text, error)) {
        // Where standard error itself failed there is nothing more to say.
        if (error)
            return code;
        sayError(Messages::outputFailed(*failure));
        return 1;
    }
    return code;
}

std::unique_ptr<QApplication> startDesktopApplication(int &argc, char **argv)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    chosenPlatform = platformNamed(argc, argv);
    const bool hasDisplay =
        qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
    if (chosenPlatform.isEmpty() && !hasDisplay) {
        showText(argc, argv, QStringLiteral("pimbrake: %1\n").arg(Messages::noDesktopSession()),
                 true);
        return nullptr;
    }
    noDisplayLine = Messages::noDisplay(
        qEnvironmentVariable("WAYLAND_DISPLAY", qEnvironmentVariable("DISPLAY")));
#else
    chosenPlatform = platformNamed(argc, argv);
    noDisplayLine = Messages::noDesktopSession();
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
