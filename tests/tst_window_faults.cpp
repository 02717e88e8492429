// Export failures under real faults, through the window's own path: the real window applies a
// rule and exports while the disk is full, the file-size limit is reached or the flush fails.
// Each case runs in the test program started again, which sets its fault up before anything
// else (a mount namespace is had by a process that has no threads yet).
#include "message_catcher.h"
#include "real_faults.h"

#include "window/main_window.h"
#include "window/text_field.h"

#include <QDir>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <clocale>
#include <cstring>

namespace {

// The case a started-again program sets up, and where its HOME is.
constexpr char FaultVariable[] = "PIMBRAKE_WINDOW_FAULT";
constexpr int SkippedCode = 77;
const QByteArray Earlier = "earlier\r\n";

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
    return QStringLiteral("no such fault: ") + QString::fromLatin1(fault);
}

} // namespace

class TestWindowFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void failedExportSaysWhyAndKeepsTheEarlierFile_data();
    void failedExportSaysWhyAndKeepsTheEarlierFile();

private:
    void exportUnderTheFault(const QStringList &expectedErrors, const QStringList &leftFiles);
};

void TestWindowFaults::initTestCase()
{
    // The system's error texts are compared in English.
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(QLocale::c());
}

void TestWindowFaults::failedExportSaysWhyAndKeepsTheEarlierFile_data()
{
    QTest::addColumn<QStringList>("errors"); // what the message may name
    QTest::addColumn<QStringList>("left"); // the files in HOME afterwards

    const QString noSpace = QString::fromLocal8Bit(std::strerror(ENOSPC));
    const QString ioError = QString::fromLocal8Bit(std::strerror(EIO));
    // A full disk is seen before anything is written.
    QTest::newRow("full disk") << QStringList{"The export needs 9000000 bytes, but the disk"}
                               << QStringList{"A.txt", "filler"};
    QTest::newRow("file-size limit")
        << QStringList{QString::fromLocal8Bit(std::strerror(EFBIG))} << QStringList{"A.txt"};
    QTest::newRow("failing flush") << QStringList{noSpace, ioError} << QStringList{"A.txt"};
}

void TestWindowFaults::failedExportSaysWhyAndKeepsTheEarlierFile()
{
    QFETCH(QStringList, errors);
    QFETCH(QStringList, left);

    if (qEnvironmentVariableIsSet(FaultVariable)) {
        exportUnderTheFault(errors, left);
        return;
    }
#if !defined(Q_OS_LINUX)
    QSKIP("the faults are made with Linux means");
#else
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(FaultVariable, QTest::currentDataTag());
    environment.insert("HOME", home.path());
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("failedExportSaysWhyAndKeepsTheEarlierFile:") + QTest::currentDataTag()});
    QVERIFY(child.waitForFinished(120000));
    const QByteArray output = child.readAll();
    if (child.exitStatus() == QProcess::NormalExit && child.exitCode() == SkippedCode)
        QSKIP(output.trimmed().constData());
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             output.constData());
#endif
}

// In the started-again program: the window under the fault, as a user meets it.
void TestWindowFaults::exportUnderTheFault(const QStringList &expectedErrors,
                                           const QStringList &leftFiles)
{
    const QString home = QDir::homePath();
    MessageCatcher messages;
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const auto field = [&window](const char *name) {
        return window.findChild<TextField *>(QString::fromLatin1(name));
    };
    const auto click = [&window](const char *name) {
        QTest::mouseClick(window.findChild<QPushButton *>(QString::fromLatin1(name)),
                          Qt::LeftButton);
    };
    // 200,000 lines of 40 bytes: 8 MB, more than any of the faults lets through.
    field("txtSource")->setText("http://www.example.com/photos/img{*}.jpg");
    field("txtFormat")->setText("000000");
    field("txtMax")->setText("200000");
    click("cmdAdd");
    click("cmdRule");
    QCOMPARE(window.expansionModel().results().count(), 200000);
    click("cmdExport");

    QCOMPARE(messages.messages().size(), 1u);
    const QString text = messages.messages().front().text;
    const QString prefix = "The results were not saved: ";
    const QString error = text.mid(prefix.size());
    QVERIFY2(text.startsWith(prefix)
                 && std::any_of(expectedErrors.begin(), expectedErrors.end(),
                                [&error](const QString &expected) {
                                    return error == expected
                                           || (expected.endsWith("disk")
                                               && error.startsWith(expected));
                                }),
             qPrintable(text));
    QCOMPARE(messages.messages().front().icon, QMessageBox::Warning);
    QCOMPARE(contents(QDir(home).filePath("A.txt")), Earlier);
    QCOMPARE(QDir(home).entryList(QDir::Files | QDir::Hidden | QDir::System), leftFiles);
    QCOMPARE(window.expansionModel().results().count(), 200000); // the results stay
}

int main(int argc, char **argv)
{
    // A fault is set up before the application starts any thread.
    const QByteArray fault = qgetenv(FaultVariable);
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
