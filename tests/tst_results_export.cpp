/*
 * Checks the export of a list of entries to a text file at three levels: LineWriter turns a list
 * into encoded lines on a device, ReplacingFile puts new content in the place of an earlier file,
 * and ResultsExport and ExportResults join the two. Tests that need a full disk, a size limit,
 * another user or a kill run the export in a child process and judge it by its result and by what
 * is left in the folder. Tests without a folder of their own share A.txt at exportFilePath(),
 * which on Unix lies in the temporary home that initTestCase sets up first. Many tests begin with
 * a file holding "earlier" and then look for that text, for the new lines and for stray files
 * beside them.
 */
#include "export/results_export.h"

#include "core/expansion_model.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>
#include <cstring>

using namespace Qt::StringLiterals;

#include "child_process.h"
#include "real_faults.h"
#include "rows_in_both_widths.h"
#include "system_text.h"

#if defined(Q_OS_WIN)
#    include <windows.h>
#endif
#if defined(Q_OS_UNIX)
#    include <csignal>
#    include <fcntl.h>
#    include <sys/stat.h>
#    include <unistd.h>
#endif

namespace {

PartList listOf(const QStringList &texts)
{
    EntryList list;
    for (const QString &text : texts)
        list.append(text);
    return PartList(std::move(list));
}

// A file that cannot be opened reads as "<missing>", which a comparison tells apart from a file
// that is there but empty.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Replaces what the file held, and closes it on return, so the bytes are in the file before the
// caller goes on. A failed QVERIFY leaves just this helper; the calling test continues and is
// marked as failed.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Hidden is needed to see the exporter's new files, whose names begin with a dot, and System to
// see FIFOs and devices.
const auto Everything = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;

// All that a folder holds, names sorted.
QStringList entriesOf(const QString &folder)
{
    // Sorting by name puts a ".pimbrake-" file before "A.txt", because a dot sorts before letters.
    // The test of killed exports relies on this when it takes the first entry for the temporary
    // one.
    return QDir(folder).entryList(Everything, QDir::Name);
}

// A new file of ours, named while it is written where no unnamed file can be had.
[[maybe_unused]] bool isTemporaryName(const QString &name)
{
    return name.startsWith(".pimbrake-") && name.endsWith(".tmp");
}

// The export file and the new files beside it, while one is written: nothing else of the
// folder, which on Windows is C:\.
QStringList exportFiles()
{
    // Matches by pattern, so with A.txt as the export file it finds "A.txt", anything that begins
    // with that name, and ".pimbrake-" files. A clean result is therefore exactly one name.
    const QFileInfo file(exportFilePath());
    return file.dir().entryList({file.fileName() + u'*', ".pimbrake-*"},
                                QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// A list of count short entries.
PartList shortEntries(int count)
{
    // An entry is 37 characters plus the digits of its index, so with CRLF entry 0 takes 40 bytes
    // and entry 99999 takes 44. The sizes that the tests rely on follow from this.
    EntryList results;
    for (int i = 0; i < count; ++i)
        results.append(QStringLiteral("http://www.example.com/photos/img%1.jpg").arg(i));
    return PartList(std::move(results));
}

#if defined(Q_OS_UNIX)
// Uses lstat, so a link is described itself and not its target. If the call fails, the inode
// number is 0 and the rest stays zeroed.
struct stat statusOf(const QString &path)
{
    struct stat status
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        status.st_ino = 0;
    return status;
}

// A folder in which a user who is not root may write.
bool giveFolderTo(const QString &folder, uint user)
{
    // A temporary folder starts out open to its owner alone. The new owner may create and rename
    // files in it, and mode 0755 lets others enter and list it.
    const QByteArray path = QFile::encodeName(folder);
    return ::chown(path.constData(), user, user) == 0 && ::chmod(path.constData(), 0755) == 0;
}
#endif

// The user a test runs as when it must not be root, and the one who owns files of others.
constexpr uint Nobody = 65534;
// Owns files but is not an identity that a child process takes on; chown needs just the number,
// not an existing account.
constexpr uint SomeUser = 1000;

// Takes a number of bytes, then fails every write as a full disk does.
class FailingDevice : public QIODevice
{
public:
    // room is the number of bytes taken before writes begin to fail.
    explicit FailingDevice(qint64 room) : m_room(room) { }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64 size) override
    {
        // A write is taken whole or not at all: one that exceeds the room leaves m_room as it was.
        // With room for 100 bytes, a first write of 126 fails and nothing of it counts as written.
        if (size > m_room) {
            // The writer has to hand on this very text, which failingDeviceFailsTheWriter
            // compares.
            setErrorString(QStringLiteral("the device is full"));
            return -1;
        }
        m_room -= size;
        return size;
    }

private:
    // Bytes that still fit; it shrinks with each write taken and does not go below zero.
    qint64 m_room;
};

} // namespace

// Qt Test runs the private slots in the order they are declared, with initTestCase first and
// cleanupTestCase last, and calls a "_data" slot before the test it belongs to. Tests that use the
// shared A.txt may find the file of an earlier test there, so they write or export their own
// starting content first.
class TestResultsExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void pathIsInTheHomeFolder();
    void writesOneLinePerEntry_data();
    void writesOneLinePerEntry();
    void writesLongListsInBlocks();
    void keepsEveryByteAsItChangesHowItWrites_data();
    void keepsEveryByteAsItChangesHowItWrites();
    void takesThreadsOnlyWhereTheyKeepAGain_data();
    void takesThreadsOnlyWhereTheyKeepAGain();
    void writesASliceOfTheList_data();
    void writesASliceOfTheList();
    void encodesWithoutLookAlikes_data();
    void encodesWithoutLookAlikes();
    void countsReplacementsInTheSystemCodePage_data();
    void countsReplacementsInTheSystemCodePage();
    void refusedFolderIsToldApart();
    void exportWritesTheFile();
    void exportReplacesTheEarlierFile();
    void failureLeavesTheEarlierFile_data();
    void failureLeavesTheEarlierFile();
    void fullDiskKeepsTheEarlierFile_data();
    void fullDiskKeepsTheEarlierFile();
    void exportThatJustFitsIsWritten();
    void failingFlushKeepsTheEarlierFile();
    void failingFolderSyncFailsTheReplace();
    void fileSizeLimitFailsTheExport();
    void killedExportLeavesNothing_data();
    void killedExportLeavesNothing();
    void cancelAfterFlushLeavesTheEarlierFile_data();
    void cancelAfterFlushLeavesTheEarlierFile();
    void refusesWhatIsNotARegularFile_data();
    void refusesWhatIsNotARegularFile();
    void refusesAFileThatMayNotBeWritten_data();
    void refusesAFileThatMayNotBeWritten();
    void replacedFileKeepsItsOwner_data();
    void replacedFileKeepsItsOwner();
    void linkToARegularFileReplacesItsTarget_data();
    void linkToARegularFileReplacesItsTarget();
    void failingDeviceFailsTheWriter_data();
    void failingDeviceFailsTheWriter();
    void cancelLeavesTheEarlierFile_data();
    void cancelLeavesTheEarlierFile();

private:
    // Stands in for the user's home, so that on Unix no export reaches the real one. The folder
    // goes with all its files when the test object is destroyed.
    QTemporaryDir m_home;
};

namespace {

// The code page Wine gives the test: 1252, or another that CTest names.
[[maybe_unused]] uint expectedCodePage()
{
    // A value that is no number becomes 0, and the comparison with GetACP() in initTestCase then
    // fails instead of testing the wrong code page.
    return qEnvironmentVariableIsSet("PIMBRAKE_CODE_PAGE")
               ? qEnvironmentVariable("PIMBRAKE_CODE_PAGE").toUInt()
               : 1252u;
}

} // namespace

void TestResultsExport::initTestCase()
{
    // The system's error texts are compared in English.
    qputenv("LC_ALL", "C");
    // The environment variable alone does not change a running process. This call does, and
    // strerror then gives the texts that tests compare, such as "File too large".
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(QLocale::c());
    QVERIFY(m_home.isValid());
    // Has to come before the first use of exportFilePath(), which follows HOME on Unix.
    qputenv("HOME", QFile::encodeName(m_home.path()));
#if defined(Q_OS_WIN)
    // Wine takes the code page from the locale it starts in (tests/wine_run.sh pins it).
    QCOMPARE(GetACP(), expectedCodePage());
    // The Windows path is fixed and lies outside m_home, so a file of an earlier run has to be
    // removed by hand.
    QFile::remove(exportFilePath());
#endif
}

void TestResultsExport::cleanupTestCase()
{
#if defined(Q_OS_WIN)
    // The temporary home does not cover this path, so the file would otherwise outlast the run.
    QFile::remove(exportFilePath());
#endif
}

void TestResultsExport::pathIsInTheHomeFolder()
{
#if defined(Q_OS_WIN)
    QCOMPARE(exportFilePath(), "C:\\A.txt");
#else
    QCOMPARE(exportFilePath(), QDir(m_home.path()).filePath("A.txt"));
#endif
}

// RowInBothWidths supplies the value of "wide", so the rows themselves start with their entries.
// systemBytes takes the expected bytes twice, first for UTF-8 and then for code page 1252.
void TestResultsExport::writesOneLinePerEntry_data()
{
    QTest::addColumn<bool>("wide");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("replaced");

    // A factor for the expected count: characters missing from code page 1252 count there, and
    // count nothing where every character can be encoded.
    const int unencodable = EncodesEverything ? 0 : 1;
    // An empty list gives an empty file, while an empty entry, in the next row, still gives a line
    // of its own.
    RowInBothWidths("no entries") << QStringList() << QByteArray() << 0;
    RowInBothWidths("empty entry") << QStringList{""} << QByteArray("\r\n") << 0;
    RowInBothWidths("in order") << QStringList{"b", "a", "b"} << QByteArray("b\r\na\r\nb\r\n") << 0;
    RowInBothWidths("token kept") << QStringList{"x{*}y"} << QByteArray("x{*}y\r\n") << 0;
    RowInBothWidths("blanks kept") << QStringList{" a "} << QByteArray(" a \r\n") << 0;
    // A "?" of the entry itself is no replacement.
    // clang-format off
    RowInBothWidths("non-ASCII") << QStringList{u"caf\u00e9 \u20ac"_s} << systemBytes("caf\xc3\xa9 \xe2\x82\xac\r\n", "caf\xe9 \x80\r\n") << 0;
    RowInBothWidths("Greek") << QStringList{u"http://\u03b1.example/"_s} << systemBytes("http://\xce\xb1.example/\r\n", "http://?.example/\r\n") << unencodable;
    RowInBothWidths("CJK") << QStringList{u"\u4e00"_s} << systemBytes("\xe4\xb8\x80\r\n", "?\r\n") << unencodable;
    // Five question marks come out in code page 1252, but just three are replacements: alpha, beta
    // and the CJK character. The other two belong to the entries.
    RowInBothWidths("several") << QStringList{u"\u03b1?\u03b2"_s, u"?\u4e00"_s} << systemBytes("\xce\xb1?\xce\xb2\r\n?\xe4\xb8\x80\r\n", "???\r\n??\r\n") << 3 * unencodable;
    // Half a surrogate pair has no valid encoding in UTF-8 either, so the count is 1 on both kinds
    // of system and is not multiplied by unencodable.
    RowInBothWidths("lone surrogate") << QStringList{QString(QChar(0xd800)) + "z"} << systemBytes("\xef\xbf\xbdz\r\n", "?z\r\n") << 1;
    RowInBothWidths("lone surrogates") << QStringList{QString(QChar(0xd800)) + "?", QString(QChar(0xdc00))} << systemBytes("\xef\xbf\xbd?\r\n\xef\xbf\xbd\r\n", "??\r\n?\r\n") << 2;
    // clang-format on
}

void TestResultsExport::writesOneLinePerEntry()
{
    QFETCH(bool, wide);
    QFETCH(QStringList, entries);
    QFETCH(QByteArray, bytes);
    QFETCH(int, replaced);

    // The wide run puts a euro sign, which does not fit in Latin-1, in front of the row's entries.
    // Code page 1252 has that sign as byte 0x80, so the extra line leaves the expected number of
    // replacements unchanged.
    const QStringList stored = wide ? QStringList{u"\u20ac"_s} + entries : entries;
    const QByteArray expected = wide ? systemBytes("\xe2\x82\xac\r\n", "\x80\r\n") + bytes : bytes;
    const PartList results = listOf(stored);
    for (const LineEnding ending : {LineEnding::CrLf, LineEnding::Lf}) {
        QBuffer device;
        QVERIFY(device.open(QIODevice::WriteOnly));
        LineWriter writer(results, device, ending);
        // One entry at a time, the smallest steps there are.
        while (!writer.isFinished())
            QVERIFY(writer.write({1, 1}));
        // The expected bytes are held with CRLF and changed on a copy, since replace works in
        // place and the wide or narrow original serves both rounds. No entry of the rows holds a
        // line break, so just the endings change.
        QCOMPARE(device.data(), ending == LineEnding::CrLf
                                    ? expected
                                    : QByteArray(expected).replace("\r\n", "\n"));
        // The encoding and the replacement text are reported even when the count is 0, so they are
        // compared for every row.
        const CharacterReplacement replacement = writer.replacedCharacters();
        QCOMPARE(replacement.count, replaced);
        QCOMPARE(replacement.encoding, systemBytes("UTF-8", "code page 1252"));
        QCOMPARE(replacement.replacement, QString::fromUtf8(systemBytes("\xef\xbf\xbd", "?")));
    }
    QCOMPARE(results.count(), stored.size());
}

void TestResultsExport::writesLongListsInBlocks()
{
    // More bytes than one block, an entry longer than a block, and both widths in one list.
    EntryList results;
    // Built beside the list, entry by entry, so that it does not depend on how the writer cuts its
    // blocks.
    QByteArray expected;
    for (int i = 0; i < 100000; ++i) {
        const QString text = QStringLiteral("http://www.example.com/photos/img%1.jpg").arg(i);
        results.append(text);
        expected += text.toLatin1() + "\r\n";
    }
    // 3,145,728 characters in a single entry, placed between the narrow and the wide ones, so the
    // writer has to deal with it in the middle of its work.
    const QString huge(3 << 20, u'h');
    results.append(huge);
    expected += huge.toLatin1() + "\r\n";
    for (int i = 0; i < 100000; ++i) {
        const QString text = QStringLiteral("\u20ac%1").arg(i);
        results.append(text);
        expected += systemBytes("\xe2\x82\xac", "\x80") + QByteArray::number(i) + "\r\n";
    }

    const PartList list(std::move(results));
    for (const LineEnding ending : {LineEnding::CrLf, LineEnding::Lf}) {
        // The change is made in place and cannot be undone for a later round, so Lf has to stay
        // the last ending of the loop.
        if (ending == LineEnding::Lf)
            expected.replace("\r\n", "\n");
        QBuffer device;
        QVERIFY(device.open(QIODevice::WriteOnly));
        LineWriter writer(list, device, ending);
        while (!writer.isFinished())
            QVERIFY(writer.write({4096, qint64(1) << 30}));
        // The lengths come first, since a missing or doubled block then shows as two numbers; the
        // comparison of the content below says just yes or no.
        QCOMPARE(device.data().size(), expected.size());
        QVERIFY(device.data() == expected);
    }
}

namespace {

// Takes the lines of a rule's addresses and checks each against the plain reading of the rule
// as it comes, so that hundreds of megabytes are checked without being held.
class AddressChecker : public QIODevice
{
public:
    // Opens itself, so it is ready for a LineWriter as soon as it is made.
    explicit AddressChecker(qint64 step) : m_step(step) { open(QIODevice::WriteOnly); }

    // Lines ended by a newline so far, which is also the index of the next line to check.
    qint64 lines = 0;
    // Index of the first line that differs, or -1 while none does. Later differences do not change
    // it.
    qint64 firstWrong = -1;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    // Blocks may end in the middle of a line. The new bytes join what was left over, each complete
    // line is compared, and the rest waits for the next call. A last line without its newline is
    // not counted, so the total would come out one short.
    qint64 writeData(const char *data, qint64 size) override
    {
        m_pending.append(data, size);
        qsizetype start = 0;
        for (qsizetype end; (end = m_pending.indexOf('\n', start)) >= 0; start = end + 1) {
            // The text has 45 characters with an eight-digit number, so it fits with its
            // terminator.
            char expected[64];
            const int length = std::snprintf(expected, sizeof expected,
                                             "http://www.example.com/photos/img%08lld.jpg",
                                             static_cast<long long>(lines * m_step));
            if (firstWrong < 0
                && (end - start != length
                    || std::memcmp(m_pending.constData() + start, expected, std::size_t(length))
                           != 0))
                firstWrong = lines;
            ++lines;
        }
        // The checked lines go in one removal after the loop; removing them one by one would move
        // the remaining bytes each time.
        m_pending.remove(0, start);
        // Takes every block whole, even one with wrong lines. Errors show in firstWrong and lines,
        // not as a failed write.
        return size;
    }

private:
    qint64 m_step;
    // The start of a line whose newline has not come yet.
    QByteArray m_pending;
};

} // namespace

void TestResultsExport::keepsEveryByteAsItChangesHowItWrites_data()
{
    QTest::addColumn<qint64>("step");
    // Counted by one, the lines come in blocks and are written alone; in steps of 2 they are
    // made one by one, and threads may help.
    QTest::newRow("in blocks") << qint64(1);
    QTest::newRow("one by one, alone or on threads") << qint64(2);
}

void TestResultsExport::keepsEveryByteAsItChangesHowItWrites()
{
    QFETCH(qint64, step);
    // 282 MB: long enough for the writer to time its threads against writing alone, choose one
    // way, and change between them.
    constexpr qint64 Count = 6000000;
    ExpansionModel model;
    const auto limits = ExpansionLimits::unchecked();
    QVERIFY(!model.AddTemplate(u"http://www.example.com/photos/img{*}.jpg"_s, limits));
    // The end of the range is not part of it: 0 to 6,000,000 by 1 and 0 to 12,000,000 by 2 both
    // give 6,000,000 lines. The largest number, 11,999,998, still has the eight digits of the
    // pattern.
    QVERIFY(!model.ApplyRule({.From = u"0"_s,
                              .To = QString::number(Count * step),
                              .Pattern = u"00000000"_s,
                              .Step = step == 1 ? QString() : QString::number(step)},
                             QLocale::c(), limits));
    AddressChecker device(step);
    LineWriter writer(model.results(), device, LineEnding::Lf);
    while (!writer.isFinished())
        QVERIFY(writer.write({qint64(1) << 22, qint64(1) << 28}));
    QCOMPARE(device.firstWrong, -1);
    // Lines lost at the end would not make any line wrong, so the number of lines has to be
    // checked as well.
    QCOMPARE(device.lines, Count);
}

void TestResultsExport::takesThreadsOnlyWhereTheyKeepAGain_data()
{
    // Paces in bytes a nanosecond (GB/s), each list taken in turn, one value a round: a round
    // alone is eight blocks of 1 MB, a round on threads one of 16 MB. "in a row" is the pace of
    // a round on threads right after another (none: as after one alone), "later" the threads'
    // pace once 1 GB was written.
    QTest::addColumn<int>("cores");
    QTest::addColumn<QList<double>>("alone");
    QTest::addColumn<QList<double>>("threads");
    QTest::addColumn<double>("inARow");
    QTest::addColumn<QList<double>>("later");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<bool>("sharing");

    constexpr qint64 Mb = qint64(1) << 20;
    // clang-format off
    QTest::newRow("threads twice as fast") << 8 << QList<double>{1.6} << QList<double>{3.2} << 0.0 << QList<double>{} << 900 * Mb << true;
    QTest::newRow("threads slower") << 8 << QList<double>{1.6} << QList<double>{1.2} << 0.0 << QList<double>{} << 900 * Mb << false;
    // One of the three paces on threads, 1.8, beats the 1.6 of writing alone. The chooser must not
    // settle on threads because of that round.
    QTest::newRow("one lucky round on threads") << 8 << QList<double>{1.6} << QList<double>{1.2, 1.8, 0.9} << 0.0 << QList<double>{} << 900 * Mb << false;
    // The threads' 1.2 would win against the slowed round of 0.5, but not against the usual 1.6.
    QTest::newRow("one round alone slowed by other work") << 8 << QList<double>{1.6, 0.5, 1.6} << QList<double>{1.2} << 0.0 << QList<double>{} << 900 * Mb << false;
    // 1.7 against 1.6 is a gain of about 6 percent, which has to count as too little.
    QTest::newRow("a gain within the margin") << 8 << QList<double>{1.6} << QList<double>{1.7} << 0.0 << QList<double>{} << 900 * Mb << false;
    // A first round on threads reaches 8.0, but the rounds right after it just 4.5, less than the
    // 4.7 of writing alone. The gain vanishes once threads are kept.
    QTest::newRow("threads slower one after another") << 8 << QList<double>{4.7} << QList<double>{8.0} << 4.5 << QList<double>{} << 900 * Mb << false;
    QTest::newRow("threads keeping their gain in a row") << 8 << QList<double>{4.7} << QList<double>{8.0} << 6.0 << QList<double>{} << 900 * Mb << true;
    // 1500 MB passes the point at which the chooser times both ways again, so an early choice
    // against threads has to be reversed. The next row asks for the opposite change.
    QTest::newRow("threads faster after a GB") << 8 << QList<double>{1.6} << QList<double>{1.2} << 0.0 << QList<double>{3.2} << 1500 * Mb << true;
    QTest::newRow("threads slower after a GB") << 8 << QList<double>{1.6} << QList<double>{3.2} << 0.0 << QList<double>{1.2} << 1500 * Mb << false;
    // With one core the faster pace given for threads must make no difference.
    QTest::newRow("one core") << 1 << QList<double>{1.6} << QList<double>{3.2} << 0.0 << QList<double>{} << 900 * Mb << false;
    // clang-format on
}

// Nothing is written and no thread runs. The loop plays the writer: it asks the chooser for a way,
// makes up the time such a round would take from the row's paces, and reports it back, until the
// row's bytes are used up.
void TestResultsExport::takesThreadsOnlyWhereTheyKeepAGain()
{
    QFETCH(int, cores);
    QFETCH(QList<double>, alone);
    QFETCH(QList<double>, threads);
    QFETCH(double, inARow);
    QFETCH(QList<double>, later);
    QFETCH(qint64, bytes);
    QFETCH(bool, sharing);

    constexpr qint64 Block = qint64(1) << 20;
    constexpr qint64 ThreadsRound = qint64(16) << 20;
    WriteWayChooser chooser{unsigned(cores)};
    qsizetype aloneBlocks = 0;
    qsizetype threadsRounds = 0;
    bool lastShared = false;
    // Bytes that went to threads. Where writing alone has to win from the start, the last check
    // allows 128 MB, which is eight rounds of 16 MB.
    qint64 sharedBytes = 0;
    for (qint64 written = 0; written < bytes;) {
        const bool shared = chooser.shareOut();
        const qint64 size = shared ? ThreadsRound : Block;
        double pace = 0;
        if (!shared) {
            // Eight blocks in a row share one pace, and then the next in the list applies,
            // starting over at its end. With 1.6, 0.5 and 1.6, blocks 8 to 15 are the slow ones.
            pace = alone[(aloneBlocks++ / 8) % alone.size()];
        } else if (!later.isEmpty() && written > WriteWayChooser::TimedAgainAfter) {
            pace = later[threadsRounds++ % later.size()];
        } else {
            // A value of 0 for inARow means that the row sets none, and the list of paces is used
            // for every round. The round is counted either way, so the list moves on.
            pace = lastShared && inARow > 0 ? inARow : threads[threadsRounds % threads.size()];
            ++threadsRounds;
        }
        // Bytes divided by bytes a nanosecond give nanoseconds: a block of 1 MB at 1.6 takes
        // 1,048,576 / 1.6 = 655,360 ns.
        chooser.took(shared, size, std::chrono::nanoseconds(qint64(double(size) / pace)));
        written += size;
        sharedBytes += shared ? size : 0;
        lastShared = shared;
    }
    // Asks once more after the last round, so the test judges the choice the chooser has settled
    // on.
    QCOMPARE(chooser.shareOut(), sharing);
    // Slower threads cost their timing and one check of their gain at most: a few hundredths of
    // a long export.
    if (!sharing && later.isEmpty())
        QVERIFY2(sharedBytes <= qint64(128) << 20, qPrintable(QString::number(sharedBytes)));
}

void TestResultsExport::writesASliceOfTheList_data()
{
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("count");

    // The list: 2 stored entries, 300,000 of a rule held as such, 2 stored entries.
    // clang-format off
    QTest::newRow("nothing") << qint64(0) << qint64(0);
    QTest::newRow("the whole list") << qint64(0) << qint64(300004);
    QTest::newRow("inside the first part") << qint64(1) << qint64(1);
    // Entries 1 to 3: "b" and the first two lines of the rule, "c000000" and "c000002".
    QTest::newRow("across the first border") << qint64(1) << qint64(3);
    QTest::newRow("inside the rule's part, in one block") << qint64(1000) << qint64(5000);
    // Starts at the rule's sixth line, "c000010", so the writer has to begin within the part and
    // not at its border.
    QTest::newRow("inside the rule's part, on several threads") << qint64(7) << qint64(250000);
    // Leaves out just the first and the last entry, indexes 0 and 300003.
    QTest::newRow("across both borders") << qint64(1) << qint64(300002);
    QTest::newRow("the last entry") << qint64(300003) << qint64(1);
    // clang-format on
}

void TestResultsExport::writesASliceOfTheList()
{
    QFETCH(qint64, first);
    QFETCH(qint64, count);

    ExpansionModel model;
    const auto limits = ExpansionLimits::unchecked();
    // "a" and "b" have no token for the rule to fill, so each stays a single entry in front of the
    // lines made from "c{*}".
    for (const QString &text : {u"a"_s, u"b"_s, u"c{*}"_s})
        QVERIFY(!model.AddTemplate(text, limits));
    // In steps of 2 the rule's lines are made one by one, as threads make them.
    QVERIFY(!model.ApplyRule(
        {.From = u"0"_s, .To = u"600000"_s, .Pattern = u"000000"_s, .Step = u"2"_s}, QLocale::c(),
        limits));
    // Turns the results into the buffer before "d" and "e" are added, so that these two follow the
    // rule's lines instead of being templates beside it.
    QVERIFY(!model.ContinueWithResults(limits));
    for (const QString &text : {u"d"_s, u"e"_s})
        QVERIFY(!model.AddTemplate(text, limits));
    const PartList &list = model.buffer();
    QCOMPARE(list.count(), 300004);

    // Read through the list's own access by index, a way independent of the writer's blocks and
    // threads.
    QByteArray expected;
    for (qint64 index = first; index < first + count; ++index)
        expected += list.text(index).toLatin1() + '\n';
    QBuffer device;
    QVERIFY(device.open(QIODevice::WriteOnly));
    LineWriter writer(list, device, LineEnding::Lf);
    // Set before the first write. From here on the totals, the least number of bytes and the
    // finished state refer to the slice and not to the whole list.
    writer.limitTo(first, count);
    QCOMPARE(writer.totalEntries(), count);
    // The entries are plain ASCII, one byte a character, so the least number of bytes is also the
    // exact one, with one more for each newline.
    QCOMPARE(writer.leastBytes(), quint64(expected.size()));
    while (!writer.isFinished())
        QVERIFY(writer.write({1 << 20, qint64(1) << 30}));
    QCOMPARE(writer.doneEntries(), count);
    QCOMPARE(device.data().size(), expected.size());
    QVERIFY(device.data() == expected);
}

// Each row names its code page, so the encoder is tested on several of them whatever the system
// itself uses.
void TestResultsExport::encodesWithoutLookAlikes_data()
{
    QTest::addColumn<uint>("codePage");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("replaced");
    QTest::addColumn<QString>("replacement");

    // Windows' best fit would write a for α, e for é in 932: a valid-looking other address.
    // A "?" of the text itself is no replacement; a pair is one.
    // clang-format off
    QTest::newRow("1252 ASCII")          << 1252u  << u"a/b"_s                  << QByteArray("a/b")              << 0 << u"?"_s;
    QTest::newRow("1252 e acute")        << 1252u  << u"\u00e9"_s               << QByteArray("\xe9")             << 0 << u"?"_s;
    QTest::newRow("1252 euro")           << 1252u  << u"\u20ac"_s               << QByteArray("\x80")             << 0 << u"?"_s;
    QTest::newRow("1252 alpha")          << 1252u  << u"x\u03b1y"_s             << QByteArray("x?y")              << 1 << u"?"_s;
    QTest::newRow("1252 CJK")            << 1252u  << u"\u4e00"_s               << QByteArray("?")                << 1 << u"?"_s;
    QTest::newRow("1252 lone surrogate") << 1252u  << QString(QChar(0xd800))    << QByteArray("?")                << 1 << u"?"_s;
    QTest::newRow("1252 emoji")          << 1252u  << u"\U0001f600"_s           << QByteArray("?")                << 1 << u"?"_s;
    // Alpha, the emoji and the CJK character are replaced, which makes 3. The fourth question mark
    // is the text's own.
    QTest::newRow("1252 several")        << 1252u  << u"\u00e9\u20ac\u03b1?\U0001f600\u4e00"_s << QByteArray("\xe9\x80????") << 3 << u"?"_s;
    // This code page is not based on ASCII: "a" is 0x81 and "?" is 0x6f. The replacement has to be
    // written as the code page's own question mark, and not as the ASCII byte 0x3f.
    QTest::newRow("037 alpha")           << 37u    << u"a?\u03b1"_s             << QByteArray("\x81\x6f\x6f")     << 1 << u"?"_s;
    QTest::newRow("932 CJK")             << 932u   << u"\u4e00"_s               << QByteArray("\x88\xea")         << 0 << u"?"_s;
    QTest::newRow("932 e acute")         << 932u   << u"\u00e9"_s               << QByteArray("?")                << 1 << u"?"_s;
    // Of the four question marks, three stand for e acute, u umlaut and the emoji; the emoji's two
    // surrogates give one mark together.
    QTest::newRow("932 several")         << 932u   << u"\u00e9?\u4e00\u00fc\U0001f600"_s << QByteArray("??\x88\xea??")     << 3 << u"?"_s;
    // Code page 65001 is UTF-8, whose replacement is U+FFFD instead of a question mark.
    QTest::newRow("65001 alpha")         << 65001u << u"\u03b1"_s               << QByteArray("\xce\xb1")         << 0 << u"\ufffd"_s;
    QTest::newRow("65001 CJK")           << 65001u << u"\u4e00"_s               << QByteArray("\xe4\xb8\x80")     << 0 << u"\ufffd"_s;
    QTest::newRow("65001 emoji")         << 65001u << u"\U0001f600"_s           << QByteArray("\xf0\x9f\x98\x80") << 0 << u"\ufffd"_s;
    QTest::newRow("65001 lone surrogate") << 65001u << QString(QChar(0xd800))   << QByteArray("\xef\xbf\xbd")     << 1 << u"\ufffd"_s;
    // clang-format on
}

void TestResultsExport::encodesWithoutLookAlikes()
{
#if defined(Q_OS_WIN)
    QFETCH(uint, codePage);
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QFETCH(int, replaced);
    QFETCH(QString, replacement);

    SystemEncoder whole(codePage);
    QCOMPARE(whole.encode(text), bytes);
    QCOMPARE(whole.replacedCharacters().count, replaced);
    QCOMPARE(whole.replacedCharacters().replacement, replacement);
    // Into a buffer of the size asked for, after other text.
    SystemEncoder parts(codePage);
    // The extra character is the "-" that goes in first. The space is asked for by number of
    // characters, before any text is known to the encoder.
    QByteArray buffer(parts.requiredSpace(text.size() + 1), '\0');
    // Each call returns the place after its last byte, where the next one goes on. The buffer may
    // be larger than needed, so just the part up to the final end is compared.
    char *end = parts.appendToBuffer(buffer.data(), u"-");
    end = parts.appendToBuffer(end, text);
    QCOMPARE(QByteArray(buffer.constData(), end - buffer.constData()),
             SystemEncoder(codePage).encode(u"-") + bytes);
    // The "-" exists in each of the tested code pages, so the count is the same as for the text
    // alone.
    QCOMPARE(parts.replacedCharacters().count, replaced);
#else
    QSKIP("Windows code pages");
#endif
}

void TestResultsExport::countsReplacementsInTheSystemCodePage_data()
{
    QTest::addColumn<uint>("codePage");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("replaced");

    // clang-format off
    QTest::newRow("1252") << 1252u << QStringList{u"\u00e9\u20ac\u03b10"_s, u"x?"_s, u"\u4e00\U0001f600"_s} << QByteArray("\xe9\x80?0\r\nx?\r\n??\r\n")         << 3;
    // Here alpha exists, as 0x83 0xbf, while e acute, the euro sign and the emoji do not, so the
    // count is again 3. The literal is split before the "0" because the compiler would otherwise
    // read that digit as part of the escape \xbf.
    QTest::newRow("932")  << 932u  << QStringList{u"\u00e9\u20ac\u03b10"_s, u"x?"_s, u"\u4e00\U0001f600"_s} << QByteArray("??\x83\xbf" "0\r\nx?\r\n\x88\xea?\r\n") << 3;
    // clang-format on
}

void TestResultsExport::countsReplacementsInTheSystemCodePage()
{
#if defined(Q_OS_WIN)
    QFETCH(uint, codePage);
    QFETCH(QStringList, entries);
    QFETCH(QByteArray, bytes);
    QFETCH(int, replaced);

    // LineWriter takes the system's code page, of which a process has one. A row is therefore
    // checked in the run that has its code page and skipped in the others.
    if (codePage != expectedCodePage())
        QSKIP("another code page");
    const PartList results = listOf(entries);
    QBuffer device;
    QVERIFY(device.open(QIODevice::WriteOnly));
    // Without an ending given, the writer uses CRLF, as the expected bytes show.
    LineWriter writer(results, device);
    while (!writer.isFinished())
        QVERIFY(writer.write({1, 1}));
    QCOMPARE(device.data(), bytes);
    const CharacterReplacement replacement = writer.replacedCharacters();
    QCOMPARE(replacement.count, replaced);
    QCOMPARE(replacement.encoding, QStringLiteral("code page %1").arg(codePage));
    QCOMPARE(replacement.replacement, u"?"_s);
#else
    QSKIP("Windows code pages");
#endif
}

void TestResultsExport::refusedFolderIsToldApart()
{
#if defined(Q_OS_WIN)
    QFile probe(QFileInfo(exportFilePath()).dir().filePath("pimbrake-probe.tmp"));
    // Whether the folder refuses this user is found out by trying. If the probe can be created
    // there is no refusal to test, and it is removed again before the skip.
    if (probe.open(QIODevice::WriteOnly)) {
        probe.remove();
        QSKIP("C:\\ is writable for this user: the run as a standard user tries this");
    }
    const ExportOutcome outcome = ExportResults(listOf({"a"}));
    QVERIFY(!outcome.saved);
    // A refusal for lack of rights has its own flag beside the text, so a caller need not compare
    // messages.
    QVERIFY(outcome.refusedForRights);
    QCOMPARE(outcome.error, "Access denied.");
    QVERIFY(exportFiles().isEmpty());
#else
    QSKIP("Windows refuses C:\\ to all but administrators");
#endif
}

void TestResultsExport::exportWritesTheFile()
{
    // The empty entry has to appear as an empty line and count as one, and the token in the last
    // entry is written as it stands.
    const ExportOutcome outcome = ExportResults(listOf({"a", "", "b{*}"}));
    QVERIFY2(outcome.saved, qPrintable(outcome.error));
    QCOMPARE(outcome.path, exportFilePath());
    QCOMPARE(outcome.lines, 3);
    QCOMPARE(contents(exportFilePath()), QByteArray("a\r\n\r\nb{*}\r\n"));
}

void TestResultsExport::exportReplacesTheEarlierFile()
{
    // The first content is longer than the second, so bytes left over from it would show in the
    // comparison below.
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
    // Nothing but the export file itself may be left after a replacement.
    QCOMPARE(exportFiles(), QStringList{"A.txt"});
}

void TestResultsExport::failureLeavesTheEarlierFile_data()
{
    QTest::addColumn<QString>("path");

    QTest::newRow("no such folder") << m_home.filePath("missing/A.txt");
    QTest::newRow("a folder of that name") << m_home.filePath("folder");
}

// The failing export goes to another path than the file that is checked: it must report an error
// and leave the file at the default path alone.
void TestResultsExport::failureLeavesTheEarlierFile()
{
    QFETCH(QString, path);

    // Makes the folder that one of the rows names as its target; for the other row it is just
    // there.
    QDir(m_home.path()).mkpath("folder");
    writeFile(exportFilePath(), "earlier\r\n");
    const ExportOutcome outcome = ExportResults(listOf({"new"}), path);
    QVERIFY(!outcome.saved);
    QVERIFY(!outcome.error.isEmpty());
    QCOMPARE(contents(exportFilePath()), QByteArray("earlier\r\n"));
}

void TestResultsExport::fullDiskKeepsTheEarlierFile_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<bool>("wide");
    QTest::addColumn<QString>("error");

    // Lines that cannot fit are refused before anything is written. Wide characters take more
    // bytes than the check counts: those reach the full disk while writing. Small exports fit
    // in the buffers of the file layer; large ones do not.
    const QString refused = QStringLiteral("The export needs");
    // The text of the system's error, in English because of the locale set at the start. The
    // refusal is given by its first words alone, since the tests compare just the beginning.
    const QString full = QStringLiteral("No space left on device");
    QTest::newRow("5, refused") << 5 << false << refused;
    QTest::newRow("100,000, refused") << 100000 << false << refused;
    QTest::newRow("5") << 5 << true << full;
    QTest::newRow("1,000") << 1000 << true << full;
    QTest::newRow("2,000") << 2000 << true << full;
    QTest::newRow("100,000") << 100000 << true << full;
}

void TestResultsExport::fullDiskKeepsTheEarlierFile()
{
    QFETCH(int, entries);
    QFETCH(bool, wide);
    QFETCH(QString, error);
    // Wide lines of three bytes a character in UTF-8, with room for a third of them: more than
    // the one byte a character the check counts.
    const qsizetype characters = std::max(2, 200000 / entries);
    // For 5 entries a line has 40,000 euro signs. The lines take 5 * 120,002 = 600,010 bytes in
    // UTF-8, the room is 5 * 80,002 = 400,010, and one byte a character makes about 200,000. So
    // the check lets the export begin, and the disk runs full on the way. Narrow rows get no room
    // at all.
    const qint64 room = wide ? (qint64(characters) * 2 + 2) * entries : 0;
    const PartList results = wide ? listOf(QStringList(entries, QString(characters, QChar(0x20ac))))
                                  : shortEntries(entries);
#if defined(Q_OS_WIN)
    // A tmpfs of 1 MB that tests/windows_full_disk_test.sh maps as a drive of Wine's.
    const QString disk = qEnvironmentVariable("PIMBRAKE_SMALL_DISK");
    if (disk.isEmpty())
        QSKIP("a small disk is a Linux tmpfs mapped as a Wine drive: the full-disk run has one");
    Q_UNUSED(room);
    if (wide)
        QSKIP("code page 1252 writes a byte a character, as the check counts: only its "
              "refusal reaches the full disk");
    const QString path = QDir(disk).filePath("A.txt");
    const QString filler = QDir(disk).filePath("filler");
    // A filler left by a run that was broken off would leave no room for the earlier file.
    QFile::remove(filler);
    writeFile(path, "earlier\r\n");
    {
        // The block closes the filler before the export starts. Unbuffered makes the result of
        // each write tell what the disk took, instead of what a buffer took.
        QFile file(filler);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'f');
        // Fills the disk by blocks until one does not fit, then byte by byte to use up the
        // remainder.
        while (file.write(block) == block.size()) { }
        while (file.write("f", 1) == 1) { }
    }
    const ExportOutcome outcome = ExportResults(results, path);
    QVERIFY(!outcome.saved);
    QVERIFY2(outcome.error.startsWith(error), qPrintable(outcome.error));
    QCOMPARE(contents(path), QByteArray("earlier\r\n"));
    QCOMPARE(entriesOf(disk), QStringList({"A.txt", "filler"}));
    // The drive is shared by the rows, so the next one needs its space back.
    QVERIFY(QFile::remove(filler));
#else
    QTemporaryDir mountPoint;
    QVERIFY(mountPoint.isValid());
    const QString path = mountPoint.filePath("A.txt");
    // The lambda runs in the child process and returns 0 when all went well. The numbers given to
    // the checks differ within a lambda, so that a failed one can be told from the others.
    CHILD_OUTCOME_CHECK(runInChildProcessOrSkip([&]() -> int {
        // The order matters: the earlier file has to be written after the mount, to land on the
        // small disk, and before the filler takes the space.
        CHILD_SETUP(mountTinyTmpfsAt(mountPoint.path(), 1 << 20));
        writeFile(path, "earlier\r\n");
        CHILD_SETUP(fillFileSystem(mountPoint.path(), room));
        const ExportOutcome outcome = ExportResults(results, path);
        CHILD_CHECK(!outcome.saved, 1);
        CHILD_CHECK(outcome.error.startsWith(error), 2);
        CHILD_CHECK(contents(path) == "earlier\r\n", 3);
        // The filler belongs to the test. Any further name would be a new file that the failed
        // export left behind.
        CHILD_CHECK(entriesOf(mountPoint.path()) == QStringList({"A.txt", "filler"}), 4);
        return 0;
    }));
#endif
}

// Rules held as such, of negative and fractional numbers, count their bytes exactly: an export
// with little more room than it takes is written, not refused.
void TestResultsExport::exportThatJustFitsIsWritten()
{
#if defined(Q_OS_WIN)
    QSKIP("a small disk of a known room is a Linux tmpfs");
#else
    ExpansionModel model;
    const ExpansionLimits limits = ExpansionLimits::unchecked();
    model.AddTemplate(u"n{*}/{*}", limits);
    // Gives 1000 numbers, -500 to 499, since the end is not included.
    QVERIFY(!model.ApplyRule({.From = "-500", .To = "500"}, QLocale::c(), limits));
    // The first rule fills the first token; its results have to become the new input before the
    // second rule can fill the other one.
    QVERIFY(!model.ContinueWithResults(limits));
    QVERIFY(!model.ApplyRule({.From = "0.5", .To = "1000.5"}, QLocale::c(), limits));
    // There are 1000 * 1000 lines. "n", "/" and CRLF take 4 bytes each line: 4,000,000. The
    // numbers -500 to 499 have 3282 characters together, each used 1000 times: 3,282,000. The
    // numbers 0.5 to 999.5 have 4890, also used 1000 times: 4,890,000. The sum is 12,172,000.
    const qint64 bytes = 12172000;
    QTemporaryDir mountPoint;
    QVERIFY(mountPoint.isValid());
    const QString path = mountPoint.filePath("A.txt");
    CHILD_OUTCOME_CHECK(runInChildProcessOrSkip([&]() -> int {
        // The disk is larger than the file and is then filled up to a set room. 12,172,000 bytes
        // are 2971 full pages of 4096 and a part of one, so adding 3 leaves 2974 pages: 2972 for
        // the file and two over.
        CHILD_SETUP(mountTinyTmpfsAt(mountPoint.path(), 16 << 20));
        // The file's pages, and two more.
        CHILD_SETUP(fillFileSystem(mountPoint.path(), (bytes / 4096 + 3) * 4096));
        const ExportOutcome outcome = ExportResults(model.results(), path);
        CHILD_CHECK(outcome.saved, 1);
        // The exact size shows that the number of bytes used for the room is the true one.
        CHILD_CHECK(QFileInfo(path).size() == bytes, 2);
        return 0;
    }));
#endif
}

void TestResultsExport::failingFlushKeepsTheEarlierFile()
{
    // Every write lands in the page cache of an ext4 that has room for it; only writing it out
    // to the full tmpfs below fails, and that shows first at the flush.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString folder = home.path();
    CHILD_OUTCOME_CHECK(runInChildProcessOrSkip([&]() -> int {
        CHILD_SETUP(mountExt4OnFullTmpfsAt(folder, qint64(512) << 10));
        // Changes the home of the child process alone, so the other tests keep theirs. The check
        // below makes sure that the export path follows it.
        qputenv("HOME", QFile::encodeName(folder));
        const QString path = exportFilePath();
        CHILD_CHECK(path == folder + "/A.txt", 10);
        writeFile(path, "earlier\r\n");
        // Exactly 8,888,890 bytes with CRLF, against the 524,288 that the mount is given.
        const PartList results = shortEntries(200000); // 8 MB
        ResultsExport exporter(results);
        // Each step has to succeed. If one failed, the test would have met a full disk while
        // writing and not the flush it is about.
        while (!exporter.isFinished())
            CHILD_CHECK(exporter.step({4096, qint64(1) << 20}), 1);
        // An empty stop token cannot ask for a stop, so the outcome can be a failure but not a
        // cancellation.
        CHILD_CHECK(exporter.finish({}) == WorkOutcome::Failed, 2);
        const QString error = exporter.errorString();
        // The lost write may be reported as a full device or as an input/output error, and either
        // text is accepted.
        CHILD_CHECK(error == QString::fromLocal8Bit(std::strerror(ENOSPC))
                        || error == QString::fromLocal8Bit(std::strerror(EIO)),
                    3);
        CHILD_CHECK(contents(path) == "earlier\r\n", 4);
        // Lists files alone, because a new ext4 has a folder lost+found of its own.
        CHILD_CHECK(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)
                        == QStringList{"A.txt"},
                    5);
        return 0;
    }));
}

void TestResultsExport::failingFolderSyncFailsTheReplace()
{
    // The new file is on the disk; then the tmpfs below the ext4 runs full, and the new name
    // cannot be written out with the folder.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString folder = home.path();
    CHILD_OUTCOME_CHECK(runInChildProcessOrSkip([&]() -> int {
        // Gives access to the tmpfs under the ext4, so that it can be filled later, while the ext4
        // is in use.
        int below = -1;
        CHILD_SETUP(mountExt4OnFullTmpfsAt(folder, qint64(4) << 20, &below));
        const QString path = folder + "/A.txt";
        writeFile(path, "earlier\r\n");
        // Works on ReplacingFile directly, since the disk has to run full between the flush and
        // the replacement, two steps that ResultsExport takes together in finish.
        ReplacingFile file(path);
        CHILD_CHECK(file.open(QIODevice::WriteOnly), 1);
        CHILD_CHECK(file.write("new\r\n") == 5, 2);
        CHILD_CHECK(file.flush(), 3);
        CHILD_SETUP(fillFileSystemAt(below));
        // The data is already written out, so what fails here is making the new name last. That
        // has to count as a failed replacement, with the system's error as its text.
        CHILD_CHECK(!file.replace(), 4);
        CHILD_CHECK(file.errorString() == QString::fromLocal8Bit(std::strerror(EIO)), 5);
        return 0;
    }));
}

void TestResultsExport::fileSizeLimitFailsTheExport()
{
    const QString path = exportFilePath();
    writeFile(path, "earlier\r\n");
    const PartList results = shortEntries(100000);
    // Beyond the limit the kernel sends SIGXFSZ, which ends a process that does not expect it.
    CHILD_OUTCOME_CHECK(runInChildProcessOrSkip([&]() -> int {
        // The lines take 4,388,890 bytes, far beyond the limit of 100,000. The limit is set in the
        // child, so the test process can go on writing files of any size.
        CHILD_SETUP(limitFileSize(100000));
        const ExportOutcome outcome = ExportResults(results, path);
        CHILD_CHECK(!outcome.saved, 1);
        // The export has to come back with this error; a child ended by the signal would not reach
        // the check.
        CHILD_CHECK(outcome.error == "File too large", 2);
        CHILD_CHECK(contents(path) == "earlier\r\n", 3);
        return 0;
    }));
    QCOMPARE(exportFiles(), QStringList{"A.txt"});
}

void TestResultsExport::killedExportLeavesNothing_data()
{
    QTest::addColumn<bool>("unnamed");

    QTest::newRow("unnamed file") << true;
    QTest::newRow("named file, where none can be unnamed") << false;
}

void TestResultsExport::killedExportLeavesNothing()
{
    QFETCH(bool, unnamed);
#if defined(Q_OS_LINUX)
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath("A.txt");
    // A megabyte of random numbers from a fixed seed: the same in each run, and with no pattern
    // that could hide a partly overwritten file.
    QByteArray earlier(1 << 20, '\0');
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(earlier.data()), earlier.size() / 4);
    writeFile(path, earlier);
    const PartList results = shortEntries(1000000); // 45 MB
    int channel[2];
    // The pipe carries one message from the child: "w" once a quarter is written, or "s" and a
    // reason when the test has to be skipped.
    QCOMPARE(pipe2(channel, O_CLOEXEC), 0);
    // The child says when it has written a quarter, then goes on until it is killed.
    const pid_t child = startChildProcess([&]() -> int {
        ::close(channel[0]);
        if (!unnamed) {
            if (const FaultSetup why = refuseUnnamedFiles()) {
                // The child cannot skip the test itself, so it sends the reason to the parent and
                // ends.
                const QByteArray text = "s" + why->toUtf8();
                return ::write(channel[1], text.constData(), std::size_t(text.size())) > 0;
            }
        }
        ResultsExport exporter(results, path);
        bool told = false;
        while (!exporter.isFinished()) {
            CHILD_CHECK(exporter.step({4096, qint64(1) << 20}), 1);
            // told becomes true when the byte was really sent, so a failed attempt is repeated
            // after the next step. A quarter is 250,000 of the 1,000,000 entries.
            if (!told && exporter.doneEntries() > results.count() / 4)
                told = ::write(channel[1], "w", 1) == 1;
        }
        // Stays alive without calling finish, so the new file is still open and unplaced when the
        // kill comes, however fast the writing was.
        for (;;)
            pause();
    });
    QVERIFY(child > 0);
    ::close(channel[1]);
    QByteArray told(256, '\0');
    // Blocks until the child has sent something or has ended. The parent's own write end is closed
    // by then, as otherwise a child that died silently would leave it waiting for good.
    const ssize_t size = ::read(channel[0], told.data(), std::size_t(told.size()));
    ::close(channel[0]);
    // A failed read gives -1, which is raised to 0, so the message is empty and the comparison
    // with "w" fails.
    told.truncate(std::max<ssize_t>(size, 0));
    if (told.startsWith('s')) {
        waitForChildProcess(child);
        QSKIP(told.constData() + 1);
    }
    // The new file of a running export is not taken for one a killed export left.
    const ExportOutcome other = ExportResults(listOf({"other"}), folder.filePath("B.txt"));
    // Taken while the child still holds its file. The judgement on it waits until after the kill,
    // so a failed check does not leave a child running.
    const QStringList whileRunning = entriesOf(folder.path());
    QCOMPARE(::kill(child, SIGKILL), 0);
    // A process ended by a signal is reported as 128 plus the signal's number, here 128 + 9 = 137.
    QCOMPARE(waitForChildProcess(child), 128 + SIGKILL);
    QCOMPARE(told, "w");
    QVERIFY2(other.saved, qPrintable(other.error));
    if (!unnamed) {
        // The running export's temporary file, A.txt and B.txt. The export of B.txt had to leave
        // the first of them alone.
        QCOMPARE(whileRunning.size(), 3);
        QVERIFY2(isTemporaryName(whileRunning.first()), qPrintable(whileRunning.first()));
    }

    QVERIFY(contents(path) == earlier);
    QStringList left = entriesOf(folder.path());
    if (unnamed) {
        // A file without a name goes with the last process that has it open, so the kill itself
        // cleans up.
        QCOMPARE(left, QStringList({"A.txt", "B.txt"}));
        return;
    }
    // The killed export's file has a name; the next export removes it.
    QCOMPARE(left.size(), 3);
    QVERIFY(isTemporaryName(left.first()));
    // Now no process holds the file, unlike during the export of B.txt, and so this export has to
    // clear it away.
    QVERIFY(ExportResults(listOf({"next"}), path).saved);
    QCOMPARE(entriesOf(folder.path()), QStringList({"A.txt", "B.txt"}));
    QCOMPARE(contents(path), QByteArray("next\r\n"));
#else
    Q_UNUSED(unnamed);
    QSKIP("the new file is unnamed on Linux");
#endif
}

void TestResultsExport::cancelAfterFlushLeavesTheEarlierFile_data()
{
    QTest::addColumn<bool>("unnamed");

    QTest::newRow("unnamed file") << true;
    QTest::newRow("named file, where none can be unnamed") << false;
}

// Goes through ReplacingFile step by step, because the state after the flush and before the
// replacement has to be looked at.
void TestResultsExport::cancelAfterFlushLeavesTheEarlierFile()
{
    QFETCH(bool, unnamed);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath("A.txt");
    CHILD_OUTCOME_CHECK(runInChildProcessOrSkip([&]() -> int {
        if (!unnamed)
            CHILD_SETUP(refuseUnnamedFiles());
        writeFile(path, "earlier\r\n");
        ReplacingFile file(path);
        CHILD_CHECK(file.open(QIODevice::WriteOnly), 1);
        CHILD_CHECK(file.write("new\r\n") == 5, 2);
        CHILD_CHECK(file.flush(), 3);
        // An unnamed file does not show in the folder, so there is just A.txt; a named one makes
        // two entries.
        CHILD_CHECK(entriesOf(folder.path()).size() == (unnamed ? 1 : 2), 4);
        CHILD_CHECK(contents(path) == "earlier\r\n", 5);
        file.cancel();
        CHILD_CHECK(contents(path) == "earlier\r\n", 6);
        CHILD_CHECK(entriesOf(folder.path()) == QStringList{"A.txt"}, 7);
        // After a cancel, replace must refuse and must not put the flushed content in place.
        CHILD_CHECK(!file.replace(), 8);
        CHILD_CHECK(contents(path) == "earlier\r\n", 9);
        return 0;
    }));
}

void TestResultsExport::refusesWhatIsNotARegularFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");

    // The test puts the path in the place of %1, so the whole message is compared.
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
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath("A.txt");
    const auto everything = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
#if !defined(Q_OS_UNIX)
    if (kind != "folder")
        QSKIP("FIFOs and device links are Unix files");
    // A folder with the name of the export file; it must still be a folder afterwards.
    QVERIFY(QDir(folder.path()).mkdir("A.txt"));
    const QStringList entriesBefore = QDir(folder.path()).entryList(everything);
    const ExportOutcome outcome = ExportResults(listOf({"new"}), path);
    QVERIFY(!outcome.saved);
    QCOMPARE(outcome.error, reason.arg(QDir::toNativeSeparators(path)));
    QVERIFY(QFileInfo(path).isDir());
    QCOMPARE(QDir(folder.path()).entryList(everything), entriesBefore);
#else
    const QString fifo = folder.filePath("fifo");
    // Made for every row, and either moved to the export path, linked from it, or left as one more
    // entry of the folder.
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
    // Follows links, so for the link rows the inode and mode are those of the device or the FIFO.
    // The comparison afterwards shows that the target was not replaced either.
    QCOMPARE(stat(QFile::encodeName(path).constData(), &before), 0);
    const QStringList entriesBefore = QDir(folder.path()).entryList(everything);

    // Opening a FIFO for writing normally waits for a reader, and there is none here, so an export
    // that simply opened the path would hang.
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
#endif
}

void TestResultsExport::refusesAFileThatMayNotBeWritten_data()
{
    QTest::addColumn<uint>("owner");
    QTest::addColumn<uint>("mode");
    QTest::addColumn<bool>("linked");

    // clang-format off
    QTest::newRow("own read-only file")          << Nobody << 0444u << false;
    QTest::newRow("link to own read-only file")  << Nobody << 0444u << true;
    // Owned by root with mode 0644: the child may read the file but not write it.
    QTest::newRow("another's file, not shared")  << 0u     << 0644u << false;
    // clang-format on
}

void TestResultsExport::refusesAFileThatMayNotBeWritten()
{
    QFETCH(uint, owner);
    QFETCH(uint, mode);
    QFETCH(bool, linked);
#if defined(Q_OS_UNIX)
    // Root may write any file, and so is never refused.
    if (geteuid() != 0)
        QSKIP("a user who is not root is made from root");
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // The child's user owns the folder and so could rename a new file over the old one, whatever
    // the mode of the old one. The refusal therefore has to come from a look at the file's own
    // permissions.
    QVERIFY(giveFolderTo(folder.path(), Nobody));
    const QString path = folder.filePath("A.txt");
    // The file that holds the content and has the owner and mode. With a link, the export is given
    // the link and the checks look at its target.
    const QString file = linked ? folder.filePath("target.txt") : path;
    writeFile(file, "earlier\r\n");
    QCOMPARE(::chown(QFile::encodeName(file).constData(), owner, owner), 0);
    QCOMPARE(::chmod(QFile::encodeName(file).constData(), mode), 0);
    if (linked)
        QVERIFY(QFile::link(file, path));
    const QStringList entriesBefore = entriesOf(folder.path());
    const ino_t before = statusOf(file).st_ino;

    CHILD_OUTCOME_CHECK(runInChildProcessOrSkip([&]() -> int {
        CHILD_SETUP(becomeUser(Nobody, Nobody));
        const ExportOutcome outcome = ExportResults(listOf({"new"}), path);
        CHILD_CHECK(!outcome.saved, 1);
        // The message names the path that was asked for, even where that is a link to the
        // read-only file.
        CHILD_CHECK(outcome.error == path + " is read-only, so it was not replaced.", 2);
        return 0;
    }));
    QCOMPARE(contents(file), QByteArray("earlier\r\n"));
    // The same inode shows that the file was not exchanged for a new one with equal content.
    QCOMPARE(statusOf(file).st_ino, before);
    QCOMPARE(statusOf(file).st_mode & 07777, mode);
    QCOMPARE(entriesOf(folder.path()), entriesBefore);
#else
    Q_UNUSED(owner);
    Q_UNUSED(mode);
    Q_UNUSED(linked);
    QSKIP("owners and modes are Unix means");
#endif
}

void TestResultsExport::replacedFileKeepsItsOwner_data()
{
    QTest::addColumn<uint>("user");
    QTest::addColumn<uint>("owner");
    QTest::addColumn<uint>("mode");
    QTest::addColumn<uint>("newOwner");

    // A user may not give a file away: the new one is theirs.
    // clang-format off
    QTest::newRow("root over a user's file")   << 0u     << SomeUser << 0640u << SomeUser;
    // Mode 0666 lets the child write the file although it belongs to someone else, so this export
    // is accepted.
    QTest::newRow("a user over another's file") << Nobody << SomeUser << 0666u << Nobody;
    // clang-format on
}

void TestResultsExport::replacedFileKeepsItsOwner()
{
    QFETCH(uint, user);
    QFETCH(uint, owner);
    QFETCH(uint, mode);
    QFETCH(uint, newOwner);
#if defined(Q_OS_UNIX)
    if (geteuid() != 0)
        QSKIP("files of other users are made by root");
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // Needed for the row that runs as an ordinary user, who has to create the new file in this
    // folder.
    QVERIFY(giveFolderTo(folder.path(), Nobody));
    const QString path = folder.filePath("A.txt");
    writeFile(path, "earlier\r\n");
    QCOMPARE(::chown(QFile::encodeName(path).constData(), owner, owner), 0);
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode), 0);

    CHILD_OUTCOME_CHECK(runInChildProcessOrSkip([&]() -> int {
        // The test already runs as root, so the row for user 0 needs no change.
        if (user != 0)
            CHILD_SETUP(becomeUser(user, user));
        const ExportOutcome outcome = ExportResults(listOf({"new"}), path);
        CHILD_CHECK(outcome.saved, 1);
        return 0;
    }));
    QCOMPARE(contents(path), QByteArray("new\r\n"));
    const struct stat status = statusOf(path);
    QCOMPARE(uint(status.st_uid), newOwner);
    QCOMPARE(uint(status.st_gid), newOwner);
    // The mode has to be carried over exactly: with a usual umask of 022, a file newly made with
    // 0666 would end up as 0644.
    QCOMPARE(status.st_mode & 07777, mode);
    QCOMPARE(entriesOf(folder.path()), QStringList{"A.txt"});
#else
    Q_UNUSED(user);
    Q_UNUSED(owner);
    Q_UNUSED(mode);
    Q_UNUSED(newOwner);
    QSKIP("owners are Unix means");
#endif
}

void TestResultsExport::linkToARegularFileReplacesItsTarget_data()
{
    QTest::addColumn<QString>("name");

    QTest::newRow("short name") << "target.txt";
    // Near the longest a name may be: the new file's name must not add to it.
    QTest::newRow("250 characters") << QString(246, u'n') + ".txt";
}

void TestResultsExport::linkToARegularFileReplacesItsTarget()
{
    QFETCH(QString, name);
#if !defined(Q_OS_UNIX)
    QSKIP("QFile::link makes a shortcut on Windows, not a link the file system follows");
#endif
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // The long name has 250 characters, and common Linux file systems allow 255 bytes. A temporary
    // name made by adding more than five to it could not be created.
    const QString target = folder.filePath(name);
    const QString link = folder.filePath("A.txt");
    writeFile(target, "earlier\r\n");
    QVERIFY(QFile::link(target, link));

    const ExportOutcome outcome = ExportResults(listOf({"new"}), link);
    QVERIFY2(outcome.saved, qPrintable(outcome.error));
    // The link has to remain and still point to the same file. Replacing the link itself would
    // leave the old content in the target.
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(QFileInfo(link).symLinkTarget(), target);
    QCOMPARE(contents(target), QByteArray("new\r\n"));
    QCOMPARE(entriesOf(folder.path()), QStringList({"A.txt", name}));
}

void TestResultsExport::failingDeviceFailsTheWriter_data()
{
    // The room of the device in bytes, not a number of writes or entries.
    QTest::addColumn<int>("failAfter");
    QTest::addColumn<int>("entries");

    QTest::newRow("at once") << 0 << 3;
    // Three entries of 40 characters with CRLF are 126 bytes, so the room of 100 is too small for
    // them together.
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
    const PartList results(std::move(list));
    LineWriter writer(results, device);
    bool written = true;
    // Ends at the first failed write or when the writer believes it is finished; the check below
    // accepts just the former.
    while (written && !writer.isFinished())
        written = writer.write({4096, qint64(1) << 30});
    QVERIFY(!written);
    QCOMPARE(writer.errorString(), "the device is full");
}

// Cancelled while it writes, or stopped while it flushes (before the new file takes the old
// one's place): the earlier file stays, and nothing is left beside it.
void TestResultsExport::cancelLeavesTheEarlierFile_data()
{
    QTest::addColumn<bool>("duringTheFlush");
    QTest::newRow("while writing") << false;
    QTest::newRow("during the flush") << true;
}

void TestResultsExport::cancelLeavesTheEarlierFile()
{
    QFETCH(bool, duringTheFlush);

    writeFile(exportFilePath(), "earlier\r\n");
    PartList results = listOf({"a", "b", "c"});
    ResultsExport exporter(results);
    // Writes two of the three entries, so a cancel after this step meets a half-written export.
    QVERIFY(exporter.step({2, 100}));
    if (duringTheFlush) {
        QVERIFY(exporter.step({2, 100}));
        QVERIFY(exporter.isFinished());
        // The stop is asked for before finish is called, so the outcome does not depend on timing.
        // finish has to see it before it replaces the earlier file.
        std::stop_source stop;
        stop.request_stop();
        QCOMPARE(exporter.finish(stop.get_token()), WorkOutcome::Cancelled);
    }
    // Called in both rows, so cancelling has to work on an unfinished export and also after finish
    // has reported the cancellation.
    exporter.cancel();
    QCOMPARE(contents(exportFilePath()), QByteArray("earlier\r\n"));
    QCOMPARE(exportFiles(), QStringList{"A.txt"});
}

// Gives a main function without an application object, so nothing tested here may depend on one or
// on an event loop.
QTEST_APPLESS_MAIN(TestResultsExport)
#include "tst_results_export.moc"
