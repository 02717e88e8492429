#include "command_line.h"
#include "console_run.h"
#include "standard_output.h"

#include "export/standard_descriptors.h"

#include <QCoreApplication>

#include <csignal>

int main(int argc, char *argv[])
{
    keepStandardDescriptorsTaken();
#if defined(SIGPIPE)
    // A closed pipe ends the program at once and quietly, even where the caller ignored it.
    std::signal(SIGPIPE, SIG_DFL);
#endif
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("pimbrake-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PIMBRAKE_VERSION));

    const ParsedCommandLine parsed = parseCommandLine(QCoreApplication::arguments());
    switch (parsed.action) {
    case ParsedCommandLine::Action::Run:
        return runCommandLine(parsed.line);
    case ParsedCommandLine::Action::ShowHelp:
    case ParsedCommandLine::Action::ShowVersion:
        if (writeText(StandardStream::Output, parsed.text))
            return 0;
        say(outputFailed(qt_error_string()));
        return 1;
    case ParsedCommandLine::Action::UsageError:
        say(parsed.text + QStringLiteral("\nTry 'pimbrake-cli --help' for more information."));
        return 2;
    }
    return 2;
}
