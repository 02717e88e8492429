#include "export/results_export.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

#include "child_process.h"

#if defined(Q_OS_UNIX)
#    include <sys/resource.h>
#    include <sys/stat.h>
#endif
#if defined(Q_OS_LINUX)
#    include <sched.h>
#    include <sys/mount.h>
#endif

namespace {

EntryList listOf(const QStringList &texts)
{
    EntryList list;
    for (const QString &text : texts)
        list.append(text);
    return list;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Takes a number of bytes, then fails every write as a full disk does.
class FailingDevice : public QIODevice
{
public:
    explicit FailingDevice(qint64 room) : m_room(room) { }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64 size) override
    {
        if (size > m_room) {
            setErrorString(QStringLiteral("the device is full"));
            return -1;
        }
        m_room -= size;
        return size;
    }

private:
    qint64 m_room;
};

} // namespace

class TestResultsExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void pathIsInTheHomeFolder();
    void writesOneLinePerEntry_data();
    void writesOneLinePerEntry();
    void writesLongListsInBlocks();
    void exportWritesTheFile();
    void exportReplacesTheEarlierFile();
    void failureLeavesTheEarlierFile_data();
    void failureLeavesTheEarlierFile();
    void fullDiskKeepsTheEarlierFile_data();
    void fullDiskKeepsTheEarlierFile();
    void fileSizeLimitFailsTheExport();
    void refusesWhatIsNotARegularFile_data();
    void refusesWhatIsNotARegularFile();
    void linkToARegularFileReplacesItsTarget();
    void failingDeviceFailsTheWriter_data();
    void failingDeviceFailsTheWriter();
    void cancelLeavesTheEarlierFile();

private:
    QTemporaryDir m_home;
};

void TestResultsExport::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("HOME", QFile::encodeName(m_home.path()));
}

void TestResultsExport::pathIsInTheHomeFolder()
{
#if defined(Q_OS_WIN)
    QCOMPARE(exportFilePath(), "C:\\A.txt");
#else
    QCOMPARE(exportFilePath(), QDir(m_home.path()).filePath("A.txt"));
#endif
}

void TestResultsExport::writesOneLinePerEntry_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("replaced");

    QTest::newRow("no entries") << QStringList() << QByteArray() << false;
    QTest::newRow("empty entry") << QStringList{""} << QByteArray("\r\n") << false;
    QTest::newRow("in order") << QStringList{"b", "a", "b"} << QByteArray("b\r\na\r\nb\r\n")
                              << false;
    QTest::newRow("token kept") << QStringList{"x{*}y"} << QByteArray("x{*}y\r\n") << false;
    QTest::newRow("blanks kept") << QStringList{" a "} << QByteArray(" a \r\n") << false;
    QTest::newRow("non-ASCII") << QStringList{u"caf\u00e9 \u20ac"_s}
                               << QByteArray("caf\xc3\xa9 \xe2\x82\xac\r\n") << false;
    QTest::newRow("lone surrogate")
        << QStringList{QString(QChar(0xd800)) + "z"} << QByteArray("\xef\xbf\xbdz\r\n") << true;
}

void TestResultsExport::writesOneLinePerEntry()
{
    QFETCH(QStringList, entries);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, replaced);

    // Both storage widths: a wide entry first makes the list store everything in UTF-16.
    const QString wide = u"\u4e00"_s;
    for (const bool wideList : {false, true}) {
        const QStringList stored = wideList ? QStringList{wide} + entries : entries;
        const QByteArray expected = wideList ? wide.toUtf8() + "\r\n" + bytes : bytes;
        const EntryList results = listOf(stored);
        QBuffer device;
        QVERIFY(device.open(QIODevice::WriteOnly));
        LineWriter writer(results, device);
        // One entry at a time, the smallest steps there are.
        while (!writer.isFinished())
            QVERIFY(writer.write({1, 1}));
        QCOMPARE(device.data(), expected);
        QCOMPARE(writer.replacedCharacters(), replaced);
        QCOMPARE(results.count(), stored.size());
    }
}

void TestResultsExport::writesLongListsInBlocks()
{
    // More bytes than one block, an entry longer than a block, and both widths in one list.
    EntryList results;
    QByteArray expected;
    for (int i = 0; i < 100000; ++i) {
        const QString text = QStringLiteral("http://www.example.com/photos/img%1.jpg").arg(i);
        results.append(text);
        expected += text.toUtf8() + "\r\n";
    }
    const QString huge(3 << 20, u'h');
    results.append(huge);
    expected += huge.toUtf8() + "\r\n";
    for (int i = 0; i < 100000; ++i) {
        const QString text = QStringLiteral("\u20ac%1").arg(i);
        results.append(text);
        expected += text.toUtf8() + "\r\n";
    }

    QBuffer device;
    QVERIFY(device.open(QIODevice::WriteOnly));
    LineWriter writer(results, device);
    while (!writer.isFinished())
        QVERIFY(writer.write({4096, qint64(1) << 30}));
    QCOMPARE(device.data().size(), expected.size());
    QVERIFY(device.data() == expected);
}

void TestResultsExport::exportWritesTheFile()
{
    const ExportOutcome outcome = ExportResults(listOf({"a", "", "b{*}"}));
    QVERIFY2(outcome.saved, qPrintable(outcome.error));
    QCOMPARE(outcome.path, exportFilePath());
    QCOMPARE(outcome.lines, 3);
    QCOMPARE(contents(exportFilePath()), QByteArray("a\r\n\r\nb{*}\r\n"));
}

void TestResultsExport::exportReplacesTheEarlierFile()
{
    QVERIFY(ExportResults(listOf({"first", "second", "third"})).saved);
    // The new file keeps the permissions the user gave the old one.
    QVERIFY(QFile::setPermissions(exportFilePath(), QFile::ReadOwner | QFile::WriteOwner));
    QVERIFY(ExportResults(listOf({"only"})).saved);
    QCOMPARE(contents(exportFilePath()), QByteArray("only\r\n"));
#if defined(Q_OS_UNIX)
    struct stat status
    {
    };
    QCOMPARE(stat(QFile::encodeName(exportFilePath()).constData(), &status), 0);
    QCOMPARE(status.st_mode & 0777, 0600u);
#endif
    QCOMPARE(QDir(m_home.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"A.txt"});
}

void TestResultsExport::failureLeavesTheEarlierFile_data()
{
    QTest::addColumn<QString>("path");

    QTest::newRow("no such folder") << m_home.filePath("missing/A.txt");
    QTest::newRow("a folder of that name") << m_home.filePath("folder");
}

void TestResultsExport::failureLeavesTheEarlierFile()
{
    QFETCH(QString, path);

    QDir(m_home.path()).mkpath("folder");
    writeFile(exportFilePath(), "earlier\r\n");
    const ExportOutcome outcome = ExportResults(listOf({"new"}), path);
    QVERIFY(!outcome.saved);
    QVERIFY(!outcome.error.isEmpty());
    QCOMPARE(contents(exportFilePath()), QByteArray("earlier\r\n"));
}

#if defined(Q_OS_LINUX)

// The child's answer when it cannot mount a disk of its own.
constexpr int NoPrivateMounts = 77;

// A list of count short entries.
EntryList shortEntries(int count)
{
    EntryList results;
    for (int i = 0; i < count; ++i)
        results.append(QStringLiteral("http://www.example.com/photos/img%1.jpg").arg(i));
    return results;
}

#endif

void TestResultsExport::fullDiskKeepsTheEarlierFile_data()
{
    QTest::addColumn<int>("entries");

    // Small exports fit in the buffers of the file layer; large ones do not.
    QTest::newRow("5") << 5;
    QTest::newRow("1,000") << 1000;
    QTest::newRow("2,000") << 2000;
    QTest::newRow("100,000") << 100000;
}

void TestResultsExport::fullDiskKeepsTheEarlierFile()
{
    QFETCH(int, entries);
#if defined(Q_OS_LINUX)
    if (geteuid() != 0)
        QSKIP("mounting a small full disk needs root (a tmpfs in a private mount namespace)");
    QTemporaryDir mountPoint;
    QVERIFY(mountPoint.isValid());
    const QByteArray folder = QFile::encodeName(mountPoint.path());
    const int code = runInChildProcess([&]() -> int {
        CHILD_CHECK(unshare(CLONE_NEWNS) == 0, 10);
        // Private, so that the small disk is seen by this process alone. In a chroot the root
        // is no mount point and cannot be made private.
        if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return NoPrivateMounts;
        CHILD_CHECK(mount("tmpfs", folder.constData(), "tmpfs", 0, "size=1m") == 0, 12);
        const QString path = mountPoint.filePath("A.txt");
        writeFile(path, "earlier\r\n");
        {
            QFile filler(mountPoint.filePath("filler"));
            CHILD_CHECK(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered), 13);
            const QByteArray block(4096, 'f');
            while (filler.write(block) == block.size()) { }
        }
        const ExportOutcome outcome = ExportResults(shortEntries(entries), path);
        CHILD_CHECK(!outcome.saved, 1);
        CHILD_CHECK(outcome.error == "No space left on device", 2);
        CHILD_CHECK(contents(path) == "earlier\r\n", 3);
        CHILD_CHECK(QDir(mountPoint.path()).entryList(QDir::Files | QDir::Hidden)
                        == QStringList({"A.txt", "filler"}),
                    4);
        return 0;
    });
    if (code == NoPrivateMounts)
        QSKIP("no private mount namespace here: the root is no mount point (a chroot?)");
    QCOMPARE(code, 0);
#else
    QSKIP("a full disk is made with a Linux tmpfs");
#endif
}

void TestResultsExport::fileSizeLimitFailsTheExport()
{
#if defined(Q_OS_LINUX)
    const QString path = exportFilePath();
    writeFile(path, "earlier\r\n");
    const EntryList results = shortEntries(100000);
    // Beyond the limit the kernel sends SIGXFSZ, which ends a process that does not expect it.
    const int code = runInChildProcess([&]() -> int {
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 100000;
        CHILD_CHECK(setrlimit(RLIMIT_FSIZE, &limit) == 0, 10);
        const ExportOutcome outcome = ExportResults(results, path);
        CHILD_CHECK(!outcome.saved, 1);
        CHILD_CHECK(outcome.error == "File too large", 2);
        CHILD_CHECK(contents(path) == "earlier\r\n", 3);
        return 0;
    });
    QCOMPARE(code, 0);
    QCOMPARE(QDir(m_home.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"A.txt"});
#else
    QSKIP("file size limits are a Unix means");
#endif
}

void TestResultsExport::refusesWhatIsNotARegularFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");

    QTest::newRow("FIFO") << "fifo"
                          << "%1 is a FIFO, not a regular file.";
    QTest::newRow("folder") << "folder"
                            << "%1 is a folder, not a regular file.";
    QTest::newRow("link to a device") << "link to /dev/null"
                                      << "%1 is a link to a device, not to a regular file.";
    QTest::newRow("link to a FIFO") << "link to a fifo"
                                    << "%1 is a link to a FIFO, not to a regular file.";
}

void TestResultsExport::refusesWhatIsNotARegularFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
#if defined(Q_OS_UNIX)
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath("A.txt");
    const QString fifo = folder.filePath("fifo");
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    if (kind == "fifo")
        QVERIFY(QFile::rename(fifo, path));
    else if (kind == "folder")
        QVERIFY(QDir(folder.path()).mkdir("A.txt"));
    else if (kind == "link to /dev/null")
        QVERIFY(QFile::link("/dev/null", path));
    else
        QVERIFY(QFile::link(fifo, path));
    struct stat before
    {
    };
    QCOMPARE(stat(QFile::encodeName(path).constData(), &before), 0);
    const auto everything = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    const QStringList entriesBefore = QDir(folder.path()).entryList(everything);

    const ExportOutcome outcome = ExportResults(listOf({"new"}), path);
    QVERIFY(!outcome.saved);
    QCOMPARE(outcome.error, reason.arg(path));
    struct stat after
    {
    };
    QCOMPARE(stat(QFile::encodeName(path).constData(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mode, before.st_mode);
    QVERIFY(QFileInfo("/dev/null").isFile() == false);
    QCOMPARE(QDir(folder.path()).entryList(everything), entriesBefore);
#else
    QSKIP("FIFOs and device links are Unix files");
#endif
}

void TestResultsExport::linkToARegularFileReplacesItsTarget()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString target = folder.filePath("target.txt");
    const QString link = folder.filePath("A.txt");
    writeFile(target, "earlier\r\n");
    QVERIFY(QFile::link(target, link));

    const ExportOutcome outcome = ExportResults(listOf({"new"}), link);
    QVERIFY2(outcome.saved, qPrintable(outcome.error));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(QFileInfo(link).symLinkTarget(), target);
    QCOMPARE(contents(target), QByteArray("new\r\n"));
}

void TestResultsExport::failingDeviceFailsTheWriter_data()
{
    QTest::addColumn<int>("failAfter");
    QTest::addColumn<int>("entries");

    QTest::newRow("at once") << 0 << 3;
    QTest::newRow("within the last block") << 100 << 3;
    QTest::newRow("after some blocks") << 3 << 200000;
}

void TestResultsExport::failingDeviceFailsTheWriter()
{
    QFETCH(int, failAfter);
    QFETCH(int, entries);

    FailingDevice device(failAfter);
    QVERIFY(device.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    EntryList list;
    for (int i = 0; i < entries; ++i)
        list.append(u"an entry of some forty characters, or so");
    LineWriter writer(list, device);
    bool written = true;
    while (written && !writer.isFinished())
        written = writer.write({4096, qint64(1) << 30});
    QVERIFY(!written);
    QCOMPARE(writer.errorString(), "the device is full");
}

void TestResultsExport::cancelLeavesTheEarlierFile()
{
    writeFile(exportFilePath(), "earlier\r\n");
    EntryList results = listOf({"a", "b", "c"});
    ResultsExport exporter(results);
    QVERIFY(exporter.step({2, 100}));
    exporter.cancel();
    QCOMPARE(contents(exportFilePath()), QByteArray("earlier\r\n"));
    QCOMPARE(QDir(m_home.path()).entryList(QDir::Files), QStringList{"A.txt"});
}

QTEST_APPLESS_MAIN(TestResultsExport)
#include "tst_results_export.moc"
