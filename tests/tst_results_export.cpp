#include "export/results_export.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#if defined(Q_OS_LINUX)
#    include <csignal>
#    include <sys/resource.h>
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

} // namespace

class TestResultsExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void pathIsInTheHomeFolder();
    void writesOneLinePerEntry_data();
    void writesOneLinePerEntry();
    void writesLongListsInChunks();
    void exportReplacesTheEarlierFile();
    void failureLeavesTheEarlierFile_data();
    void failureLeavesTheEarlierFile();
    void fullDiskLeavesTheEarlierFile();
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
    QCOMPARE(ExportFilePath(), "C:\\A.txt");
#else
    QCOMPARE(ExportFilePath(), QDir(m_home.path()).filePath("A.txt"));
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
    QTest::newRow("non-ASCII") << QStringList{u"caf\u00e9 \u20ac"_qs}
                               << QByteArray("caf\xc3\xa9 \xe2\x82\xac\r\n") << false;
    QTest::newRow("lone surrogate")
        << QStringList{QString(QChar(0xd800)) + "z"} << QByteArray("\xef\xbf\xbdz\r\n") << true;
}

void TestResultsExport::writesOneLinePerEntry()
{
    QFETCH(QStringList, entries);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, replaced);

    const EntryList results = listOf(entries);
    const ExportOutcome outcome = ExportResults(results);
    QVERIFY2(outcome.saved, qPrintable(outcome.error));
    QCOMPARE(outcome.path, ExportFilePath());
    QCOMPARE(outcome.replacedCharacters, replaced);
    QCOMPARE(contents(ExportFilePath()), bytes);
    QCOMPARE(results.count(), entries.size());
}

void TestResultsExport::writesLongListsInChunks()
{
    // More bytes than one chunk, and an entry longer than a chunk.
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

    ResultsExport exporter(results);
    QVERIFY(exporter.open());
    while (!exporter.isFinished())
        QVERIFY(exporter.write(4096));
    QVERIFY(exporter.commit());
    QCOMPARE(contents(ExportFilePath()), expected);
}

void TestResultsExport::exportReplacesTheEarlierFile()
{
    QVERIFY(ExportResults(listOf({"first", "second", "third"})).saved);
    QVERIFY(ExportResults(listOf({"only"})).saved);
    QCOMPARE(contents(ExportFilePath()), QByteArray("only\r\n"));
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
    writeFile(ExportFilePath(), "earlier\r\n");
    const ExportOutcome outcome = ExportResults(listOf({"new"}), path);
    QVERIFY(!outcome.saved);
    QVERIFY(!outcome.error.isEmpty());
    QCOMPARE(contents(ExportFilePath()), QByteArray("earlier\r\n"));
}

void TestResultsExport::fullDiskLeavesTheEarlierFile()
{
#if defined(Q_OS_LINUX)
    // A limit on the size of files this process writes fails the write as a full disk does.
    writeFile(ExportFilePath(), "earlier\r\n");
    EntryList results;
    for (int i = 0; i < 100000; ++i)
        results.append(u"an entry of some forty characters, or so");
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 1 << 20;
    setrlimit(RLIMIT_FSIZE, &small);
    const ExportOutcome outcome = ExportResults(results);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    QVERIFY(!outcome.saved);
    QVERIFY(!outcome.error.isEmpty());
    QCOMPARE(contents(ExportFilePath()), QByteArray("earlier\r\n"));
#else
    QSKIP("file size limits are a Linux means");
#endif
}

void TestResultsExport::cancelLeavesTheEarlierFile()
{
    writeFile(ExportFilePath(), "earlier\r\n");
    EntryList results = listOf({"a", "b", "c"});
    ResultsExport exporter(results);
    QVERIFY(exporter.open());
    QVERIFY(exporter.write(2));
    exporter.cancel();
    QCOMPARE(contents(ExportFilePath()), QByteArray("earlier\r\n"));
    QCOMPARE(QDir(m_home.path()).entryList(QDir::Files), QStringList{"A.txt"});
}

QTEST_APPLESS_MAIN(TestResultsExport)
#include "tst_results_export.moc"
