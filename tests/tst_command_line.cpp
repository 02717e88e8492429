/*
 * Runs the built program as a child process, once for each row of a table, and compares its exit
 * code, standard output and standard error with what the row expects. A row also says which
 * display the child is given and where its output goes. The test function turns these into an
 * environment and a way of starting the child, waits for it to end, and only then reads what it
 * said. Each run has its own process and its own copy of the environment, so rows do not affect
 * each other.
 */
#include <QProcess>
#include <QTest>

#include "built_program.h"

using namespace Qt::StringLiterals;

// The program's command line, as a terminal runs it: with a display and without one.
class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void answersBeforeItNeedsADisplay_data();
    void answersBeforeItNeedsADisplay();

private:
    static QString program();
};

QString TestCommandLine::program()
{
    return builtProgramPath(u"pimbrake"_s, u"window"_s);
}

// Qt Test finds the rows by this name, the test function's with "_data" added, so the two are
// renamed together.
void TestCommandLine::answersBeforeItNeedsADisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Outside Windows this decides what DISPLAY holds; on Windows it changes nothing.
    QTest::addColumn<QString>("display"); // "none", "unreachable" or "real"
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("errors");
    QTest::addColumn<QString>("outputTo"); // "pipe", "full" (/dev/full) or "closed"

    const QString version = u"pimbrake 0.1\n"_s;
    const QString hint = u"Try \"pimbrake --help\".\n"_s;
    // clang-format off
    QTest::newRow("--version") << QStringList{"--version"} << "none" << 0 << version << "" << "pipe";
    QTest::newRow("-v") << QStringList{"-v"} << "none" << 0 << version << "" << "pipe";
    QTest::newRow("--help") << QStringList{"--help"} << "none" << 0 << "Usage: pimbrake [options]\n" << "" << "pipe";
    QTest::newRow("-h, with a display") << QStringList{"-h"} << "real" << 0 << "Usage: pimbrake [options]\n" << "" << "pipe";
    QTest::newRow("--version, with a display") << QStringList{"--version"} << "real" << 0 << version << "" << "pipe";
    // A refused command line ends with code 2, while the rows below for failed output or a failed
    // display end with 1.
    QTest::newRow("an unknown option") << QStringList{"--bogus"} << "none" << 2 << "" << "pimbrake: Unknown option 'bogus'.\n" + hint << "pipe";
    QTest::newRow("an unknown option, with a display") << QStringList{"--bogus"} << "real" << 2 << "" << "pimbrake: Unknown option 'bogus'.\n" + hint << "pipe";
    QTest::newRow("a file") << QStringList{"list.txt"} << "none" << 2 << "" << "pimbrake: Unexpected argument 'list.txt': the program takes no files or other arguments.\n" + hint << "pipe";
    QTest::newRow("--help-all, Qt's options too") << QStringList{"--help-all"} << "none" << 0 << "Usage: pimbrake [options]\n" << "" << "pipe";
#if !defined(Q_OS_WIN)
    // The ends of these two lines are the system's own error texts, so they depend on the locale
    // set for the child.
    const QString full = u"pimbrake: Cannot write to standard output: No space left on device\n"_s;
    const QString closed = u"pimbrake: Cannot write to standard output: Bad file descriptor\n"_s;
    QTest::newRow("--help to a full disk") << QStringList{"--help"} << "none" << 1 << "" << full << "full";
    QTest::newRow("--help-all to a full disk") << QStringList{"--help-all"} << "none" << 1 << "" << full << "full";
    QTest::newRow("--version to a full disk") << QStringList{"--version"} << "none" << 1 << "" << full << "full";
    QTest::newRow("-h, output closed") << QStringList{"-h"} << "none" << 1 << "" << closed << "closed";
    QTest::newRow("-v, output closed") << QStringList{"-v"} << "none" << 1 << "" << closed << "closed";
    // The expected text stops before the list of platforms, which depends on the Qt installed.
    QTest::newRow("a platform that is not there") << QStringList{"-platform", "nosuchplatform"} << "real" << 1 << "" << "pimbrake: The platform \"nosuchplatform\" could not be found. The platforms there are: " << "pipe";
    QTest::newRow("no display") << QStringList() << "none" << 1 << "" << "pimbrake: Pimbrake is a desktop program and needs a desktop session: neither DISPLAY nor WAYLAND_DISPLAY is set.\n" << "pipe";
    QTest::newRow("a display that is not there") << QStringList() << "unreachable" << 1 << "" << "pimbrake: Pimbrake is a desktop program and needs a desktop session: the display \":4711\" could not be opened.\n" << "pipe";
#endif
    // clang-format on
}

void TestCommandLine::answersBeforeItNeedsADisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, display);
    QFETCH(int, code);
    QFETCH(QString, output);
    QFETCH(QString, errors);
    QFETCH(QString, outputTo);
#if defined(Q_OS_WIN)
    // Redirected, its lines end as Windows ends them.
    output.replace(u"\n"_s, u"\r\n"_s);
    errors.replace(u"\n"_s, u"\r\n"_s);
#endif

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Keeps the system's error texts in English, whatever the language of the machine.
    environment.insert("LC_ALL", "C.UTF-8");
    // The platform is the one a desktop gives, not the tests' offscreen one.
    environment.remove("QT_QPA_PLATFORM");
    // Left in place, it would offer a Wayland session to the rows that are to find no display.
    environment.remove("WAYLAND_DISPLAY");
#if !defined(Q_OS_WIN)
    // Skips only the current row; rows without a real display still run.
    if (display == "real" && !environment.contains("DISPLAY"))
        QSKIP("no X server: the test runs with one under tests/with_xvfb.sh");
    if (display == "none")
        environment.remove("DISPLAY");
    if (display == "unreachable") {
        // A local X server numbered 4711 would listen on this socket, and the display would then
        // be reachable.
        QVERIFY(!QFile::exists("/tmp/.X11-unix/X4711"));
        environment.insert("DISPLAY", ":4711");
    }
#endif
    QProcess process;
    process.setProcessEnvironment(environment);
    // Every write to this device fails for want of space. Nothing comes back through the pipe
    // either, so the row expects empty output.
    if (outputTo == "full")
        process.setStandardOutputFile("/dev/full");
    // The shell closes standard output and is then replaced by the program, so the exit code is
    // the program's own. "$0" is the program's path and "$@" its arguments: for -v the shell
    // executes the program with -v.
    if (outputTo == "closed")
        process.start("sh", QStringList{"-c", "exec \"$0\" \"$@\" >&-", program()} + arguments);
    else
        process.start(program(), arguments);
    QVERIFY2(process.waitForStarted(10000), qPrintable(process.errorString()));
    // With a display, a window that was made would keep the program running.
    const bool ended = process.waitForFinished(20000);
    // A failing QVERIFY leaves the function at once, so a program that still runs is stopped
    // first.
    if (!ended)
        process.kill();
    QVERIFY(ended);
    // Ended by itself, not by a signal (an abort that dumps its core).
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), code);
    const QString said = QString::fromUtf8(process.readAllStandardOutput());
    // Help is judged by its first line and one option it must list, so other options can change
    // without touching the rows.
    if (output.startsWith(u"Usage: ")) {
        QVERIFY2(said.startsWith(output) && said.contains("--version"), qPrintable(said));
        // Qt's options are listed only where asked for.
        QCOMPARE(said.contains("--platform"), arguments.contains("--help-all"));
    } else
        QCOMPARE(said, output);
    const QString saidOnErrors = QString::fromUtf8(process.readAllStandardError());
    // A text that ends in a space is the start of what is said.
    if (errors.endsWith(u' '))
        QVERIFY2(saidOnErrors.startsWith(errors) && saidOnErrors.endsWith(u".\n"),
                 qPrintable(saidOnErrors));
    else
        QCOMPARE(saidOnErrors, errors);
}

// The test itself runs without a GUI application, so it needs no display where the child is to
// have none.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_command_line.moc"
