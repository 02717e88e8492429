// Real faults through the window's own path. The real window applies a rule and exports while
// the disk is full, the file-size limit is reached or the flush fails, and while no thread can
// start. Each case runs in the test program started again, which sets its fault up before
// anything else (a mount namespace is had by a process that has no threads yet), or, for the
// thread limit, as soon as its application is there.
#include "child_process.h"
#include "message_catcher.h"
#include "real_faults.h"

#include "window/main_window.h"
#include "window/text_field.h"

#include <QDir>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <algorithm>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>

#if defined(Q_OS_LINUX)
#    include <sys/resource.h>
#    include <unistd.h>
#endif

namespace {

// The case a started-again program sets up, and where its HOME is.
constexpr char FaultVariable[] = "PIMBRAKE_WINDOW_FAULT";
constexpr int SkippedCode = 77;
const QByteArray Earlier = "earlier\r\n";
// The user the faults of rights are met as: root may write anywhere.
constexpr uint FaultUser = 61095;

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Sets the named fault up on the home folder, with an earlier export file in it.
FaultSetup setUpFault(const QByteArray &fault, const QString &home)
{
    const auto writeEarlier = [&home] {
        QFile earlier(QDir(home).filePath("A.txt"));
        return earlier.open(QIODevice::WriteOnly) && earlier.write(Earlier) == Earlier.size();
    };
    if (fault == "full disk") {
        if (FaultSetup why = mountTinyTmpfsAt(home, 1 << 20))
            return why;
        if (!writeEarlier())
            return QStringLiteral("no earlier file");
        return fillFileSystem(home);
    }
    if (fault == "file-size limit") {
        if (!writeEarlier())
            return QStringLiteral("no earlier file");
        return limitFileSize(100000);
    }
    if (fault == "failing flush") {
        if (FaultSetup why = mountExt4OnFullTmpfsAt(home, qint64(512) << 10))
            return why;
        return writeEarlier() ? FaultSetup() : QStringLiteral("no earlier file");
    }
#if defined(Q_OS_LINUX)
    if (fault == "read-only disk") {
        // Large enough for the export, which is seen to fit.
        if (FaultSetup why = mountTinyTmpfsAt(home, 64 << 20))
            return why;
        if (!writeEarlier())
            return QStringLiteral("no earlier file");
        if (mount(nullptr, QFile::encodeName(home).constData(), nullptr, MS_REMOUNT | MS_RDONLY,
                  nullptr)
            != 0)
            return RealFaults::lastError("the tmpfs could not be made read-only");
        return std::nullopt;
    }
    if (fault == "missing folder") {
        // The home folder of the user is gone.
        qputenv("HOME", QFile::encodeName(QDir(home).filePath("gone")));
        return std::nullopt;
    }
    // As a user of its own: root may write anywhere.
    const QByteArray path = QFile::encodeName(home);
    if (fault == "no permission") {
        // The folder is another's, which this user may read but not write.
        if (chmod(path.constData(), 0755) != 0)
            return RealFaults::lastError("the folder's mode could not be set");
        return becomeUser(FaultUser, FaultUser);
    }
    if (fault == "read-only file") {
        if (!writeEarlier())
            return QStringLiteral("no earlier file");
        const QByteArray earlier = QFile::encodeName(QDir(home).filePath("A.txt"));
        if (chown(path.constData(), FaultUser, FaultUser) != 0
            || chown(earlier.constData(), FaultUser, FaultUser) != 0
            || chmod(earlier.constData(), 0444) != 0)
            return RealFaults::lastError("the file could not be made read-only");
        return becomeUser(FaultUser, FaultUser);
    }
#endif
    return QStringLiteral("no such fault: ") + QString::fromLatin1(fault);
}

// The process limit counts every task of the real user: a user of no account and of no other
// test (those that drop their rights become nobody or users of their own, and may run
// meanwhile).
constexpr uint ThreadlessUser = 61094;
constexpr char NoThreadFault[] = "no thread starts";

// This process goes on as a user who may run no more tasks than it has now: no thread can
// start. Qt's painting shares large fills out to its global thread pool and waits for them,
// and the pool loses a task whose thread fails to start: its one thread is started first and
// kept, so that the window paints, and only the program's own threads meet the limit.
FaultSetup forbidThreads()
{
#if defined(Q_OS_LINUX)
    QThreadPool *pool = QThreadPool::globalInstance();
    pool->setMaxThreadCount(1);
    pool->setExpiryTimeout(-1);
    // Waited for here, not with waitForDone(), which ends the pool's threads.
    std::mutex mutex;
    std::condition_variable ran;
    bool started = false;
    pool->start([&] {
        const std::lock_guard lock(mutex);
        started = true;
        ran.notify_all();
    });
    std::unique_lock lock(mutex);
    ran.wait(lock, [&started] { return started; });
    // One more may be allowed again at the end (liftThreadLimitByOne).
    const auto tasks = rlim_t(threadsOfThisProcess());
    const rlimit limit{tasks, tasks + 1};
    if (setrlimit(RLIMIT_NPROC, &limit) != 0)
        return RealFaults::lastError("no process limit could be set");
    if (FaultSetup why = becomeUser(ThreadlessUser, ThreadlessUser))
        return why;
    // Else the user runs something already, and the run would prove nothing.
    if (threadStarts())
        return QStringLiteral("a thread still starts under the process limit");
    return std::nullopt;
#else
    return QStringLiteral("the process limit is set with setrlimit on Linux");
#endif
}

// LeakSanitizer's check at the end runs on a task of its own: it is let start.
void liftThreadLimitByOne()
{
#if defined(Q_OS_LINUX)
    rlimit limit{};
    getrlimit(RLIMIT_NPROC, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NPROC, &limit);
#endif
}

// The lines of the rule below, as the export writes them; each as long as the first.
constexpr qsizetype LineLength = sizeof "http://www.example.com/photos/img000000.jpg" - 1;
QByteArray expectedLines(int count)
{
    QByteArray lines;
    lines.reserve(qsizetype(count) * (LineLength + 2));
    char line[64];
    for (int i = 0; i < count; ++i) {
        const int length =
            std::snprintf(line, sizeof line, "http://www.example.com/photos/img%06d.jpg\r\n", i);
        lines.append(line, length);
    }
    return lines;
}

void clickButton(const MainWindow &window, const char *name)
{
    QTest::mouseClick(window.findChild<QPushButton *>(QString::fromLatin1(name)), Qt::LeftButton);
}

// Adds the template of photo addresses with count six-digit numbers and applies it.
void addAndApplyLines(const MainWindow &window, const QString &count)
{
    const auto field = [&window](const char *name) {
        return window.findChild<TextField *>(QString::fromLatin1(name));
    };
    field("txtSource")->setText("http://www.example.com/photos/img{*}.jpg");
    field("txtFormat")->setText("000000");
    field("txtMax")->setText(count);
    clickButton(window, "cmdAdd");
    clickButton(window, "cmdRule");
}

// In the started-again program, where no thread of the program's can start: the window's work
// and the export's helpers all run on the window thread, with the same entries and bytes.
int applyAndExportWithoutThreads()
{
    // Many lines, so that the export would share its writing out among helper threads.
    constexpr int Lines = 300000;
    QLocale::setDefault(QLocale::c());
    MessageCatcher messages;
    MainWindow window;
    window.show();
    CHILD_CHECK(QTest::qWaitForWindowExposed(&window), 1);
    addAndApplyLines(window, QString::number(Lines));
    CHILD_CHECK(messages.messages().empty(), 2);
    const PartList &results = window.expansionModel().results();
    CHILD_CHECK(results.count() == Lines, 3);
    const QByteArray expected = expectedLines(Lines);
    QString scratch;
    for (qint64 i = 0, at = 0; i < Lines; ++i, at += LineLength + 2) {
        const QLatin1StringView line(expected.constData() + at, LineLength);
        if (!QAnyStringView::equal(results.at(i, scratch), line)) {
            std::fprintf(stderr, "entry %lld is %s\n", static_cast<long long>(i),
                         qPrintable(results.at(i, scratch).toString()));
            return 4;
        }
    }

    clickButton(window, "cmdExport");
    CHILD_CHECK(messages.messages().size() == 1, 5);
    const QString path = QDir(QDir::homePath()).filePath("A.txt");
    const QString text = messages.messages().front().text;
    if (text != "saved in " + path + "\n" + QString::number(Lines) + " lines were written.") {
        std::fprintf(stderr, "the export said: %s\n", qPrintable(text));
        return 6;
    }
    CHILD_CHECK(contents(path) == expected, 7);
    CHILD_CHECK(!threadStarts(), 8); // the limit held throughout
    return 0;
}

#if defined(Q_OS_LINUX)
// This test program started again under a fault: what it wrote, and how it ended.
struct StartedAgain
{
    bool skipped = false;
    bool passed = false;
    QByteArray output;
};

StartedAgain startAgain(QProcessEnvironment environment, const QString &home,
                        const QStringList &arguments, int timeoutMs)
{
    environment.insert("HOME", home);
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(timeoutMs))
        return {false, false, "the started-again test did not end: " + child.readAll()};
    StartedAgain run;
    run.output = child.readAll();
    const bool normal = child.exitStatus() == QProcess::NormalExit;
    run.skipped = normal && child.exitCode() == SkippedCode;
    run.passed = normal && child.exitCode() == 0;
    return run;
}
#endif

} // namespace

class TestWindowFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void failedExportSaysWhyAndKeepsTheEarlierFile_data();
    void failedExportSaysWhyAndKeepsTheEarlierFile();
    void workRunsOnTheWindowThreadWhenNoThreadStarts();

private:
    void exportUnderTheFault();
};

void TestWindowFaults::initTestCase()
{
    // The system's error texts are compared in English.
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(QLocale::c());
}

void TestWindowFaults::failedExportSaysWhyAndKeepsTheEarlierFile_data()
{
    // What the message says of the cause (a pattern; FILE and FOLDER stand for the export
    // file and its folder), and whether there was an earlier file to keep.
    QTest::addColumn<QString>("cause");
    QTest::addColumn<bool>("earlier");

    // clang-format off
    // A full disk is seen before anything is written.
    QTest::newRow("full disk") << "The export needs 9\\.0 MB \\(9,?000,?000 bytes\\), but the disk that holds FILE has only [0-9,.]+ ([kMG]B \\([0-9,]+ bytes\\)|bytes?) free\\." << true;
    QTest::newRow("file-size limit") << "The system said: File too large" << true;
    QTest::newRow("failing flush") << "(The disk that holds it became full while it was written\\.|The system said: Input/output error)" << true;
    QTest::newRow("read-only disk") << "The disk that holds it is read-only\\." << true;
    QTest::newRow("read-only file") << "The file is read-only, so it cannot be replaced\\." << true;
    QTest::newRow("missing folder") << "The folder FOLDER does not exist\\." << false;
    QTest::newRow("no permission") << "You may not create files in the folder FOLDER\\." << false;
    // clang-format on
}

void TestWindowFaults::failedExportSaysWhyAndKeepsTheEarlierFile()
{
    if (qEnvironmentVariableIsSet(FaultVariable)) {
        exportUnderTheFault();
        return;
    }
#if !defined(Q_OS_LINUX)
    QSKIP("the faults are made with Linux means");
#else
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(FaultVariable, QTest::currentDataTag());
    const StartedAgain run = startAgain(
        environment, home.path(),
        {QStringLiteral("failedExportSaysWhyAndKeepsTheEarlierFile:") + QTest::currentDataTag()},
        120000);
    if (run.skipped)
        QSKIP(run.output.trimmed().constData());
    QVERIFY2(run.passed, run.output.constData());
#endif
}

void TestWindowFaults::workRunsOnTheWindowThreadWhenNoThreadStarts()
{
#if !defined(Q_OS_LINUX)
    QSKIP("the process limit is set with setrlimit on Linux");
#else
    if (geteuid() != 0)
        QSKIP("needs root: the process limit binds only another user, whom the test becomes");
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QVERIFY(chown(QFile::encodeName(home.path()).constData(), ThreadlessUser, ThreadlessUser) == 0);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(FaultVariable, NoThreadFault);
    // The user's own, as it may not write the one of the test.
    environment.remove("XDG_RUNTIME_DIR");
    const StartedAgain run = startAgain(environment, home.path(), {}, 60000);
    if (run.skipped)
        QSKIP(run.output.trimmed().constData());
    QVERIFY2(run.passed, run.output.constData());
#endif
}

// In the started-again program: the window under the fault, as a user meets it.
void TestWindowFaults::exportUnderTheFault()
{
    QFETCH(QString, cause);
    QFETCH(bool, earlier);
    const QString home = QDir::homePath();
    MessageCatcher messages;
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // 200,000 lines of 40 bytes: 8 MB, more than any of the faults lets through.
    addAndApplyLines(window, QStringLiteral("200000"));
    QCOMPARE(window.expansionModel().results().count(), 200000);
    // What the session puts in HOME meanwhile is there already: only the export is judged.
    const auto homeEntries = [&home] {
        return QDir(home).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                    | QDir::NoDotAndDotDot);
    };
    const QStringList entriesBefore = homeEntries();
    clickButton(window, "cmdExport");

    QCOMPARE(messages.messages().size(), 1u);
    // It names the file, says the cause in words, that nothing changed, and where else to go.
    const QString file = QDir(home).filePath("A.txt");
    const QString said = QRegularExpression::escape("The results were not saved in " + file + ".\n")
                         + QString(cause)
                               .replace("FOLDER", QRegularExpression::escape(home))
                               .replace("FILE", QRegularExpression::escape(file))
                         + QRegularExpression::escape(
                             (earlier ? "\nNothing was changed: the earlier file is as it was."
                                      : "\nNothing was changed.")
                             + QStringLiteral("\n\"Export to…\" (Ctrl+Shift+S, or the results "
                                              "list's menu) saves the results in another place."));
    const QString text = messages.messages().front().text;
    QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(said)).match(text).hasMatch(),
             qPrintable(text + "\ndoes not match\n" + said));
    QCOMPARE(messages.messages().front().icon, QMessageBox::Warning);
    QCOMPARE(contents(file), earlier ? Earlier : QByteArray("<missing>"));
    QCOMPARE(homeEntries(), entriesBefore); // nothing new stays beside A.txt
    QCOMPARE(window.expansionModel().results().count(), 200000); // the results stay
}

int main(int argc, char **argv)
{
    // A fault is set up before the application starts any thread.
    const QByteArray fault = qgetenv(FaultVariable);
    if (fault == NoThreadFault) {
        // Without the test runner, whose watchdog is a thread that could not start.
        QApplication application(argc, argv);
        if (const FaultSetup why = forbidThreads()) {
            std::printf("%s\n", qPrintable(*why));
            return SkippedCode;
        }
        const int code = applyAndExportWithoutThreads();
        liftThreadLimitByOne();
        return code;
    }
    if (!fault.isEmpty()) {
        if (const FaultSetup why = setUpFault(fault, qEnvironmentVariable("HOME"))) {
            std::printf("%s\n", qPrintable(*why));
            return SkippedCode;
        }
    }
    QApplication application(argc, argv);
    TestWindowFaults test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_window_faults.moc"
