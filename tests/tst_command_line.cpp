/*
 * Runs the built program as a child process once for each table row and compares its exit code,
 * standard output and standard error with what the row expects. A row gives the arguments and the
 * kind of display; the test turns the latter into environment variables before the start, since a
 * child reads its environment only once. Rows without a display show that options and mistakes are
 * answered before a window system is needed, and rows with one show that no window is left open.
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

void TestCommandLine::answersBeforeItNeedsADisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("display"); // "none", "unreachable" or "real"
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("errors");

    const QString version = u"pimbrake 0.1\n"_s;
    const QString hint = u"Try \"pimbrake --help\".\n"_s;
    // clang-format off
    QTest::newRow("--version") << QStringList{"--version"} << "none" << 0 << version << "";
    QTest::newRow("-v") << QStringList{"-v"} << "none" << 0 << version << "";
    // The space at the end of "Usage: " matters: the test takes it as the sign to compare only the
    // beginning of the output.
    QTest::newRow("--help") << QStringList{"--help"} << "none" << 0 << "Usage: " << "";
    QTest::newRow("-h, with a display") << QStringList{"-h"} << "real" << 0 << "Usage: " << "";
    QTest::newRow("--version, with a display") << QStringList{"--version"} << "real" << 0 << version << "";
    QTest::newRow("an unknown option") << QStringList{"--bogus"} << "none" << 2 << "" << "pimbrake: Unknown option 'bogus'.\n" + hint;
    QTest::newRow("an unknown option, with a display") << QStringList{"--bogus"} << "real" << 2 << "" << "pimbrake: Unknown option 'bogus'.\n" + hint;
    QTest::newRow("a file") << QStringList{"list.txt"} << "none" << 2 << "" << "pimbrake: Unexpected argument 'list.txt': the program takes no files or other arguments.\n" + hint;
#if !defined(Q_OS_WIN)
    QTest::newRow("no display") << QStringList() << "none" << 1 << "" << "pimbrake: Pimbrake is a desktop program and needs a desktop session: neither DISPLAY nor WAYLAND_DISPLAY is set.\n";
    QTest::newRow("a display that is not there") << QStringList() << "unreachable" << 1 << "" << "pimbrake: Pimbrake is a desktop program and needs a desktop session: the display \":4711\" could not be opened.\n";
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

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The output is compared character by character, so the locale must not depend on the machine.
    environment.insert("LC_ALL", "C.UTF-8");
    // The platform is the one a desktop gives, not the tests' offscreen one.
    environment.remove("QT_QPA_PLATFORM");
    // With this gone, DISPLAY alone decides whether a session can be found.
    environment.remove("WAYLAND_DISPLAY");
#if !defined(Q_OS_WIN)
    if (display == "real" && !environment.contains("DISPLAY"))
        QSKIP("no X server: the test runs with one under tests/with_xvfb.sh");
    if (display == "none")
        environment.remove("DISPLAY");
    if (display == "unreachable") {
        // A local X server numbered 4711 would listen on this socket, so its absence shows that
        // ":4711" leads nowhere.
        QVERIFY(!QFile::exists("/tmp/.X11-unix/X4711"));
        environment.insert("DISPLAY", ":4711");
    }
#endif
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program(), arguments);
    QVERIFY2(process.waitForStarted(10000), qPrintable(process.errorString()));
    // With a display, a window that was made would keep the program running.
    const bool ended = process.waitForFinished(20000);
    // QVERIFY leaves the function when it fails, so a program that hangs has to be stopped first.
    if (!ended)
        process.kill();
    QVERIFY(ended);
    // Ended by itself, not by a signal (an abort that dumps its core).
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // An exit code means something only after a normal exit, hence the order of these two checks.
    QCOMPARE(process.exitCode(), code);
    const QString said = QString::fromUtf8(process.readAllStandardOutput());
    if (output.endsWith(u' '))
        QVERIFY2(said.startsWith(output) && said.contains("--version"), qPrintable(said));
    else
        QCOMPARE(said, output);
    QCOMPARE(QString::fromUtf8(process.readAllStandardError()), errors);
}

// The test itself runs with a QCoreApplication, so it needs no display either.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_command_line.moc"
