// The console program, run as a process: the bytes it writes, what it says and its exit codes.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>

#include "built_program.h"
#include "reference_rule.h"

#include "child_process.h"
#include "core/rule.h"
#include "memory_control_group.h"
#include "real_faults.h"
#include "system_text.h"

#if defined(Q_OS_UNIX)
#    include <csignal>
#    include <spawn.h>
#endif
#if defined(Q_OS_WIN)
#    include <windows.h>
#endif

using namespace Qt::StringLiterals;

namespace {

QString programPath()
{
    return builtProgramPath(u"pimbrake-cli"_s, u"cli"_s);
}

// The defaults stand for a run that gave no result: code stays -1 with both outputs empty when the
// process did not start or had to be killed, and runProgram() sets -2 after a crash. The program's
// own codes expected here are 0, 1, 2 and, after a closed pipe, 141, so neither value can pass for
// one of them.
struct Run
{
    int code = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the program to its end and collects what it wrote. QProcess buffers both outputs while
// waitForFinished() runs, so a list of many megabytes does not block the child on a full pipe. The
// limits are 20 seconds to start and 60 to finish; past either, the Run goes back with code -1.
Run runProgram(const QStringList &arguments, const QByteArray &input = {})
{
    QProcess process;
    process.start(programPath(), arguments);
    Run run;
    if (!process.waitForStarted(20000))
        return run;
    process.write(input);
    // Closing the channel gives the child end of file on its standard input. With "--templates -"
    // it reads until then, so an open channel would hold it until the 60 seconds are over.
    process.closeWriteChannel();
    if (!process.waitForFinished(60000)) {
        process.kill();
        // kill() just asks for the end; the second wait lets the process go before the QProcess is
        // destroyed.
        process.waitForFinished();
        return run;
    }
    // exitCode() means something just after a normal exit, so a crash is mapped to -2 here instead
    // of being read as a code.
    run.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// The lines with the system's line end.
QByteArray lines(const QByteArray &lf)
{
    // replace() changes its array in place, hence the copy of the const argument. The text must
    // come with bare LF: a line that already ended in CR LF would come out with two CR.
    return systemBytes(lf, QByteArray(lf).replace("\n", "\r\n"));
}

// FROM is included and TO is not: 0..3 in two digits gives 00, 01, 02 and 1..3 in three digits
// gives 001, 002, so 3 x 2 = 6 lines. The last rule varies fastest, which is why both images of
// one host stand together.
const QByteArray WorkedExample = "http://photos00.example.com/img001.jpg\n"
                                 "http://photos00.example.com/img002.jpg\n"
                                 "http://photos01.example.com/img001.jpg\n"
                                 "http://photos01.example.com/img002.jpg\n"
                                 "http://photos02.example.com/img001.jpg\n"
                                 "http://photos02.example.com/img002.jpg\n";
// The order matters: each -d shapes the -r before it, so 2 digits go to the first token and 3 to
// the second.
const QStringList WorkedExampleArguments = {
    "http://photos{*}.example.com/img{*}.jpg", "-r", "0..3", "-d", "2", "-r", "1..3", "-d", "3"};

// In the rows of refusesAndSaysWhy_data() this line follows the errors with exit code 2, where the
// command line itself could not be read. Errors with code 1 end without it.
const QByteArray UsageHint = "Try 'pimbrake-cli --help' for more information.\n";

#if defined(Q_OS_LINUX)
// Runs the program from a child process that set a fault up (fork() leaves no room for
// QProcess there), standard output to /dev/null, standard error into a file. Returns its exit
// code, or 128 plus the signal that ended it.
int spawnProgram(const QStringList &arguments, const QString &errors)
{
    // encoded owns the bytes of the arguments and argv below holds bare pointers into them. It has
    // to be complete before argv is filled, and to stay alive and unchanged until posix_spawn()
    // has returned.
    QList<QByteArray> encoded = {QFile::encodeName(programPath())};
    for (const QString &argument : arguments)
        encoded.append(argument.toUtf8());
    std::vector<char *> argv;
    for (QByteArray &argument : encoded)
        argv.push_back(argument.data());
    // posix_spawn() finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    const QByteArray errorsPath = QFile::encodeName(errors);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These actions run in the new process before the program starts: descriptor 1 goes to
    // /dev/null, descriptor 2 to the errors file, emptied first if it exists. Descriptor 0 is not
    // touched and stays the caller's.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errorsPath.constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t child = -1;
    // posix_spawn() does not search PATH, so argv[0] has to be a path. It returns an error number,
    // 0 for success. Passing environ hands on the LC_ALL and LANG that initTestCase() set, on
    // which the English error texts depend.
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // -1 lies outside the exit codes 0 to 255, so a program that could not be spawned is not taken
    // for one that ran.
    return spawned == 0 ? waitForChildProcess(child) : -1;
}

// A file that cannot be opened gives a marker instead of empty bytes, so that a failure message
// tells a missing file from an empty one.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}
#endif

} // namespace

// Qt Test calls initTestCase() first, then the other slots in the order of their declaration. A
// slot ending in _data fills a table for the slot of the same name, which then runs once for each
// row and reads it with QFETCH. A new test needs both names to match, and its row types must be
// those its QFETCH lines name.
class TestCli : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void writesTheList_data();
    void writesTheList();
    void refusesAndSaysWhy_data();
    void refusesAndSaysWhy();
    void shardsMakeTheWholeList_data();
    void shardsMakeTheWholeList();
    void stepsMakeWhatThePlainReadingMakes_data();
    void stepsMakeWhatThePlainReadingMakes();
    void readsTemplatesFromAFile();
    void writesTheFileAndReplacesIt();
    void closedPipeEndsItQuietly();
    void saysEveryFailedWrite_data();
    void saysEveryFailedWrite();
    void fullDiskKeepsTheEarlierFile_data();
    void fullDiskKeepsTheEarlierFile();
    void keepsToTheMemoryOfAControlGroup_data();
    void keepsToTheMemoryOfAControlGroup();
    void helpAndVersion();

private:
    // One folder for the whole run, removed with the test object. The tests share it, so each
    // takes file names of its own: templates.txt, output, status, disk and so on. Rows of one test
    // do reuse a name, as fullDiskKeepsTheEarlierFile() does with errors.txt.
    QTemporaryDir m_folder;
};

// The environment has to be set before the first process starts, because the children inherit it.
// When a check fails here, Qt Test runs none of the test functions, so a program that was not
// built is told once and not by each row.
void TestCli::initTestCase()
{
    // The program's own texts and the system's error texts in English, numbers in the C form.
    qputenv("LC_ALL", "C");
    qputenv("LANG", "C");
    std::setlocale(LC_ALL, "C");
    QVERIFY(m_folder.isValid());
    QVERIFY2(QFile::exists(programPath()), qPrintable(programPath()));
}

// Each row here expects exit code 0 and nothing on standard error. Rows with --lf expect the same
// line ends on each system; the first row leaves the choice to the program and so goes through
// lines().
void TestCli::writesTheList_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("bytes");

    const QByteArray example = WorkedExample;
    // clang-format off
    QTest::newRow("worked example") << WorkedExampleArguments << lines(example);
    QTest::newRow("--lf") << WorkedExampleArguments + QStringList{"--lf"} << example;
    QTest::newRow("--crlf") << WorkedExampleArguments + QStringList{"--crlf"} << QByteArray(example).replace("\n", "\r\n");
    QTest::newRow("the last line end chosen wins") << QStringList{"a{*}", "-r", "0..2", "--crlf", "--lf"} << "a0\na1\n"_ba;
    // 8..11 makes 8, 9 and 10; two digits turn them into 08, 09, 10, and the prefix and suffix go
    // around the number, inside the template's own "a" and "b".
    QTest::newRow("long options with =") << QStringList{"a{*}b", "--rule=8..11", "--digits=2", "--prefix=<", "--suffix=>", "--lf"} << "a<08>b\na<09>b\na<10>b\n"_ba;
    QTest::newRow("compact short options") << QStringList{"a{*}", "-r0..2", "-d3", "--lf"} << "a000\na001\n"_ba;
    QTest::newRow("negative From") << QStringList{"n{*}", "-r", "-2..1", "--lf"} << "n-2\nn-1\nn0\n"_ba;
    QTest::newRow("fractions") << QStringList{"p{*}", "-r", "0.5..3.5", "--pattern", "0.00", "--lf"} << "p0.50\np1.50\np2.50\n"_ba;
    // The numbers may be typed with an exponent, but come out in plain digits. The two ends are 2
    // apart, so there are two lines.
    QTest::newRow("exponents") << QStringList{"e{*}", "-r", "1e12..1000000000002", "--lf"} << "e1000000000000\ne1000000000001\n"_ba;
    QTest::newRow("From and To in the C locale") << QStringList{"g{*}", "-r", "1000..1002", "--pattern", "#,##0", "--lf"} << "g1,000\ng1,001\n"_ba;
    // The locale changes how the range is read, not how numbers are written: "0,5" goes in, "0.5"
    // comes out. Here --locale follows the -r it applies to, while the row "a step in a named
    // locale" gives it first, so both orders have to work.
    QTest::newRow("From and To in a named locale") << QStringList{"g{*}", "-r", "0,5..2,5", "--locale", "de_DE", "--lf"} << "g0.5\ng1.5\n"_ba;
    // 5..5 makes no numbers, so the template with a token leaves no line at all, while the one
    // without a token still passes through. An empty range is a success, not an error.
    QTest::newRow("an empty range") << QStringList{"a{*}", "plain", "-r", "5..5", "--lf"} << "plain\n"_ba;
    QTest::newRow("templates without a rule") << QStringList{"a{*}", "b", "--lf"} << "a{*}\nb\n"_ba;
    QTest::newRow("a template without the token passes") << QStringList{"x{*}", "plain", "-r", "0..2", "--lf"} << "x0\nx1\nplain\n"_ba;
    QTest::newRow("-- ends the options") << QStringList{"-r", "0..2", "--lf", "--", "-a{*}", "-r"} << "-a0\n-a1\n-r\n"_ba;
    // Rules take the tokens from left to right. The middle one, 5..6, makes just 5, so there are 2
    // x 1 x 2 = 4 lines, with the last rule varying fastest.
    QTest::newRow("a rule fills the next token") << QStringList{"{*}-{*}-{*}", "-r", "0..2", "-r", "5..6", "-r", "7..9", "--lf"} << "0-5-7\n0-5-8\n1-5-7\n1-5-8\n"_ba;
    // The quoted part of the pattern is literal text, so the first rule turns a{*} into a{*}0 and
    // a{*}1. Those hold a token again, which the second rule fills with 7 and 8: a70, a80, then
    // a71, a81.
    QTest::newRow("a pattern that makes a token") << QStringList{"a{*}", "-r", "0..2", "--pattern", "\"{*}\"0", "-r", "7..9", "--lf"} << "a70\na80\na71\na81\n"_ba;
    // The literals are split before the digit because a hexadecimal escape takes in all
    // hexadecimal digits that follow: "\xac0" would be read as one escape. The euro sign is three
    // bytes in UTF-8 and the single byte 80 in code page 1252.
    QTest::newRow("a wide list") << QStringList{u"\u20ac{*}"_s, "-r", "0..2", "--lf"} << systemBytes("\xe2\x82\xac" "0\n\xe2\x82\xac" "1\n", "\x80" "0\n\x80" "1\n");
    QTest::newRow("a wide list, CR LF") << QStringList{u"\u00e9{*}"_s, "-r", "0..2", "--crlf"} << systemBytes("\xc3\xa9" "0\r\n\xc3\xa9" "1\r\n", "\xe9" "0\r\n\xe9" "1\r\n");
    QTest::newRow("--count") << WorkedExampleArguments + QStringList{"--count", "--lf"} << "6\n"_ba;
    // 6 entries in 4 shards are shared out as 2, 2, 1, 1, so the third holds one.
    QTest::newRow("--count of a shard") << WorkedExampleArguments + QStringList{"--count", "--shard", "3/4", "--lf"} << "1\n"_ba;
    QTest::newRow("--count past a window list") << QStringList{"a{*}", "-r", "0..9007199254740992", "--count", "--lf"} << "9007199254740992\n"_ba;
    // 9007199254740992 is 7 x 1286742750677284 + 4. The first four shards take one entry more, so
    // this one ends in 285 and the seventh, in the next row, in 284.
    QTest::newRow("--count of the first of 7 shards of 2^53") << QStringList{"a{*}", "-r", "0..9007199254740992", "--count", "--shard", "1/7", "--lf"} << "1286742750677285\n"_ba;
    QTest::newRow("--count of the last of 7 shards of 2^53") << QStringList{"a{*}", "-r", "0..9007199254740992", "--count", "--shard", "7/7", "--lf"} << "1286742750677284\n"_ba;
    // 10 entries in 3 shards make 4, 3 and 3. The first takes s0 to s3, so the second begins at
    // s4.
    QTest::newRow("a shard") << QStringList{"s{*}", "-r", "0..10", "--shard", "2/3", "--lf"} << "s4\ns5\ns6\n"_ba;
    // 2 entries in 3 shards leave the third empty. It writes nothing and still exits with 0, so a
    // script may run all shards without knowing the number of entries.
    QTest::newRow("a shard past the entries") << QStringList{"s{*}", "-r", "0..2", "--shard", "3/3", "--lf"} << QByteArray();
    QTest::newRow("steps up") << QStringList{"o={*}", "-r", "0..100..20", "--lf"} << "o=0\no=20\no=40\no=60\no=80\n"_ba;
    // The next number after -2 would be -5, which is TO, and TO is left out when counting down as
    // well.
    QTest::newRow("a negative step counts down through 0") << QStringList{"n{*}", "-r", "10..-5..-3", "--lf"} << "n10\nn7\nn4\nn1\nn-2\n"_ba;
    // The number after 96 would be 92, past 94, so the list ends there. A written step need not
    // land on TO; the padding goes to three digits and shows just on 096.
    QTest::newRow("down, padded, across widths") << QStringList{"d{*}", "-r", "104..94..-4", "-d", "3", "--lf"} << "d104\nd100\nd096\n"_ba;
    QTest::newRow("fractional steps") << QStringList{"f{*}", "-r", "0..1..0.25", "--pattern", "0.00", "--lf"} << "f0.00\nf0.25\nf0.50\nf0.75\n"_ba;
    // 0.1 has no exact form as a double: 3 x 0.1 computes to 0.30000000000000004. The row asks for
    // a clean 0.3, and for a stop before 0.5 and not one entry after it.
    QTest::newRow("tenths stop before To") << QStringList{"t{*}", "-r", "0..0.5..0.1", "--lf"} << "t0\nt0.1\nt0.2\nt0.3\nt0.4\n"_ba;
    // A written step that leads away from TO gives an empty list and exit code 0. This holds for
    // 3..1..1 in the next row too, although 3..1 without a step is refused in
    // refusesAndSaysWhy_data(): there the direction was not chosen by the user.
    QTest::newRow("a step leading away from To makes nothing") << QStringList{"a{*}", "plain", "-r", "1..10..-1", "--lf"} << "plain\n"_ba;
    QTest::newRow("a step of 1 leading away from To makes nothing") << QStringList{"a{*}", "plain", "-r", "3..1..1", "--lf"} << "plain\n"_ba;
    QTest::newRow("a step past To makes From") << QStringList{"a{*}", "-r", "3..5..10", "--lf"} << "a3\n"_ba;
    QTest::newRow("--step after -r") << QStringList{"a{*}", "-r", "0..10", "--step", "4", "--lf"} << "a0\na4\na8\n"_ba;
    QTest::newRow("--step -1 counts down") << QStringList{"a{*}", "-r", "3..0", "--step", "-1", "--lf"} << "a3\na2\na1\n"_ba;
    QTest::newRow("--step replaces the range's step") << QStringList{"a{*}", "-r", "0..10..3", "--step=5", "--lf"} << "a0\na5\n"_ba;
    QTest::newRow("--step shapes the last rule only") << QStringList{"{*}-{*}", "-r", "0..2", "-r", "0..6", "--step", "3", "--lf"} << "0-0\n0-3\n1-0\n1-3\n"_ba;
    QTest::newRow("a step in a named locale") << QStringList{"g{*}", "--locale", "de_DE", "-r", "0..1..0,5", "--lf"} << "g0\ng0.5\n"_ba;
    // A third of 9007199254740992 is 3002399751580330 with 2 left over. FROM itself counts, so the
    // number of entries is rounded up to 3002399751580331.
    QTest::newRow("--count of a stepped rule") << QStringList{"a{*}", "-r", "0..9007199254740992..3", "--count", "--lf"} << "3002399751580331\n"_ba;
    QTest::newRow("-o - is standard output") << QStringList{"a{*}", "-r", "0..1", "-o", "-", "--lf"} << "a0\n"_ba;
    // clang-format on
}

void TestCli::writesTheList()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, bytes);

    const Run run = runProgram(arguments);
    // Standard error is compared first: if the program refused a row, the failure then shows its
    // message and not just a wrong code.
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.code, 0);
    QCOMPARE(run.out, bytes);
}

// Code 2 is for a command line that cannot be read, such as a value that is no number or an option
// without its partner. Code 1 is for a request that was understood but cannot be carried out. A
// new row has to choose by that line, and add UsageHint for code 2.
void TestCli::refusesAndSaysWhy_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("error");

    const QByteArray name = "pimbrake-cli: ";
    // clang-format off
    QTest::newRow("From above To") << QStringList{"a{*}", "-r", "3..1"} << 1 << name + "-r 3..1: FROM is greater than TO. The numbers count up from FROM in steps of 1 and stop before TO; to count down, give a negative STEP: -r 3..1..-1.\n";
    QTest::newRow("a step of 0") << QStringList{"a{*}", "-r", "0..5..0"} << 1 << name + "-r 0..5..0: STEP is 0: the numbers would never reach TO.\n";
    // The message quotes the rule as if the step had been typed in the range, hence 0..5..-0 for a
    // value that came through --step. Minus zero counts as zero.
    QTest::newRow("--step 0") << QStringList{"a{*}", "-r", "0..5", "--step", "-0"} << 1 << name + "-r 0..5..-0: STEP is 0: the numbers would never reach TO.\n";
    // Doubles just above 1 are about 2.2e-16 apart, so 1 + 1e-17 is 1 again and the count would
    // stand still.
    QTest::newRow("a step too small to move on") << QStringList{"a{*}", "-r", "1..2..1e-17"} << 1 << name + "-r 1..2..1e-17: STEP is too small, or the range too long, to count every number from FROM to TO exactly in steps of 1e-17.\n";
    // 2^53 / 2 is 4,503,599,627,370,496 numbers, and three templates hold a token: 3 times that is
    // the 13,510,798,882,111,488 of the message. One template alone would fit, so the limit is on
    // the whole list. --count is refused as well, though it would write a single number.
    QTest::newRow("steps of too many entries") << QStringList{"a{*}", "b{*}", "c{*}", "-r", "0..9007199254740992..2", "--count"} << 1 << name + "-r 0..9007199254740992..2: This rule would make 13,510,798,882,111,488 entries, more than the 9,007,199,254,740,992 a list can hold. Use a smaller range.\n";
    // The count of 5e15 would fit a list, but TO is beyond 2^53, from where doubles no longer hold
    // every whole number. The limit on the values is thus apart from the limit on the entries.
    QTest::newRow("whole steps past the exact numbers") << QStringList{"a{*}", "-r", "0..1e16..2"} << 1 << name + "-r 0..1e16..2: TO is too large to count in steps of 2. Use numbers from -9,007,199,254,740,992 to 9,007,199,254,740,992.\n";
    QTest::newRow("STEP no number") << QStringList{"a{*}", "-r", "0..5..x"} << 2 << name + "-r 0..5..x: STEP is not a number in the C locale.\n" + UsageHint;
    QTest::newRow("none of three numbers") << QStringList{"a{*}", "-r", "a..b..c"} << 2 << name + "-r a..b..c: FROM and TO and STEP are not numbers in the C locale.\n" + UsageHint;
    // An empty third part is an error of form and quotes the whole rule, while "1.." further down
    // is read as a rule whose TO is no number.
    QTest::newRow("an empty STEP") << QStringList{"a{*}", "-r", "0..5.."} << 2 << name + "A rule is FROM..TO or FROM..TO..STEP, such as 0..100 or 0..100..10: 0..5..\n" + UsageHint;
    QTest::newRow("--step no number") << QStringList{"a{*}", "-r", "0..5", "--step", "1,5"} << 2 << name + "--step 1,5: STEP is not a number in the C locale.\n" + UsageHint;
    QTest::newRow("--step before a rule") << QStringList{"a{*}", "--step", "2", "-r", "0..5"} << 2 << name + "--step belongs to a rule: give -r FROM..TO before it.\n" + UsageHint;
    QTest::newRow("To no number") << QStringList{"a{*}", "-r", "0..x"} << 2 << name + "-r 0..x: TO is not a number in the C locale.\n" + UsageHint;
    QTest::newRow("From no number") << QStringList{"a{*}", "-r", "y..2"} << 2 << name + "-r y..2: FROM is not a number in the C locale.\n" + UsageHint;
    QTest::newRow("letters") << QStringList{"a{*}", "-r", "a..e"} << 2 << name + "-r a..e: FROM and TO are not numbers in the C locale.\n" + UsageHint;
    QTest::newRow("no To") << QStringList{"a{*}", "-r", "1.."} << 2 << name + "-r 1..: TO is not a number in the C locale.\n" + UsageHint;
    QTest::newRow("hexadecimal") << QStringList{"a{*}", "-r", "0x10..0x12"} << 2 << name + "-r 0x10..0x12: FROM and TO are not numbers in the C locale.\n" + UsageHint;
    QTest::newRow("not finite") << QStringList{"a{*}", "-r", "nan..inf"} << 2 << name + "-r nan..inf: FROM and TO are not numbers in the C locale.\n" + UsageHint;
    QTest::newRow("a locale's number in C") << QStringList{"a{*}", "-r", "0,5..2,5"} << 2 << name + "-r 0,5..2,5: FROM and TO are not numbers in the C locale.\n" + UsageHint;
    QTest::newRow("C's number in a named locale") << QStringList{"a{*}", "--locale", "de_DE", "-r", "0..1.5"} << 2 << name + "-r 0..1.5: TO is not a number in the de_DE locale.\n" + UsageHint;
    // Without a step TO has to be a whole number of steps from FROM, and 0, 1, 2 misses 1.5. With
    // a written step the same miss is allowed, as 104..94..-4 shows in writesTheList_data().
    QTest::newRow("steps miss To") << QStringList{"a{*}", "-r", "0..1.5"} << 1 << name + "-r 0..1.5: TO cannot be reached from FROM in steps of 1: TO minus FROM must be a whole number.\n";
    QTest::newRow("the second rule refused") << QStringList{"a{*}{*}", "-r", "0..2", "-r", "2..1"} << 1 << name + "-r 2..1: FROM is greater than TO. The numbers count up from FROM in steps of 1 and stop before TO; to count down, give a negative STEP: -r 2..1..-1.\n";
    QTest::newRow("past the exact numbers") << QStringList{"a{*}", "-r", "0..1e16"} << 1 << name + "-r 0..1e16: TO is too large to count in steps of 1. Use numbers from -9,007,199,254,740,992 to 9,007,199,254,740,992.\n";
    // The range holds 2^54 numbers, and two templates make 2^55 = 36,028,797,018,963,968 entries.
    // That is past the range where a double holds each whole number, yet the message gives it
    // exactly.
    QTest::newRow("more than the numbers count") << QStringList{"a{*}", "b{*}", "-r", "-9007199254740992..9007199254740992", "--count"} << 1 << name + "-r -9007199254740992..9007199254740992: This rule would make 36,028,797,018,963,968 entries, more than the 9,007,199,254,740,992 a list can hold. Use a smaller range.\n";
    QTest::newRow("an output file in no folder") << QStringList{"a{*}", "-o", "/nonexistent/f.txt"} << 1 << systemBytes("pimbrake-cli: cannot write /nonexistent/f.txt: No such file or directory\n", "pimbrake-cli: cannot write /nonexistent/f.txt: Path not found.\n");
    QTest::newRow("no template") << QStringList{"-r", "0..2"} << 2 << "pimbrake-cli: No template: give one as an argument, or --templates FILE.\n"_ba + UsageHint;
    QTest::newRow("a rule without ..") << QStringList{"a{*}", "-r", "5"} << 2 << "pimbrake-cli: A rule is FROM..TO or FROM..TO..STEP, such as 0..100 or 0..100..10: 5\n"_ba + UsageHint;
    QTest::newRow("--digits before a rule") << QStringList{"a{*}", "-d", "2", "-r", "0..2"} << 2 << "pimbrake-cli: --digits belongs to a rule: give -r FROM..TO before it.\n"_ba + UsageHint;
    QTest::newRow("digits no count") << QStringList{"a{*}", "-r", "0..2", "-d", "256"} << 2 << "pimbrake-cli: The digits are a whole number from 0 to 255: 256\n"_ba + UsageHint;
    QTest::newRow("shard 0") << QStringList{"a{*}", "--shard", "0/3"} << 2 << "pimbrake-cli: A shard is K/N, K from 1 to N: 0/3\n"_ba + UsageHint;
    QTest::newRow("shard past N") << QStringList{"a{*}", "--shard", "4/3"} << 2 << "pimbrake-cli: A shard is K/N, K from 1 to N: 4/3\n"_ba + UsageHint;
    QTest::newRow("a shard index without its count") << QStringList{"a{*}", "--shard-index", "0"} << 2 << "pimbrake-cli: --shard-index and --shard-count go together: give both.\n"_ba + UsageHint;
    QTest::newRow("a shard count without its index") << QStringList{"a{*}", "--shard-count", "4"} << 2 << "pimbrake-cli: --shard-index and --shard-count go together: give both.\n"_ba + UsageHint;
    QTest::newRow("a shard index of N") << QStringList{"a{*}", "--shard-index", "4", "--shard-count", "4"} << 2 << "pimbrake-cli: --shard-index is from 0 to 3, one less than --shard-count: 4\n"_ba + UsageHint;
    QTest::newRow("a negative shard index") << QStringList{"a{*}", "--shard-index", "-1", "--shard-count", "4"} << 2 << "pimbrake-cli: --shard-index is a whole number from 0: -1\n"_ba + UsageHint;
    QTest::newRow("no shards") << QStringList{"a{*}", "--shard-index", "0", "--shard-count", "0"} << 2 << "pimbrake-cli: --shard-count is a whole number from 1: 0\n"_ba + UsageHint;
    // Both forms name the same slice here, 1/2 counting from 1 and index 0 of 2 counting from 0.
    // They are refused together even when they agree.
    QTest::newRow("both shard forms") << QStringList{"a{*}", "--shard", "1/2", "--shard-index", "0", "--shard-count", "2"} << 2 << "pimbrake-cli: --shard K/N and --shard-index with --shard-count choose the same slice: give one.\n"_ba + UsageHint;
    QTest::newRow("unknown locale") << QStringList{"a{*}", "--locale", "xx_NOWHERE"} << 2 << "pimbrake-cli: Unknown locale: xx_NOWHERE\n"_ba + UsageHint;
    QTest::newRow("unknown option") << QStringList{"a{*}", "--bogus"} << 2 << "pimbrake-cli: Unknown option 'bogus'.\n"_ba + UsageHint;
    QTest::newRow("missing value") << QStringList{"a{*}", "-r"} << 2 << "pimbrake-cli: Missing value after '-r'.\n"_ba + UsageHint;
    QTest::newRow("templates file missing") << QStringList{"--templates", "/nonexistent/t.txt"} << 1 << systemBytes("pimbrake-cli: cannot read /nonexistent/t.txt: No such file or directory\n", "pimbrake-cli: cannot read /nonexistent/t.txt: Path not found.\n");
    // clang-format on
}

void TestCli::refusesAndSaysWhy()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    QFETCH(QByteArray, error);

    const Run run = runProgram(arguments);
    QCOMPARE(run.err, lines(error));
    QCOMPARE(run.code, code);
    // A refusal leaves standard output empty, so a reader of a pipe never gets part of a list
    // along with an error.
    QCOMPARE(run.out, QByteArray());
}

// The rows choose totals that divide in different ways: 3 entries in 5 shards leave two empty,
// 100,002 in 7 divide evenly, 1,000,000 in 3 leave one over, 1,100,000 in 4 divide evenly, and 40
// x 143 + 1 = 5,721 in 5 leave one over.
void TestCli::shardsMakeTheWholeList_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("shards");

    // clang-format off
    QTest::newRow("fewer entries than shards") << QStringList{"a{*}", "-r", "0..3"} << 5;
    QTest::newRow("chained rules and stored entries, 7 ways") << QStringList{"x", "a{*}b{*}", "y", "-r", "0..100", "-r", "0..1000", "-d", "3"} << 7;
    QTest::newRow("on several threads, 3 ways") << QStringList{"http://www.example.com/photos/img{*}.jpg", "-r", "0..1000000", "-d", "8"} << 3;
    QTest::newRow("down in steps on several threads, 4 ways") << QStringList{"http://www.example.com/photos/img{*}.jpg", "-r", "3000000..-300000..-3", "-d", "7"} << 4;
    QTest::newRow("fractional steps in chained rules, 5 ways") << QStringList{"p{*}q{*}", "y", "-r", "10..-10..-0.5", "-r", "0..1000..7", "--pattern", "#,##0"} << 5;
    // clang-format on
}

// Writes the list once whole, then three times for each shard: as K/N, as its count and by an
// index from 0. The shards are joined in the order of K, so a gap, an overlap or a wrong order
// between two of them shows in the last comparison.
void TestCli::shardsMakeTheWholeList()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, shards);

    const Run whole = runProgram(arguments);
    QCOMPARE(whole.code, 0);
    // Each entry ends in LF, with or without a CR before it, so counting LF counts entries under
    // both line ends.
    const qsizetype total = whole.out.count('\n');
    QByteArray joined;
    for (int shard = 1; shard <= shards; ++shard) {
        const QString which = QStringLiteral("%1/%2").arg(shard).arg(shards);
        const Run part = runProgram(arguments + QStringList{"--shard", which});
        QCOMPARE(part.code, 0);
        // Each holds its share: the first total % shards one entry more.
        QCOMPARE(part.out.count('\n'), total / shards + (shard <= total % shards ? 1 : 0));
        const Run counted = runProgram(arguments + QStringList{"--shard", which, "--count"});
        QCOMPARE(counted.out.trimmed().toLongLong(), part.out.count('\n'));
        // The same slice as an array job numbers it, from 0.
        const Run fromZero = runProgram(arguments
                                        + QStringList{"--shard-index", QString::number(shard - 1),
                                                      "--shard-count", QString::number(shards)});
        QCOMPARE(fromZero.code, 0);
        QVERIFY(fromZero.out == part.out);
        joined += part.out;
    }
    // The sizes go first because a failure then prints two numbers, while the comparison of the
    // bytes can just say that they differ.
    QCOMPARE(joined.size(), whole.out.size());
    QVERIFY(joined == whole.out);
}

void TestCli::stepsMakeWhatThePlainReadingMakes_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("seq"); // seq's arguments for the same lines, where it has them

    // clang-format off
    QTest::newRow("up by 7, on several threads") << "0" << "1000000" << "7" << "" << QStringList{"0", "7", "999999"};
    // seq includes its last number and the rule leaves out TO, so seq gets the last number
    // actually made: 9 x 11111 = 99999, not 100000. A new row needs the same care. The printf
    // format pads to three digits as the pattern 000 does.
    QTest::newRow("up by 9, padded across widths") << "0" << "100000" << "9" << "000" << QStringList{"-f", "%03.0f", "0", "9", "99999"};
    // 500000 - 3 x 333333 = -499999 is the last number above TO.
    QTest::newRow("down by 3 through 0") << "500000" << "-500000" << "-3" << "" << QStringList{"500000", "-3", "-499999"};
    QTest::newRow("down by 1 from -9 past -10") << "-5" << "-1005" << "-1" << "" << QStringList{"-5", "-1", "-1004"};
    QTest::newRow("quarters") << "-10" << "10" << "0.25" << "0.00" << QStringList{"-f", "%.2f", "-10", "0.25", "9.75"};
    QTest::newRow("tenths down") << "3" << "-3" << "-0.1" << "0.0" << QStringList{"-f", "%.1f", "3", "-0.1", "-2.9"};
    // With no arguments for seq, this row and the next are checked against referenceEntries()
    // alone.
    QTest::newRow("halves from a fraction, grouped") << "999.5" << "1200000" << "500" << "#,##0.0" << QStringList{};
    QTest::newRow("a negative section") << "100" << "-100" << "-7" << "#;(#)" << QStringList{};
    // clang-format on
}

// The console program's stepped rules against the tests' own reading of the rule, and against
// seq where seq writes the same lines.
void TestCli::stepsMakeWhatThePlainReadingMakes()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, step);
    QFETCH(QString, pattern);
    QFETCH(QStringList, seq);

    // The rule is handed to the reference as the same texts the command line gets, not as numbers,
    // so the reading of the texts is compared too.
    const ChangeRuleTexts rule{.From = from, .To = to, .Pattern = pattern, .Step = step};
    const Run run =
        runProgram({"{*}", "-r", from + ".." + to + ".." + step, "--pattern", pattern, "--lf"});
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.code, 0);
    // join() puts LF between the entries but not after the last one, where the program writes it,
    // so one is added. Latin-1 is enough as the entries are plain ASCII.
    const QByteArray expected = referenceEntries({"{*}"}, rule).join(u'\n').toLatin1() + '\n';
    QVERIFY(run.out == expected);
    if (seq.isEmpty())
        return;
    const QString seqProgram = QStandardPaths::findExecutable("seq");
    // The comparison with the reference has passed by this point; what is skipped is just the
    // second one, against seq.
    if (seqProgram.isEmpty())
        QSKIP("seq is not on this system");
    QProcess process;
    process.start(seqProgram, seq);
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    const QByteArray seqLines = process.readAllStandardOutput();
    QCOMPARE(run.out.count('\n'), seqLines.count('\n'));
    QVERIFY(run.out == seqLines);
}

void TestCli::readsTemplatesFromAFile()
{
    // Arguments first, then the file's lines; CR LF and LF lines alike, an empty one kept.
    const QString path = m_folder.filePath("templates.txt");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The last line has no line end and has to count all the same. The input given to "--templates
    // -" below ends in LF, and that final LF must not add an empty template.
    file.write("b{*}\r\n\nc{*}");
    file.close();
    const QStringList rule = {"-r", "0..2", "--lf"};
    const QByteArray expected = "a0\na1\nb0\nb1\n\nc0\nc1\n";
    const Run fromFile = runProgram(QStringList{"a{*}", "--templates", path} + rule);
    QCOMPARE(fromFile.err, QByteArray());
    QCOMPARE(fromFile.out, expected);
    const Run fromInput =
        runProgram(QStringList{"a{*}", "--templates", "-"} + rule, "b{*}\n\nc{*}\n");
    QCOMPARE(fromInput.err, QByteArray());
    QCOMPARE(fromInput.out, expected);
}

void TestCli::writesTheFileAndReplacesIt()
{
    const QString folder = m_folder.filePath("output");
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + "/out.txt"_L1;
    QFile earlier(path);
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    // The earlier file is far longer than the 6 lines of 40 bytes that replace it, so writing over
    // its start without cutting the rest would leave visible "e" bytes.
    earlier.write(QByteArray(100000, 'e'));
    earlier.close();
    const Run run = runProgram(WorkedExampleArguments + QStringList{"-o", path, "--crlf"});
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.code, 0);
    QCOMPARE(run.out, QByteArray());
    {
        // The block closes the file before the program writes to the same path again. On Windows
        // an open handle can keep a file from being replaced.
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), QByteArray(WorkedExample).replace("\n", "\r\n"));
    }
    // Nothing else is left beside it.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"out.txt"});

    // A character the system's encoding cannot hold is written as "?" and said.
    if (!EncodesEverything) {
        // 0..1 makes one line, so one character is replaced. The loss is told on standard error
        // but the exit code stays 0, and the file is still written in full.
        const Run replaced = runProgram({u"\u03b1{*}"_s, "-r", "0..1", "-o", path});
        QCOMPARE(replaced.err,
                 lines("pimbrake-cli: 1 character has no form in code page 1252 and was written "
                       "as \"?\".\n"));
        QCOMPARE(replaced.code, 0);
        QFile again(path);
        QVERIFY(again.open(QIODevice::ReadOnly));
        QCOMPARE(again.readAll(), "?0\r\n"_ba);
    }
}

void TestCli::closedPipeEndsItQuietly()
{
#if defined(Q_OS_UNIX)
    // More lines than it could ever write: only the closed pipe ends it. The shell gives its
    // exit status through a file, head takes three lines and leaves.
    const QString status = m_folder.filePath("status");
    QProcess shell;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("STATUS", status);
    shell.setProcessEnvironment(environment);
    // The program and its arguments reach the script as "$0" and "$@", so the shell does not read
    // the braces or the star in them. The group in braces is needed because the status of a
    // pipeline is that of head; echo writes the program's own status to a file, as the pipe is
    // closed by then.
    shell.start("sh", {"-c", "{ \"$0\" \"$@\"; echo $? >\"$STATUS\"; } | head -n 3", programPath(),
                       "a{*}", "-r", "0..9007199254740992", "--lf"});
    QVERIFY(shell.waitForFinished(30000));
    QCOMPARE(shell.readAllStandardError(), QByteArray());
    QCOMPARE(shell.readAllStandardOutput(), "a0\na1\na2\n"_ba);
    QFile file(status);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Ended by SIGPIPE, as a shell tells it.
    QCOMPARE(file.readAll().trimmed(), QByteArray::number(128 + SIGPIPE));
#else
    // Windows has no SIGPIPE: the failed write ends it as quietly, with the status a shell
    // would give. The pipe is made here, as QProcess keeps its end open.
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    QVERIFY(CreatePipe(&readEnd, &writeEnd, &inherited, 1 << 16));
    // The pipe was made with both ends inheritable. If the child held a copy of the read end, the
    // pipe would never count as closed and its writes would go on waiting instead of failing.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    const QString errors = m_folder.filePath("pipe-errors.txt");
    HANDLE errorFile = CreateFileW(reinterpret_cast<const wchar_t *>(errors.utf16()), GENERIC_WRITE,
                                   0, &inherited, CREATE_ALWAYS, 0, nullptr);
    QVERIFY(errorFile != INVALID_HANDLE_VALUE);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = errorFile;
    // CreateProcessW() may write into the command line it is given, so this has to be a string of
    // its own, not a constant. The quotes keep a path with spaces in one piece.
    QString command =
        u'"' + QDir::toNativeSeparators(programPath()) + u"\" a{*} -r 0..9007199254740992"_s;
    PROCESS_INFORMATION started{};
    const bool made = CreateProcessW(nullptr, reinterpret_cast<wchar_t *>(command.data()), nullptr,
                                     nullptr, TRUE, 0, nullptr, nullptr, &startup, &started);
    // The child has its own copies now. With this one open, ReadFile() below would wait without
    // end for a child that died before writing, and the error file, opened without sharing, could
    // not be opened again for reading.
    CloseHandle(writeEnd);
    CloseHandle(errorFile);
    QVERIFY(made);
    char some[64];
    DWORD read = 0;
    // ReadFile() waits for the first bytes, so the pipe is closed under a program that is already
    // writing and not before it starts.
    QVERIFY(ReadFile(readEnd, some, sizeof some, &read, nullptr) && read > 0);
    CloseHandle(readEnd);
    const DWORD waited = WaitForSingleObject(started.hProcess, 30000);
    DWORD code = 0;
    GetExitCodeProcess(started.hProcess, &code);
    // The process is ended and its handles closed before the comparisons, since a failed QCOMPARE
    // returns at once and would leave an endless program running. The code was read before this,
    // so that it is never the 1 given here.
    if (waited != WAIT_OBJECT_0)
        TerminateProcess(started.hProcess, 1);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    QCOMPARE(waited, DWORD(WAIT_OBJECT_0));
    QCOMPARE(QByteArray(some, 6), "a0\r\na1"_ba);
    QFile said(errors);
    QVERIFY(said.open(QIODevice::ReadOnly));
    QCOMPARE(said.readAll(), QByteArray());
    // 128 + 13, the number of SIGPIPE, written out as Windows does not define it.
    QCOMPARE(code, DWORD(141));
#endif
}

// The long list fails in the middle of its output, the count, help and version with just a few
// lines to write. Both kinds must end in the same message and code 1, whichever of the two faults
// they meet.
void TestCli::saysEveryFailedWrite_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("outputTo"); // "full" (/dev/full) or "closed"

    const QStringList list = {"a{*}", "-r", "0..100000"};
    // clang-format off
    QTest::newRow("the list, to a full disk") << list << "full";
    QTest::newRow("the list, output closed") << list << "closed";
    QTest::newRow("--count, to a full disk") << list + QStringList{"--count"} << "full";
    QTest::newRow("--count, output closed") << list + QStringList{"--count"} << "closed";
    QTest::newRow("--help, to a full disk") << QStringList{"--help"} << "full";
    QTest::newRow("--help, output closed") << QStringList{"--help"} << "closed";
    QTest::newRow("--version, to a full disk") << QStringList{"--version"} << "full";
    QTest::newRow("--version, output closed") << QStringList{"--version"} << "closed";
    // clang-format on
}

void TestCli::saysEveryFailedWrite()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, outputTo);
#if defined(Q_OS_LINUX)
    QProcess process;
    if (outputTo == "full") {
        process.setStandardOutputFile("/dev/full");
        process.start(programPath(), arguments);
    } else {
        // The shell closes descriptor 1 and then exec replaces it with the program, so the exit
        // code and the error text QProcess sees are the program's own.
        process.start("sh", QStringList{"-c", "exec \"$0\" \"$@\" >&-", programPath()} + arguments);
    }
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // The system's texts for ENOSPC, which /dev/full gives to each write, and for EBADF. They are
    // in English because of the locale set in initTestCase().
    const QByteArray reason =
        outputTo == "full" ? "No space left on device" : "Bad file descriptor";
    QCOMPARE(process.readAllStandardError(),
             "pimbrake-cli: cannot write to standard output: " + reason + "\n");
    QCOMPARE(process.exitCode(), 1);
#else
    Q_UNUSED(arguments);
    Q_UNUSED(outputTo);
    QSKIP("/dev/full and a descriptor closed by the shell are Linux's");
#endif
}

// The first row's lines have 45 characters and an LF: 46 x 100,000 = 4,600,000 bytes, the number
// in its message. A change to its template, digits or line end changes that text.
void TestCli::fullDiskKeepsTheEarlierFile_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("error");

    // A disk of 1 MB. The first list is refused by the check of the free space before anything
    // is written; the second passes it (the check counts a character as one byte) but its
    // three-byte characters fill the disk while it is written.
    // clang-format off
    QTest::newRow("refused before writing") << QStringList{"http://www.example.com/photos/img{*}.jpg", "-r", "0..100000", "-d", "8", "--lf"} << "The export needs 4.6 MB (4,600,000 bytes), but the disk that holds "_ba;
    // At least 1,100 characters for each of 2^53 lines is about 9.9e18 bytes, more than a signed
    // 64-bit number holds. The size stops at 9,223,372,036,854,775,807 instead of wrapping to a
    // small or negative one that would pass the check.
    QTest::newRow("more bytes than a count holds") << QStringList{QString(1100, u'x') + "{*}", "-r", "0..9007199254740992", "--lf"} << "The export needs 9.2 EB (9,223,372,036,854,775,807 bytes), but the disk that holds "_ba;
    // 20 euro signs, 5 digits and an LF are 26 characters, so the check sees 780,000 bytes and
    // lets it through. Written in UTF-8 a line is 66 bytes, 1,980,000 in all, and the disk is full
    // partway.
    QTest::newRow("the disk fills while writing") << QStringList{QString(20, QChar(0x20ac)) + "{*}", "-r", "0..30000", "-d", "5"} << "No space left on device"_ba;
    // clang-format on
}

void TestCli::fullDiskKeepsTheEarlierFile()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, error);
#if defined(Q_OS_LINUX)
    const QString disk = m_folder.filePath("disk");
    QVERIFY(QDir().mkpath(disk));
    // The error text goes outside the small disk: there it would find no room, and it would also
    // show up in the listing that must hold A.txt alone. It is removed first so that a row cannot
    // read the text of the row before.
    const QString errors = m_folder.filePath("errors.txt");
    QFile::remove(errors);
    const QString path = disk + "/A.txt"_L1;
    // What must happen on the small disk happens in the child, and the parent reads the error text
    // afterwards. Qt Test's checks belong to the parent, so the child uses CHILD_CHECK with a
    // different number for each step, which tells them apart.
    const ChildOutcome outcome = runInChildProcessOrSkip([&]() -> int {
        CHILD_SETUP(mountTinyTmpfsAt(disk, 1 << 20));
        {
            // The block closes the file, and so writes it out, before the program starts.
            QFile earlier(path);
            CHILD_CHECK(earlier.open(QIODevice::WriteOnly), 10);
            CHILD_CHECK(earlier.write("earlier\n") == 8, 11);
        }
        CHILD_CHECK(spawnProgram(arguments + QStringList{"-o", path}, errors) == 1, 13);
        // The earlier file as it was, and nothing beside it.
        QFile kept(path);
        CHILD_CHECK(kept.open(QIODevice::ReadOnly) && kept.readAll() == "earlier\n", 14);
        CHILD_CHECK(QDir(disk).entryList(QDir::Files | QDir::Hidden) == QStringList{"A.txt"}, 15);
        return 0;
    });
    CHILD_OUTCOME_CHECK(outcome);
    const QByteArray text = contents(errors);
    // It names the file it could not write.
    QVERIFY2(
        text.startsWith("pimbrake-cli: cannot write " + QFile::encodeName(path) + ": " + error),
        text.constData());
    // Exactly one line: the refusal is said once, with no second message from the cleaning up.
    QVERIFY2(text.endsWith("\n") && text.count('\n') == 1, text.constData());
#elif defined(Q_OS_WIN)
    // A tmpfs of 1 MB that tests/windows_full_disk_test.sh maps as a drive of Wine's.
    const QString disk = qEnvironmentVariable("PIMBRAKE_SMALL_DISK");
    if (disk.isEmpty())
        QSKIP("a small disk is a Linux tmpfs mapped as a Wine drive: the full-disk run has one");
    // 20 euro signs are 20 bytes in code page 1252, so the third row would fit on the disk there
    // and not fail.
    if (QTest::currentDataTag() != QByteArray("refused before writing"))
        QSKIP("code page 1252 writes a byte a character, as the check counts: only its refusal "
              "reaches the full disk");
    const QString path = QDir(disk).filePath("A.txt");
    {
        QFile earlier(path);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        QCOMPARE(earlier.write("earlier\r\n"), 9);
    }
    const Run run = runProgram(arguments + QStringList{"-o", path});
    QCOMPARE(run.code, 1);
    QVERIFY2(run.err.startsWith("pimbrake-cli: cannot write " + path.toLocal8Bit() + ": " + error),
             run.err.constData());
    QFile kept(path);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), "earlier\r\n"_ba);
    QCOMPARE(QDir(disk).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"A.txt"});
#endif
}

void TestCli::keepsToTheMemoryOfAControlGroup_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("error");

    // Under 100 MB, of which the engine keeps 64 MB free for the rest of the program. A rule
    // held as such streams 1.4 GB of lines; one whose pattern writes a token must be stored as
    // text, which does not fit, and is refused before it starts.
    // clang-format off
    QTest::newRow("streams") << QStringList{"http://www.example.com/photos/img{*}.jpg", "-r", "0..30000000", "-d", "8"} << 0 << QByteArray();
    // The quoted token makes each entry a{*} and at least 7 digits, 11 characters or more.
    // 20,000,000 of them are at least 220 million characters, past the whole limit of 100 MB. The
    // expected text stops before the sizes, which the test leaves open.
    QTest::newRow("text that does not fit") << QStringList{"a{*}", "-r", "0..20000000", "--pattern", "\"{*}\"0000000"} << 1 << "pimbrake-cli: -r 0..20000000: This rule would make 20,000,000 entries, which need "_ba;
    // clang-format on
}

void TestCli::keepsToTheMemoryOfAControlGroup()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    QFETCH(QByteArray, error);
#if defined(Q_OS_LINUX)
    // A control group of its own under the one the test runs in.
    const MemoryControlGroup group(u"pimbrake-cli-test"_s, 104857600);
    if (!group.skipReason().isEmpty())
        QSKIP(qPrintable(group.skipReason()));
    const QString errors = m_folder.filePath("memory-errors.txt");
    // The child joins the group and the program it spawns inherits it, so the limit does not fall
    // on the test process. The child hands on the program's exit code as its own.
    const int ended = runInChildProcess([&]() -> int {
        CHILD_CHECK(group.join(), 10);
        return spawnProgram(arguments, errors);
    });
    const QByteArray said = contents(errors);
    QVERIFY2(said.startsWith(error), said.constData());
    // Killed for its memory, it would end by SIGKILL: 137.
    QCOMPARE(ended, code);
#else
    Q_UNUSED(arguments);
    Q_UNUSED(code);
    Q_UNUSED(error);
    QSKIP("control groups are Linux's");
#endif
}

void TestCli::helpAndVersion()
{
    const Run help = runProgram({"--help"});
    QCOMPARE(help.code, 0);
    QCOMPARE(help.err, QByteArray());
    // The usage line names the program, not the path it was started by.
    QVERIFY2(help.out.startsWith("Usage: pimbrake-cli [options] [TEMPLATE...]"),
             help.out.left(80).constData());
    QVERIFY(help.out.contains("--shard <K/N>"));
    // The first three examples, typed into the platform's shell as the help writes them.
    QStringList examples;
    for (const QByteArray &line : help.out.split('\n')) {
        // The two spaces and the name pick the example lines out of the help; the usage line
        // starts with "Usage:" and is passed over.
        if (line.startsWith("  pimbrake-cli "))
            examples.append(QString::fromLocal8Bit(line.trimmed()));
    }
    // The help has four examples and the first three are run, in the order of made below. Adding
    // or moving an example in the help means changing this number and that table.
    QCOMPARE(examples.size(), 4);
    const QByteArray made[] = {WorkedExample,
                               "https://shop.example/item?price=0.50EUR\n"
                               "https://shop.example/item?price=1.50EUR\n"
                               "https://shop.example/item?price=2.50EUR\n",
                               "https://api.example/items?offset=0\n"
                               "https://api.example/items?offset=20\n"
                               "https://api.example/items?offset=40\n"
                               "https://api.example/items?offset=60\n"
                               "https://api.example/items?offset=80\n"};
    for (int example = 0; example < 3; ++example) {
        // Cutting off the name leaves the arguments with the space before them and their quotes as
        // printed. The built program's path then takes the place of the name, so it need not be on
        // PATH.
        const QString arguments = examples[example].mid(QStringLiteral("pimbrake-cli").size());
        QProcess shell;
#if defined(Q_OS_WIN)
        // cmd.exe runs what stands between the outer quotes as it is.
        shell.setProgram(u"cmd.exe"_s);
        // Native arguments are passed on unchanged, where QProcess would otherwise add its own
        // quoting and cmd.exe would see other text than the help prints.
        shell.setNativeArguments(
            u"/d /s /c \"\"%1\"%2\""_s.arg(QDir::toNativeSeparators(programPath()), arguments));
#else
        shell.setProgram(u"/bin/sh"_s);
        // Here the arguments are part of the script on purpose, unlike in
        // closedPipeEndsItQuietly(): the shell has to read the help's quotes as it would when they
        // are typed.
        shell.setArguments({u"-c"_s, u"\"$0\"%1"_s.arg(arguments), programPath()});
#endif
        shell.start();
        QVERIFY(shell.waitForFinished(60000));
        QCOMPARE(shell.readAllStandardError(), QByteArray());
        QCOMPARE(shell.readAllStandardOutput(), lines(made[example]));
        QCOMPARE(shell.exitCode(), 0);
    }
    const Run version = runProgram({"--version"});
    QCOMPARE(version.code, 0);
    QCOMPARE(version.out, lines("pimbrake-cli 0.1\n"));
}

// Makes a main() with a QCoreApplication and no window system, so the test runs without a display.
// The class is declared in a .cpp file, so the output of moc has to be included after it.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
