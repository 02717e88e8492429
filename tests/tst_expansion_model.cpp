/*
 * Drives an ExpansionModel through its cycle and checks lists, phases, signals and refusals.
 * Templates go into the buffer, a rule turns the buffer into results, and ContinueWithResults
 * moves these behind whatever the buffer has gained meanwhile, after which the next rule may run.
 * The model's operations return an optional error, so a negated call means success, and each takes
 * the limits it has to respect. Many tests run with the results held as rules and as stored text
 * and demand the same entries. The rest test the counting of steps, the reading of Linux memory
 * files, and rules run in steps that reach the model only when committed.
 */
#include "child_process.h"
#include "list_texts.h"
#include "memory_control_group.h"
#include "reference_rule.h"
#include "rows_in_both_widths.h"

#include "core/available_memory.h"
#include "core/expansion_model.h"
#include "export/results_export.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

#if defined(Q_OS_UNIX)
#    include <sys/resource.h>
#    include <unistd.h>
#endif
#if defined(PIMBRAKE_ADDRESS_SANITIZER)
#    include <sanitizer/allocator_interface.h>
#elif defined(__GLIBC__)
#    include <malloc.h>
#endif

using namespace Qt::StringLiterals;

using Phase = ExpansionModel::Phase;
using Storage = ExpansionModel::ResultStorage;

namespace {

// The bytes the export writes of list.
QByteArray exported(const PartList &list)
{
    // The folder has to outlive the read, since QTemporaryDir deletes it with its contents on
    // return; file is declared later and so is closed before that. Failures come back as text
    // because QCOMPARE and QVERIFY leave a function by a plain return, which one with a return
    // value cannot use.
    const QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("A.txt"));
    if (!ExportResults(list, path).saved)
        return "not saved";
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("not read");
}

// The order counts: applyRule keeps the export of the first storage to compare the second with,
// and chainsMatchStoredText takes index 0 for the rules held as such and index 1 for the stored
// text.
const Storage BothStorages[] = {Storage::Expansions, Storage::Text};

ExpansionLimits plentyOfMemory()
{
    // Keeps the outcome from depending on the memory of the machine that runs the test. The cap on
    // entries still holds with these limits: bufferStopsAtTheListCap is refused at MaximumEntries
    // with them.
    return ExpansionLimits::unchecked();
}

// A text without the token that no Latin-1 list can hold.
const QString WideEntry = QStringLiteral("\u4e00 wide");

bool isLatin1(const QStringList &texts)
{
    // An empty list counts as Latin-1, as all_of is true of an empty range, and applyRule expects
    // the same of a buffer with no entries. U+00E9 passes the inner check, U+20AC does not.
    return std::all_of(texts.begin(), texts.end(), [](const QString &text) {
        return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xff; });
    });
}

// Checks that a refused or dropped operation left the model as it was: the buffer it had, no
// results, ready for a rule.
void verifyUnchanged(const ExpansionModel &model, const QStringList &buffer)
{
    // A failing QCOMPARE returns from this helper alone, not from the test that called it. A
    // caller that goes on afterwards therefore asks QTest::currentTestFailed() and returns by
    // itself.
    QCOMPARE(entries(model.buffer()), buffer);
    QVERIFY(model.results().isEmpty());
    QCOMPARE(model.phase(), ExpansionModel::Phase::RuleReady);
}

// Called just in branches compiled for Linux, so elsewhere the compiler would warn of an unused
// function without the attribute.
[[maybe_unused]] QByteArray readAll(const char *path)
{
    QFile file(QString::fromLatin1(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Rule texts and rule errors are columns of the data tables below, and QTest stores and fetches
// the values of a column by their metatype.
Q_DECLARE_METATYPE(ChangeRuleTexts)
Q_DECLARE_METATYPE(RuleError)

class TestExpansionModel : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this slot before the first test. The tests hand QLocale::c() to the rules
    // themselves; this sets the same locale for code that goes by the default one, so that the
    // user's settings don't change how numbers are written.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void startsEmptyAndReady();
    void addTemplateKeepsTextsAsTheyAre();
    // A slot whose name ends in _data fills a table, and QtTest then runs the slot of the same
    // name without the ending once for each row. The names must stay in step: renaming just one of
    // the two cuts the test off from its rows.
    void applyRule_data();
    void applyRule();
    void chainsMatchStoredText_data();
    void chainsMatchStoredText();
    void rulesChainOverSeveralTokens();
    void textLengthMatchesTheExport_data();
    void textLengthMatchesTheExport();
    void templatesAddedWhileResultsPendingStayAhead();
    void continueWithNoResults();
    void lengtheningStopsAtTheCap_data();
    void lengtheningStopsAtTheCap();
    void bufferStopsAtTheListCap();
    void walksListsBeyond32767Entries();
    void refusedRuleChangesNothing_data();
    void refusedRuleChangesNothing();
    void refusalCountsTheEntries_data();
    void refusalCountsTheEntries();
    void liftedLimitRefusesACountPastTheRangeOfTheCounter();
    void refusalOfTheRangeSaysWhatIsWrong_data();
    void refusalOfTheRangeSaysWhatIsWrong();
    void memoryShortageChangesNothing();
    void addTemplatesAddsEachLine_data();
    void addTemplatesAddsEachLine();
    void addTemplatesRefusesAllOrNothing();
    void tableOfPartsIsChecked();
    void survivesAnAddressSpaceLimit();
    void survivesAControlGroupLimit();
    void memoryFiles_data();
    void memoryFiles();
    void availableMemoryOnThisMachine();
    void expansionInStepsMatchesOneGo();
    void threadsMakeWhatOneThreadMakes();
    void droppedExpansionChangesNothing();
    void cancelLetsGoOfTheTextMade();
    void preparedRuleHoldsTheLists();
    void stepsFromTo_data();
    void stepsFromTo();
    void stepsFromToMatchesEveryStep();
    void stepsFromToInSteps_data();
    void stepsFromToInSteps();
    void forecastIsWhatTheRuleMakes_data();
    void forecastIsWhatTheRuleMakes();
    void forecastCountsWithoutMaking();
};

void TestExpansionModel::startsEmptyAndReady()
{
    const ExpansionModel model;
    QVERIFY(model.buffer().isEmpty());
    QVERIFY(model.results().isEmpty());
    QCOMPARE(model.phase(), Phase::RuleReady);
}

void TestExpansionModel::addTemplateKeepsTextsAsTheyAre()
{
    ExpansionModel model;
    // The empty text is an entry like the others, outer spaces are not trimmed, and the same text
    // given twice makes two entries.
    model.AddTemplate(u"", plentyOfMemory());
    model.AddTemplate(u"  a{*} ", plentyOfMemory());
    model.AddTemplate(u"  a{*} ", plentyOfMemory());
    QCOMPARE(entries(model.buffer()), QStringList({"", "  a{*} ", "  a{*} "}));
    QCOMPARE(model.phase(), Phase::RuleReady);
}

void TestExpansionModel::applyRule_data()
{
    // RowInBothWidths fills this column, so it has to come first: the rows below stream values for
    // the three columns after it.
    QTest::addColumn<bool>("wide");
    QTest::addColumn<QStringList>("templates");
    QTest::addColumn<ChangeRuleTexts>("texts");
    QTest::addColumn<QStringList>("results");

    // From 0 to 100 makes img00.jpg up to img99.jpg, a hundred entries, because To itself is left
    // out.
    QStringList hundred;
    for (int i = 0; i < 100; ++i)
        hundred.append(QStringLiteral("img%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
    // clang-format off
    RowInBothWidths("window defaults") << QStringList{"img{*}.jpg"} << ChangeRuleTexts{.From = "0", .To = "100", .Pattern = "00"} << hundred;
    // A rule replaces the first token of a template and leaves later ones for the next rule, so
    // the second {*} is still there in the results.
    RowInBothWidths("first token only") << QStringList{"ab{*}cd{*}ef"} << ChangeRuleTexts{.From = "8", .To = "11", .Pattern = "00"} << QStringList{"ab08cd{*}ef", "ab09cd{*}ef", "ab10cd{*}ef"};
    RowInBothWidths("prefix and suffix") << QStringList{"{*}"} << ChangeRuleTexts{.Prefix = "p", .Suffix = "s", .From = "0", .To = "2"} << QStringList{"p0s", "p1s"};
    RowInBothWidths("negative start") << QStringList{"v{*}"} << ChangeRuleTexts{.From = "-2", .To = "2"} << QStringList{"v-2", "v-1", "v0", "v1"};
    // The zeros of a pattern are the fewest digits written, not the most: 99 fills the two places
    // and 100 simply takes three.
    RowInBothWidths("wider than the pattern") << QStringList{"{*}"} << ChangeRuleTexts{.From = "99", .To = "101", .Pattern = "00"} << QStringList{"99", "100"};
    RowInBothWidths("plain template keeps its place") << QStringList{"a{*}", "plain", "b{*}"} << ChangeRuleTexts{.From = "1", .To = "3"} << QStringList{"a1", "a2", "plain", "b1", "b2"};
    // Equal ends make no steps. Both templates with a token vanish from the results, while the
    // plain one is carried over once as always.
    RowInBothWidths("From equals To") << QStringList{"a{*}", "plain", "b{*}"} << ChangeRuleTexts{.From = "5", .To = "5"} << QStringList{"plain"};
    // The prefix goes in front of the number, so x{*}y becomes x{*}0y. A token that comes in with
    // the prefix is not filled by the same rule; it waits for the next one.
    RowInBothWidths("prefix brings a token") << QStringList{"x{*}y"} << ChangeRuleTexts{.Prefix = "{*}", .From = "0", .To = "1"} << QStringList{"x{*}0y"};
    // A # writes no digit for a zero, so 0 gives img.0 where 1 gives img1.0.
    RowInBothWidths("hand-typed pattern") << QStringList{"{*}"} << ChangeRuleTexts{.From = "0", .To = "2", .Pattern = "img#.0"} << QStringList{"img.0", "img1.0"};
    RowInBothWidths("fractional steps") << QStringList{"{*}"} << ChangeRuleTexts{.From = "0.5", .To = "2.5"} << QStringList{"0.5", "1.5"};
    // No template is there to be filled, so the From that cannot be read is no error and the rule
    // succeeds with no results.
    RowInBothWidths("empty buffer") << QStringList() << ChangeRuleTexts{.From = "x", .To = "10"} << QStringList();
    // The number 0 under the pattern # is written as nothing, yet the result still counts as an
    // entry: the list has one empty text, which is not the same as no entry.
    RowInBothWidths("nothing but an empty variant") << QStringList{"{*}"} << ChangeRuleTexts{.From = "0", .To = "1", .Pattern = "#"} << QStringList{""};
    RowInBothWidths("empty template") << QStringList{""} << ChangeRuleTexts{.From = "0", .To = "3"} << QStringList{""};
    RowInBothWidths("Latin-1 template and prefix") << QStringList{u"caf\u00e9{*}"_s} << ChangeRuleTexts{.Prefix = u"\u00b7"_s, .From = "0", .To = "2"} << QStringList{u"caf\u00e9\u00b70"_s, u"caf\u00e9\u00b71"_s};
    RowInBothWidths("wider prefix") << QStringList{"a{*}", "plain"} << ChangeRuleTexts{.Prefix = u"\u20ac"_s, .From = "0", .To = "2"} << QStringList{u"a\u20ac0"_s, u"a\u20ac1"_s, "plain"};
    RowInBothWidths("wider template") << QStringList{"plain", u"\u4e00{*}"_s} << ChangeRuleTexts{.From = "0", .To = "2", .Pattern = "0"} << QStringList{"plain", u"\u4e000"_s, u"\u4e001"_s};
    RowInBothWidths("wider pattern") << QStringList{"{*}"} << ChangeRuleTexts{.From = "1", .To = "3", .Pattern = u"0\u2009"_s} << QStringList{u"1\u2009"_s, u"2\u2009"_s};
    // Each template starts again at From: the count does not run on from a8 to b9.
    RowInBothWidths("every template anew") << QStringList{"a{*}", "b{*}"} << ChangeRuleTexts{.From = "7", .To = "9"} << QStringList{"a7", "a8", "b7", "b8"};
    RowInBothWidths("suffix brings a token") << QStringList{"x{*}y"} << ChangeRuleTexts{.Suffix = "{*}", .From = "0", .To = "2"} << QStringList{"x0{*}y", "x1{*}y"};
    // The token is found behind the first brace, and the prefix completes that brace: a{ and *}
    // and 0 give a{*}0. The token that arises at the seam is text for a later rule.
    RowInBothWidths("prefix holds token characters") << QStringList{"a{{*}"} << ChangeRuleTexts{.Prefix = "*}", .From = "0", .To = "2"} << QStringList{"a{*}0", "a{*}1"};
    // The number 0 is written as nothing under #, so the brace before it and the *} after it meet
    // and form a token; with 1 between them they don't. Whether a result holds a token can thus
    // depend on the number.
    RowInBothWidths("empty number joins a token") << QStringList{"{{*}*}"} << ChangeRuleTexts{.From = "0", .To = "2", .Pattern = "#"} << QStringList{"{*}", "{1*}"};
    RowInBothWidths("pattern writes a token") << QStringList{"n{*}"} << ChangeRuleTexts{.From = "0", .To = "2", .Pattern = "\"{*}\"0"} << QStringList{"n{*}0", "n{*}1"};
    // 9007199254740992 is 2^53, up to which a double holds whole numbers exactly. As To it is left
    // out, so the two numbers made lie just below it.
    RowInBothWidths("up to 2^53") << QStringList{"{*}"} << ChangeRuleTexts{.From = "9007199254740990", .To = "9007199254740992"} << QStringList{"9007199254740990", "9007199254740991"};
    RowInBothWidths("negative fractions") << QStringList{"v{*}"} << ChangeRuleTexts{.From = "-1.5", .To = "1.5"} << QStringList{"v-1.5", "v-0.5", "v0.5"};
    // 0.1 has no exact double, but adding 1 three times arrives at the very double that 3.1 is
    // read as. That equality matters, since without a Step the additions have to meet To, as the
    // refusals with StepsMissTo show.
    RowInBothWidths("inexact fractions") << QStringList{"{*}"} << ChangeRuleTexts{.From = "0.1", .To = "3.1"} << QStringList{"0.1", "1.1", "2.1"};
    // clang-format on
}

void TestExpansionModel::applyRule()
{
    QFETCH(bool, wide);
    QFETCH(QStringList, templates);
    QFETCH(ChangeRuleTexts, texts);
    QFETCH(QStringList, results);

    if (wide && templates.isEmpty())
        QSKIP("the wide entry would be a template, and From would be read");
    // Both ways of holding the results, which export the same bytes.
    {
        QByteArray firstExport;
        for (const Storage storage : BothStorages) {
            ExpansionModel model;
            model.setResultStorage(storage);
            // The wide entry has no token, so it passes through the rule unchanged and stands
            // first in the buffer and in the results. Its one wide character keeps the whole
            // buffer from being held as Latin-1, while the expected entries after it stay the
            // same.
            const QStringList buffer = wide ? QStringList{WideEntry} + templates : templates;
            const QStringList expected = wide ? QStringList{WideEntry} + results : results;
            for (const QString &text : buffer)
                model.AddTemplate(text, plentyOfMemory());
            // The buffer tells its width truly: it is Latin-1 exactly when no entry needs more, be
            // it the added wide entry or a template of the row itself.
            QCOMPARE(model.buffer().isLatin1(), !wide && isLatin1(templates));
            QCOMPARE(model.ApplyRule(texts, QLocale::c(), plentyOfMemory()), std::nullopt);
            QCOMPARE(entries(model.results()), expected);
            QCOMPARE(model.results().count(), expected.size());
            // Equal entries could still be written differently, so the bytes of the file are
            // compared too: the first pass of the loop keeps them and the second compares its own
            // with them.
            const QByteArray bytes = exported(model.results());
            if (storage == Storage::Expansions)
                firstExport = bytes;
            else
                QCOMPARE(bytes, firstExport);
            // A rule that succeeds uses up the buffer, and its texts without a token are now among
            // the results. Until ContinueWithResults hands these back, the phase stays
            // ResultsPending and a further rule is refused with WrongPhase.
            QVERIFY(model.buffer().isEmpty());
            QCOMPARE(model.phase(), Phase::ResultsPending);
            QVERIFY(!model.ContinueWithResults(plentyOfMemory()));
            QCOMPARE(entries(model.buffer()), expected);
        }
    }
}

void TestExpansionModel::chainsMatchStoredText_data()
{
    QTest::addColumn<QStringList>("templates");
    QTest::addColumn<ChangeRuleTexts>("first");
    QTest::addColumn<QStringList>("late"); // added while the first rule's results are pending
    QTest::addColumn<ChangeRuleTexts>("second");
    QTest::addColumn<qint64>("count");

    // clang-format off
    QTest::newRow("worked example") << QStringList{"http://photos{*}.example.com/img{*}.jpg"} << ChangeRuleTexts{.From = "0", .To = "3", .Pattern = "00"} << QStringList() << ChangeRuleTexts{.From = "1", .To = "3", .Pattern = "000"} << qint64(6);
    // The first rule makes 5 numbers, -2 to 2. It leaves 5 entries of a and 5 of c with a token,
    // and 5 of b and plain without. With the late ones that is 11 with a token and 7 without, and
    // the second rule's 4 numbers give 11 * 4 + 7 = 51.
    QTest::newRow("mixed templates") << QStringList{"a{*}{*}", "plain", "b{*}", "c{*}x{*}"} << ChangeRuleTexts{.Prefix = "<", .From = "-2", .To = "3"} << QStringList{"late{*}", "none"} << ChangeRuleTexts{.Suffix = ">", .From = "8", .To = "12", .Pattern = "000"} << qint64(51);
    QTest::newRow("prefix brings the next token") << QStringList{"x{*}y"} << ChangeRuleTexts{.Prefix = "{*}", .From = "0", .To = "3"} << QStringList() << ChangeRuleTexts{.From = "5", .To = "7"} << qint64(6);
    // The suffix puts its token ahead of the one already in the template: 0 gives x0-{*}y{*}. The
    // second rule has to fill the new one and leave the old, which makes 3 * 2 = 6 entries.
    QTest::newRow("suffix brings the next token") << QStringList{"x{*}y{*}"} << ChangeRuleTexts{.Suffix = "-{*}", .From = "0", .To = "3"} << QStringList() << ChangeRuleTexts{.From = "0", .To = "2", .Pattern = "#"} << qint64(6);
    // For 0 the number is empty and the braces meet, so the first token of that entry is the
    // joined one at its start; for 1 and 2 it is the later one. One rule over one template thus
    // leaves tokens at different places, depending on the number.
    QTest::newRow("empty numbers meet") << QStringList{"{{*}*}{*}"} << ChangeRuleTexts{.From = "0", .To = "3", .Pattern = "#"} << QStringList() << ChangeRuleTexts{.From = "0", .To = "2"} << qint64(6);
    QTest::newRow("pattern writes token characters") << QStringList{"a{*}b{*}"} << ChangeRuleTexts{.From = "0", .To = "3", .Pattern = "0\"{\""} << QStringList() << ChangeRuleTexts{.From = "1", .To = "3"} << qint64(6);
    // Template, empty number and suffix together make the token: a{ and * and } give a{*} for 0,
    // but a{1*} and a{2*} for the others. One entry grows to two and two stay, which makes 4.
    QTest::newRow("token across the number's edge") << QStringList{"a{{*}}"} << ChangeRuleTexts{.Suffix = "*", .From = "0", .To = "3", .Pattern = "#"} << QStringList() << ChangeRuleTexts{.From = "0", .To = "2"} << qint64(4);
    QTest::newRow("values near 2^53") << QStringList{"{*}-{*}"} << ChangeRuleTexts{.From = "9007199254740980", .To = "9007199254740992"} << QStringList() << ChangeRuleTexts{.From = "-0.75", .To = "2.25"} << qint64(36);
    // The second rule makes no numbers, so a0{*}, a1{*} and c{*} disappear and b alone is left.
    QTest::newRow("From equals To") << QStringList{"a{*}{*}", "b"} << ChangeRuleTexts{.From = "0", .To = "2"} << QStringList{"c{*}"} << ChangeRuleTexts{.From = "4", .To = "4"} << qint64(1);
    // From 100 down by 7 the last number above -100 is -96, which makes 29 numbers. The second
    // rule makes 5, from 0.5 to 2.5. The entries of a come to 29 * 5 = 145, the late template adds
    // 5 and plain 1: 151.
    QTest::newRow("steps down, then fractional steps") << QStringList{"a{*}b{*}", "plain"} << ChangeRuleTexts{.From = "100", .To = "-100", .Pattern = "000", .Step = "-7"} << QStringList{"late{*}"} << ChangeRuleTexts{.From = "0.5", .To = "3", .Step = "0.5"} << qint64(151);
    // From 3,000,000 down by 30 there are 110,000 numbers before -300,000, and the sign changes on
    // the way. Each takes the 3, 2 and 1 of the second rule, which makes 330,000 entries.
    QTest::newRow("whole steps on several threads, through 0") << QStringList{"x{*}y{*}"} << ChangeRuleTexts{.From = "3000000", .To = "-300000", .Pattern = "0000000", .Step = "-30"} << QStringList() << ChangeRuleTexts{.From = "3", .To = "0", .Step = "-1"} << qint64(330000);
    QTest::newRow("wide prefix") << QStringList{"a{*}{*}"} << ChangeRuleTexts{.Prefix = u"\u20ac"_s, .From = "0", .To = "2"} << QStringList() << ChangeRuleTexts{.From = "0", .To = "2", .Pattern = "#,##0.0"} << qint64(4);
    // clang-format on
}

// Rules held as such and rules made into text give the entries of the tests' own reading of the
// rules, and the same counts and bytes, also over several rules and templates added between
// them.
void TestExpansionModel::chainsMatchStoredText()
{
    QFETCH(QStringList, templates);
    QFETCH(ChangeRuleTexts, first);
    QFETCH(QStringList, late);
    QFETCH(ChangeRuleTexts, second);
    QFETCH(qint64, count);

    ExpansionModel models[2];
    for (std::size_t i = 0; i < 2; ++i) {
        ExpansionModel &model = models[i];
        model.setResultStorage(BothStorages[i]);
        for (const QString &text : templates)
            model.AddTemplate(text, plentyOfMemory());
        QCOMPARE(model.ApplyRule(first, QLocale::c(), plentyOfMemory()), std::nullopt);
        // The first rule has emptied the buffer, so these texts are alone in it.
        // ContinueWithResults then sets the results behind them, and the second rule meets the
        // late templates first. The reference below takes the same order with moveResultsOn.
        for (const QString &text : late)
            model.AddTemplate(text, plentyOfMemory());
        QVERIFY(!model.ContinueWithResults(plentyOfMemory()));
        QCOMPARE(model.ApplyRule(second, QLocale::c(), plentyOfMemory()), std::nullopt);
    }
    // A reading of the rules that shares no list code with the model. Without it, an error that
    // both storages have in common would go unnoticed.
    ReferenceLists reference{templates, {}};
    reference.apply(first);
    reference.buffer += late;
    reference.moveResultsOn();
    reference.apply(second);
    const PartList &lazy = models[0].results();
    const PartList &stored = models[1].results();
    QCOMPARE(lazy.count(), count);
    QCOMPARE(entries(stored), reference.results);
    QCOMPARE(entries(lazy), reference.results);
    // The census counts, among other things, the entries with a token, from which the next rule
    // works out how long its results will be. A difference here would first show in later refusals
    // and sizes.
    QCOMPARE(lazy.census(), stored.census());
    QCOMPARE(exported(lazy), exported(stored));
    // Read from the last entry back, each on its own.
    for (qint64 i = count; i-- > 0;)
        QCOMPARE(lazy.text(i), stored.text(i));
}

void TestExpansionModel::textLengthMatchesTheExport_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<ChangeRuleTexts>("first");
    // The column is filled in each row, as QTest requires; the test skips the second rule when it
    // finds To empty.
    QTest::addColumn<ChangeRuleTexts>("second"); // none where its To is empty
    QTest::addColumn<bool>("exact"); // else a lower bound

    const ChangeRuleTexts none;
    // clang-format off
    QTest::newRow("both signs, every digit count") << "{*}"
        << ChangeRuleTexts{.From = "-1000000", .To = "6500000"} << none << true;
    // 1,000 whole numbers from -500 to 499, each followed by 1,000 halves from 0.5 to 999.5, make
    // a million entries. Signs and digit counts change in both rules, so the total has to be right
    // for the two together.
    QTest::newRow("whole numbers, then halves") << "n{*}/{*}"
        << ChangeRuleTexts{.From = "-500", .To = "500"}
        << ChangeRuleTexts{.From = "0.5", .To = "1000.5"} << true;
    QTest::newRow("grouped, with decimals and a literal") << "p{*}"
        << ChangeRuleTexts{.From = "-1500", .To = "200000", .Pattern = "#,##0.00 \"EUR\""} << none << true;
    // With an exponent in the pattern the count may fall short of what is written but must not
    // exceed it, so the row asks for a lower bound.
    QTest::newRow("an exponent") << "e{*}"
        << ChangeRuleTexts{.From = "0", .To = "5000", .Pattern = "0.00E+00"} << none << false;
    // clang-format on
}

// The one total of characters and line ends that estimates and checks go by, for rules held
// as such, against the bytes the export writes.
void TestExpansionModel::textLengthMatchesTheExport()
{
    QFETCH(QString, text);
    QFETCH(ChangeRuleTexts, first);
    QFETCH(ChangeRuleTexts, second);
    QFETCH(bool, exact);

    ExpansionModel model;
    model.AddTemplate(text, plentyOfMemory());
    QVERIFY(!model.ApplyRule(first, QLocale::c(), plentyOfMemory()));
    if (!second.To.isEmpty()) {
        QVERIFY(!model.ContinueWithResults(plentyOfMemory()));
        QVERIFY(!model.ApplyRule(second, QLocale::c(), plentyOfMemory()));
    }
    const qint64 written = exported(model.results()).size();
    // The 2 is the length of the line end that is counted with each entry. The texts of these rows
    // are plain ASCII, so that the total of characters can be compared with the size of the file
    // in bytes.
    const qint64 counted = model.results().textLength(2);
    if (exact)
        QCOMPARE(counted, written);
    else
        QVERIFY2(counted <= written, qPrintable(u"%1 against %2"_s.arg(counted).arg(written)));
    // The rules' own count says which of the two it is.
    QCOMPARE(model.results().parts().size(), std::size_t(1));
    // One template makes one part, and a second rule lengthens the chain in that part instead of
    // adding parts. This is why the front part speaks for the whole list.
    const RuleChain *chain = model.results().parts().front().chain();
    QVERIFY(chain);
    QCOMPARE(chain->yieldOf(1, text.size()).characters.exact, exact);
}

void TestExpansionModel::rulesChainOverSeveralTokens()
{
    ExpansionModel model;
    model.AddTemplate(u"ab{*}cd{*}ef", plentyOfMemory());
    QVERIFY(!model.ApplyRule(ChangeRuleTexts{.From = "8", .To = "11", .Pattern = "00"},
                             QLocale::c(), plentyOfMemory()));
    model.ContinueWithResults(plentyOfMemory());
    QCOMPARE(model.phase(), Phase::RuleReady);
    QVERIFY(model.results().isEmpty());
    QVERIFY(!model.ApplyRule(ChangeRuleTexts{.Prefix = "x", .From = "1", .To = "3"}, QLocale::c(),
                             plentyOfMemory()));
    // The first number is the outer one: each entry of the first rule is expanded completely
    // before the next, so both results of ab08 come before those of ab09.
    QCOMPARE(entries(model.results()), QStringList({"ab08cdx1ef", "ab08cdx2ef", "ab09cdx1ef",
                                                    "ab09cdx2ef", "ab10cdx1ef", "ab10cdx2ef"}));
}

void TestExpansionModel::templatesAddedWhileResultsPendingStayAhead()
{
    ExpansionModel model;
    model.AddTemplate(u"r{*}", plentyOfMemory());
    // The test compares the address of a result's characters before and after the move, so the
    // characters have to be stored. A result held as a rule has its text built when it is read.
    model.setResultStorage(Storage::Text);
    QVERIFY(
        !model.ApplyRule(ChangeRuleTexts{.From = "0", .To = "2"}, QLocale::c(), plentyOfMemory()));
    model.AddTemplate(u"late", plentyOfMemory());
    QCOMPARE(entries(model.buffer()), QStringList{"late"});
    QString scratch;
    const void *firstResult = model.results().at(0, scratch).data();
    model.ContinueWithResults(plentyOfMemory());
    // The template added while the results were pending stands first, which moves the former
    // result 0 to index 1. The address is therefore looked up there.
    QCOMPARE(entries(model.buffer()), QStringList({"late", "r0", "r1"}));
    // The results are handed over, not copied.
    QCOMPARE(model.buffer().at(1, scratch).data(), firstResult);
}

void TestExpansionModel::continueWithNoResults()
{
    ExpansionModel model;
    QVERIFY(!model.ApplyRule(ChangeRuleTexts{.From = "0", .To = "100"}, QLocale::c(),
                             plentyOfMemory()));
    // A rule over an empty buffer still succeeds and still changes the phase. ContinueWithResults
    // has to be called even with nothing to move, or the next rule would be refused.
    QCOMPARE(model.phase(), Phase::ResultsPending);
    model.AddTemplate(u"kept", plentyOfMemory());
    model.ContinueWithResults(plentyOfMemory());
    QCOMPARE(entries(model.buffer()), QStringList{"kept"});
    QCOMPARE(model.phase(), Phase::RuleReady);
}

void TestExpansionModel::lengtheningStopsAtTheCap_data()
{
    QTest::addColumn<qint64>("cap");
    QTest::addColumn<bool>("continuing"); // else adding one template more
    QTest::addColumn<qint64>("refusedAt"); // the entries the buffer would have held, or 0

    // The buffer holds "a" and "b", the results a0 a1.
    // clang-format off
    QTest::newRow("add at the cap")        << qint64(2) << false << qint64(3);
    // Reaching the cap is allowed and passing it is not: the third entry fits a cap of 3, and with
    // a cap of 2 the same call is refused.
    QTest::newRow("add to the cap")        << qint64(3) << false << qint64(0);
    QTest::newRow("continue past the cap") << qint64(3) << true  << qint64(4);
    QTest::newRow("continue to the cap")   << qint64(4) << true  << qint64(0);
    // clang-format on
}

// Every operation that lengthens the buffer is refused, naming the cap, with nothing changed,
// where it would pass the cap its limits give.
void TestExpansionModel::lengtheningStopsAtTheCap()
{
    QFETCH(qint64, cap);
    QFETCH(bool, continuing);
    QFETCH(qint64, refusedAt);

    // The preparation stays within the smallest cap of the table, 2: buffer and pending results
    // are counted apart, two entries each, and add up to 4 only when ContinueWithResults joins
    // them.
    const ExpansionLimits limits = plentyOfMemory().withMaximumEntries(cap);
    ExpansionModel model;
    model.AddTemplate(u"a{*}", limits);
    QVERIFY(!model.ApplyRule(ChangeRuleTexts{.From = "0", .To = "2"}, QLocale::c(), limits));
    model.AddTemplate(u"a", limits);
    model.AddTemplate(u"b", limits);
    // The spies start after the preparation, so what they count belongs to the one operation under
    // test.
    QSignalSpy changes(&model, &ExpansionModel::aboutToAppend);
    QSignalSpy phases(&model, &ExpansionModel::phaseChanged);
    const std::optional<ListError> error =
        continuing ? model.ContinueWithResults(limits) : model.AddTemplate(u"c", limits);
    if (refusedAt == 0) {
        QCOMPARE(error, std::nullopt);
        QCOMPARE(model.buffer().count(), cap);
        return;
    }
    const ListError refusal{
        .problem = ListProblem::TooManyEntries, .entries = refusedAt, .limit = cap};
    QCOMPARE(error, refusal);
    QCOMPARE(entries(model.buffer()), QStringList({"a", "b"}));
    QCOMPARE(entries(model.results()), QStringList({"a0", "a1"}));
    QCOMPARE(model.phase(), Phase::ResultsPending);
    // A refused operation must not announce anything: a listener told of an append that never
    // comes would be out of step with the list.
    QCOMPARE(changes.count(), 0);
    QCOMPARE(phases.count(), 0);
}

// The list's own cap, with a rule held as such: its count stays true, every entry reachable.
void TestExpansionModel::bufferStopsAtTheListCap()
{
    ExpansionModel model;
    model.AddTemplate(u"{*}", plentyOfMemory());
    // Numbers from 0 to 2147483646 make exactly MaximumEntries entries. Held as a rule they are
    // counted and not written, which is what lets the test fill a list to its cap at all.
    QVERIFY(!model.ApplyRule(ChangeRuleTexts{.From = "0", .To = "2147483647"}, QLocale::c(),
                             plentyOfMemory()));
    QVERIFY(!model.ContinueWithResults(plentyOfMemory()));
    const ListError refusal{.problem = ListProblem::TooManyEntries,
                            .entries = MaximumEntries + 1,
                            .limit = MaximumEntries};
    QCOMPARE(model.AddTemplate(u"x{*}", plentyOfMemory()), refusal);
    QCOMPARE(model.buffer().count(), MaximumEntries);
    QCOMPARE(model.buffer().text(MaximumEntries - 1), "2147483646");
    // A caller that streams longer lists may lift the cap.
    const ExpansionLimits lifted = plentyOfMemory().withMaximumEntries(MaximumEntries + 10);
    QVERIFY(!model.AddTemplate(u"x{*}", lifted));
    QCOMPARE(model.buffer().text(MaximumEntries), "x{*}");
}

void TestExpansionModel::walksListsBeyond32767Entries()
{
    ExpansionModel model;
    model.AddTemplate(u"a{*}b{*}", plentyOfMemory());
    QVERIFY(!model.ApplyRule(ChangeRuleTexts{.From = "0", .To = "200"}, QLocale::c(),
                             plentyOfMemory()));
    model.ContinueWithResults(plentyOfMemory());
    QVERIFY(!model.ApplyRule(ChangeRuleTexts{.From = "0", .To = "200"}, QLocale::c(),
                             plentyOfMemory()));
    QCOMPARE(model.results().count(), 40000);
    // Each number of the first rule covers 200 entries, so entry 32767 = 163 * 200 + 167 reads
    // a163b167. The checks lie at the largest 16-bit signed index and at the end of the list.
    QCOMPARE(model.results().text(32767), "a163b167");
    QCOMPARE(model.results().text(39999), "a199b199");
    model.ContinueWithResults(plentyOfMemory());
    QCOMPARE(model.buffer().count(), 40000);
}

void TestExpansionModel::refusedRuleChangesNothing_data()
{
    QTest::addColumn<bool>("wide");
    QTest::addColumn<ChangeRuleTexts>("texts");
    QTest::addColumn<ExpansionLimits>("limits");
    QTest::addColumn<RuleProblem>("problem");

    const ExpansionLimits plenty = plentyOfMemory();
    RowInBothWidths("To unreadable")
        << ChangeRuleTexts{.From = "0", .To = "ten"} << plenty << RuleProblem::ToNotANumber;
    // Both ends are unreadable in this row, and the error names To, which fixes the order in which
    // the two are looked at.
    RowInBothWidths("To empty") << ChangeRuleTexts{.From = "x"} << plenty
                                << RuleProblem::ToNotANumber;
    RowInBothWidths("From unreadable")
        << ChangeRuleTexts{.To = "10"} << plenty << RuleProblem::FromNotANumber;
    RowInBothWidths("From above To")
        << ChangeRuleTexts{.From = "5", .To = "2"} << plenty << RuleProblem::FromAboveTo;
    // Without a Step the numbers go up by 1 and have to land on To. From 0 they pass from 2 to 3,
    // so 2.5 is missed and the rule is refused instead of stopping early.
    RowInBothWidths("To missed by whole steps")
        << ChangeRuleTexts{.From = "0", .To = "2.5"} << plenty << RuleProblem::StepsMissTo;
    // From is 2^53 + 2. Up there the doubles lie 2 apart and adding 1 does not lead to the next
    // whole number, so the steps cannot be trusted to count entries.
    RowInBothWidths("beyond exact steps")
        << ChangeRuleTexts{.From = "9007199254740994", .To = "9007199254740996"} << plenty
        << RuleProblem::StepsNotExact;
    RowInBothWidths("more than a list holds")
        << ChangeRuleTexts{.From = "0", .To = "429496730"} << plenty << RuleProblem::TooManyEntries;
    // A pattern that writes token characters keeps its results as text, which needs memory.
    RowInBothWidths("more than the machine has")
        << ChangeRuleTexts{.From = "0", .To = "1000", .Pattern = "0\"{\""}
        << ExpansionLimits::withAvailable(1000) << RuleProblem::NotEnoughMemory;
}

void TestExpansionModel::refusedRuleChangesNothing()
{
    QFETCH(bool, wide);
    QFETCH(ChangeRuleTexts, texts);
    QFETCH(ExpansionLimits, limits);
    QFETCH(RuleProblem, problem);

    for (const Storage storage : BothStorages) {
        // Five templates with the token, so that 429,496,730 steps make 2,147,483,650 entries.
        ExpansionModel model;
        model.setResultStorage(storage);
        if (wide)
            model.AddTemplate(WideEntry, plentyOfMemory());
        model.AddTemplate(u"a{*}{*}", plentyOfMemory());
        model.AddTemplate(u"b{*}{*}", plentyOfMemory());
        QVERIFY(!model.ApplyRule(ChangeRuleTexts{.From = "0", .To = "2"}, QLocale::c(),
                                 plentyOfMemory()));
        // The buffer is made of moved results, in the storage under test, followed by a template
        // added later. A refused rule has to leave such a mixed list alone too, not just one of
        // plain templates.
        model.ContinueWithResults(plentyOfMemory());
        model.AddTemplate(u"c{*}", plentyOfMemory());
        // Taken as texts before the attempt, since afterwards the model could no longer tell
        // whether something in its list had changed.
        const QStringList buffer = entries(model.buffer());

        const std::optional<RuleError> error = model.ApplyRule(texts, QLocale::c(), limits);
        QVERIFY(error);
        QCOMPARE(error->problem, problem);
        verifyUnchanged(model, buffer);
        if (QTest::currentTestFailed())
            return;
    }
}

void TestExpansionModel::refusalCountsTheEntries_data()
{
    QTest::addColumn<bool>("wide");
    QTest::addColumn<QStringList>("templates");
    QTest::addColumn<ChangeRuleTexts>("first");
    QTest::addColumn<qint64>("withToken"); // of the first rule's results

    // What the first rule leaves with a token decides how many entries the second would make.
    // clang-format off
    RowInBothWidths("later tokens") << QStringList{"a{*}{*}", "b{*}", "plain"} << ChangeRuleTexts{.From = "0", .To = "3"} << qint64(3);
    RowInBothWidths("prefix brings one") << QStringList{"x{*}y"} << ChangeRuleTexts{.Prefix = "{*}", .From = "0", .To = "4"} << qint64(4);
    RowInBothWidths("suffix brings one") << QStringList{"x{*}y"} << ChangeRuleTexts{.Suffix = "{*}", .From = "0", .To = "4"} << qint64(4);
    RowInBothWidths("empty number joins one") << QStringList{"{{*}*}"} << ChangeRuleTexts{.From = "0", .To = "3", .Pattern = "#"} << qint64(1);
    // The quoted part of a pattern is written as it stands, so each of the five numbers brings a
    // token of its own, from n{*}0 to n{*}4.
    RowInBothWidths("pattern writes one") << QStringList{"n{*}"} << ChangeRuleTexts{.From = "0", .To = "5", .Pattern = "\"{*}\"0"} << qint64(5);
    // The pattern has no place for a digit and writes *} for each number, which completes the
    // brace of the template. Both numbers give the same {*}, and both entries count.
    RowInBothWidths("pattern writes half") << QStringList{"{{*}"} << ChangeRuleTexts{.From = "0", .To = "2", .Pattern = "\"*}\""} << qint64(2);
    RowInBothWidths("wide template") << QStringList{u"\u20ac{*}{*}"_s, u"\u20ac"_s} << ChangeRuleTexts{.From = "0", .To = "2"} << qint64(2);
    // clang-format on
}

void TestExpansionModel::refusalCountsTheEntries()
{
    QFETCH(bool, wide);
    QFETCH(QStringList, templates);
    QFETCH(ChangeRuleTexts, first);
    QFETCH(qint64, withToken);

    for (const Storage storage : BothStorages) {
        ExpansionModel model;
        model.setResultStorage(storage);
        if (wide)
            model.AddTemplate(WideEntry, plentyOfMemory());
        for (const QString &text : templates)
            model.AddTemplate(text, plentyOfMemory());
        QVERIFY(!model.ApplyRule(first, QLocale::c(), plentyOfMemory()));
        QVERIFY(!model.ContinueWithResults(plentyOfMemory()));
        // Counted from the texts themselves, so that the number the model reports below is checked
        // against something other than its own census.
        qint64 scanned = 0;
        for (const QString &text : entries(model.buffer()))
            scanned += text.contains(u"{*}") ? 1 : 0;
        QCOMPARE(scanned, withToken);

        // A second rule of 1,000 steps, refused: it tells how many entries it would have made.
        const ExpansionLimits small = ExpansionLimits::unchecked().withMaximumEntries(1000);
        const std::optional<RuleError> error =
            model.ApplyRule(ChangeRuleTexts{.From = "0", .To = "1000"}, QLocale::c(), small);
        // An entry with a token makes 1,000 and the others one each. For the row with later tokens
        // and no wide entry, the buffer has 3 with a token and 4 without, so 3,004 is reported.
        // Where just one entry has a token, its 1,000 would fit the cap, and the entries without a
        // token carry the total past it.
        const qint64 expected = withToken * 1000 + model.buffer().count() - withToken;
        QCOMPARE(error, (RuleError{RuleProblem::TooManyEntries, expected, 0, 1000}));
    }
}

void TestExpansionModel::liftedLimitRefusesACountPastTheRangeOfTheCounter()
{
    // 2,000 templates of 2^53 numbers each: more entries than a qint64 counts.
    ExpansionModel model;
    for (int copy = 0; copy < 2000; ++copy)
        QVERIFY(!model.AddTemplate(u"a{*}", plentyOfMemory()));
    // With the cap raised to the largest qsizetype, a comparison with the cap alone would not be
    // enough: the product of templates and steps has to be refused before it overflows.
    const ExpansionLimits lifted =
        ExpansionLimits::unchecked().withMaximumEntries(std::numeric_limits<qsizetype>::max());
    const std::optional<RuleError> error = model.ApplyRule(
        ChangeRuleTexts{.From = "0", .To = "9007199254740992"}, QLocale::c(), lifted);
    // The total, about 1.8 * 10^19, has no true value in a qint64, so the error leaves entries at
    // its default and gives the steps for one template instead, 2^53.
    QCOMPARE(error, (RuleError{.problem = RuleProblem::TooManyEntries,
                               .limit = std::numeric_limits<qsizetype>::max(),
                               .steps = qint64(1) << 53}));
    QCOMPARE(model.buffer().count(), 2000);
}

void TestExpansionModel::refusalOfTheRangeSaysWhatIsWrong_data()
{
    QTest::addColumn<QStringList>("templates"); // added copies times over
    QTest::addColumn<int>("copies");
    QTest::addColumn<ChangeRuleTexts>("texts");
    QTest::addColumn<RuleError>("error");

    // steps stays 0 where the total can be told, and entries is 0 where it cannot. Each of the
    // errors made here names MaximumEntries as its limit.
    const auto tooMany = [](qint64 entries, qint64 steps = 0) {
        return RuleError{.problem = RuleProblem::TooManyEntries,
                         .entries = entries,
                         .limit = MaximumEntries,
                         .steps = steps};
    };
    const auto tooLarge = [](RuleField field) {
        return RuleError{.problem = RuleProblem::StepsNotExact, .field = field};
    };
    // clang-format off
    QTest::newRow("one past the limit") << QStringList{"a{*}"} << 1 << ChangeRuleTexts{.From = "0", .To = "2147483648"} << tooMany(2147483648);
    // To may be written with an exponent. From -5 to 10^15 there are 1,000,000,000,000,005
    // numbers, and the error gives this exact count, not the point at which counting might have
    // stopped.
    QTest::newRow("far past the limit") << QStringList{"a{*}"} << 1 << ChangeRuleTexts{.From = "-5", .To = "1e15"} << tooMany(1000000000000005);
    // Two copies of the pair make 2 * 1,073,741,824 entries from the templates with a token and 2
    // from the plain ones, in total 2,147,483,650, three more than the cap.
    QTest::newRow("templates without the token") << QStringList{"a{*}", "plain"} << 2 << ChangeRuleTexts{.From = "0", .To = "1073741824"} << tooMany(2147483650);
    QTest::newRow("fractional range") << QStringList{"a{*}"} << 1 << ChangeRuleTexts{.From = "0.5", .To = "3000000000.5"} << tooMany(3000000000);
    // From -2^53 to 2^53 there are 2^54 numbers, which a qint64 still holds, but not 600 times as
    // many. The error thus reports the steps and leaves entries at 0.
    QTest::newRow("too many to count") << QStringList{"a{*}"} << 600 << ChangeRuleTexts{.From = "-9007199254740992", .To = "9007199254740992"} << tooMany(0, 18014398509481984);
    QTest::newRow("To too large") << QStringList{"a{*}"} << 1 << ChangeRuleTexts{.From = "0", .To = "1e20"} << tooLarge(RuleField::To);
    QTest::newRow("From too large") << QStringList{"a{*}"} << 1 << ChangeRuleTexts{.From = "-1e20", .To = "0"} << tooLarge(RuleField::From);
    // When both ends are past the exact range the error names them together, so that correcting
    // one of them is not suggested as enough.
    QTest::newRow("both too large") << QStringList{"a{*}"} << 1 << ChangeRuleTexts{.From = "1e17", .To = "1.00000000000001e17"} << tooLarge(RuleField::FromAndTo);
    QTest::newRow("fraction to a huge To") << QStringList{"a{*}"} << 1 << ChangeRuleTexts{.From = "0.5", .To = "1e300"} << tooLarge(RuleField::To);
    // From is below 2^52, where halves still exist, and To is 2^53 + 2. The field at fault is the
    // end that lies outside the exact range, not the fraction in From.
    QTest::newRow("fraction across 2^53") << QStringList{"a{*}"} << 1 << ChangeRuleTexts{.From = "4503599627370495.5", .To = "9007199254740994"} << tooLarge(RuleField::To);
    // clang-format on
}

void TestExpansionModel::refusalOfTheRangeSaysWhatIsWrong()
{
    QFETCH(QStringList, templates);
    QFETCH(int, copies);
    QFETCH(ChangeRuleTexts, texts);
    QFETCH(RuleError, error);

    ExpansionModel model;
    for (int i = 0; i < copies; ++i) {
        for (const QString &text : std::as_const(templates))
            model.AddTemplate(text, plentyOfMemory());
    }
    QCOMPARE(model.ApplyRule(texts, QLocale::c(), plentyOfMemory()), error);
    // The refusal must come without the buffer having been touched; the count is enough here, as
    // the texts are compared in refusedRuleChangesNothing.
    QCOMPARE(model.buffer().count(), qsizetype(copies) * templates.size());
}

void TestExpansionModel::memoryShortageChangesNothing()
{
    const ExpansionLimits tiny = ExpansionLimits::withAvailable(1000);
    ExpansionModel model;
    model.setResultStorage(Storage::Text);
    const std::optional<ListError> shortage = model.AddTemplate(u"a{*}", tiny);
    // The shortage says how much would have been needed, which has to be more than the 1,000 bytes
    // there were.
    QVERIFY(shortage && shortage->problem == ListProblem::NotEnoughMemory
            && shortage->neededBytes > 1000);
    QVERIFY(model.buffer().isEmpty());
    QVERIFY(!model.AddTemplate(u"a{*}", plentyOfMemory()));
    // Room already held takes no memory more.
    QVERIFY(!model.AddTemplate(u"b{*}", tiny));
    QCOMPARE(entries(model.buffer()), QStringList({"a{*}", "b{*}"}));
    const std::optional<RuleError> error =
        model.ApplyRule(ChangeRuleTexts{.From = "0", .To = "100"}, QLocale::c(), tiny);
    QVERIFY(error);
    QCOMPARE(error->problem, RuleProblem::NotEnoughMemory);
    QCOMPARE(error->entries, 200);
    // The shortest results, such as a0, take 2 characters and 8 bytes for where the entry ends,
    // and the longer ones more. The 200 entries therefore need more than 2,000 bytes.
    QVERIFY(error->bytes > 200 * 10);
    QCOMPARE(entries(model.buffer()), QStringList({"a{*}", "b{*}"}));
    // Held as the rule, the results take no memory to speak of: a small table of parts.
    model.setResultStorage(Storage::Expansions);
    const ExpansionLimits little = ExpansionLimits::withAvailable((quint64(64) << 20) + 16384);
    QVERIFY(!model.ApplyRule(ChangeRuleTexts{.From = "0", .To = "100"}, QLocale::c(), little));
    QCOMPARE(model.results().count(), 200);
}

// A rule held as such over templates that alternate makes a part for every template: the
// memory of that table is checked like any list's, and so is the buffer's when it grows.
void TestExpansionModel::tableOfPartsIsChecked()
{
    constexpr int Templates = 2000;
    // Room for a few parts, not for a part for every template.
    const ExpansionLimits little = ExpansionLimits::withAvailable((quint64(64) << 20) + 16384);
    const ChangeRuleTexts rule{.From = "0", .To = "2"};
    ExpansionModel model;
    QStringList buffer;
    for (int i = 0; i < Templates; ++i) {
        // Neighbours always differ in whether they hold a token, so no two of them can share a
        // part and the table becomes as long as the buffer.
        buffer.append(i % 2 == 0 ? u"a{*}"_s : u"plain"_s);
        model.AddTemplate(buffer.back(), plentyOfMemory());
    }
    const std::optional<RuleError> refused = model.ApplyRule(rule, QLocale::c(), little);
    QVERIFY(refused);
    QCOMPARE(refused->problem, RuleProblem::NotEnoughMemory);
    QVERIFY(refused->bytes > 16384);
    verifyUnchanged(model, buffer);
    if (QTest::currentTestFailed())
        return;

    QVERIFY(!model.ApplyRule(rule, QLocale::c(), plentyOfMemory()));
    QCOMPARE(model.results().parts().size(), std::size_t(Templates));
    // The buffer now has one short entry of its own, and taking over the 2,000 parts makes its
    // table grow. That growth is what the next call cannot pay for.
    model.AddTemplate(u"late", plentyOfMemory());
    const std::optional<ListError> shortage = model.ContinueWithResults(little);
    QVERIFY(shortage);
    QCOMPARE(shortage->problem, ListProblem::NotEnoughMemory);
    QVERIFY(shortage->neededBytes > 16384);
    QCOMPARE(entries(model.buffer()), QStringList{"late"});
    // 1,000 templates make two entries each and 1,000 plain ones stay, so 3,000 results are still
    // pending after the refusal and can be moved once there is memory.
    QCOMPARE(model.results().count(), Templates / 2 * 3);
    QCOMPARE(model.phase(), Phase::ResultsPending);
    QVERIFY(!model.ContinueWithResults(plentyOfMemory()));
    QCOMPARE(model.buffer().count(), Templates / 2 * 3 + 1);
    // Lines added at once take a part more in the table, which then grows.
    const std::optional<ListError> lines = model.AddTemplates(u"x\ny", little);
    QVERIFY(lines);
    QCOMPARE(lines->problem, ListProblem::NotEnoughMemory);
    QVERIFY(lines->neededBytes > 16384);
    QCOMPARE(model.buffer().count(), Templates / 2 * 3 + 1);
    QVERIFY(!model.AddTemplates(u"x\ny", plentyOfMemory()));
    // The buffer held 3,001 entries, the late one and 3,000 results, so x is at index 3001 and y
    // at 3002.
    QCOMPARE(model.buffer().text(Templates / 2 * 3 + 2), "y");
}

void TestExpansionModel::survivesAnAddressSpaceLimit()
{
#if !defined(Q_OS_LINUX)
    QSKIP("address-space limits are set with setrlimit on Linux");
#elif defined(PIMBRAKE_ADDRESS_SANITIZER)
    QSKIP("AddressSanitizer reserves more address space than any limit allows");
#else
    // Under a limit of 700 MiB more than the process uses now, a rule of 60,000,000 entries
    // (more than a gigabyte) must be refused, one of 25,000,000 must run, and moving its
    // results behind a template must not copy them (a copy would not fit).
    const int code = runInChildProcess([]() -> int {
        // Made before the limit is set, and yet the figure read from it further down is within the
        // new limit. It is thus looked up when asked for, so one object can serve the whole run.
        const ExpansionLimits machine = ExpansionLimits::ofThisMachine();
        const std::optional<quint64> used =
            MemoryFiles::statusField(readAll("/proc/self/status"), "VmSize:");
        CHILD_CHECK(used, 10);
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        // The limit is lowered in the child process, where it ends with the child and cannot
        // starve the tests that follow. It starts from the address space already in use, since
        // RLIMIT_AS counts all of it and not just what comes on top.
        limit.rlim_cur = rlim_t(*used + (quint64(700) << 20));
        CHILD_CHECK(setrlimit(RLIMIT_AS, &limit) == 0, 11);
        // The process may hand a little memory back meanwhile: the figure is the limit's, not
        // the machine's 24 GB.
        CHILD_CHECK(machine.available() && *machine.available() <= (quint64(800) << 20), 12);

        ExpansionModel model;
        model.setResultStorage(Storage::Text);
        CHILD_CHECK(!model.AddTemplate(u"t{*}", machine), 1);
        const std::optional<RuleError> refused =
            model.ApplyRule(ChangeRuleTexts{.From = "0", .To = "60000000", .Pattern = "0000000"},
                            QLocale::c(), machine);
        CHILD_CHECK(refused && refused->problem == RuleProblem::NotEnoughMemory, 2);
        CHILD_CHECK(model.buffer().count() == 1, 3);
        // An entry has 8 characters, t and seven digits, and 8 bytes for where it ends. 25,000,000
        // of them take about 400 MB, which fits into 700 MiB once but not twice; a move that
        // copied would therefore fail further down.
        CHILD_CHECK(
            !model.ApplyRule(ChangeRuleTexts{.From = "0", .To = "25000000", .Pattern = "0000000"},
                             QLocale::c(), machine),
            4);
        CHILD_CHECK(!model.AddTemplate(u"x{*}", machine), 5);
        CHILD_CHECK(!model.ContinueWithResults(machine), 6);
        CHILD_CHECK(!model.AddTemplate(u"y{*}", machine), 7);
        CHILD_CHECK(model.buffer().count() == 25000002, 8);
        // The rule makes just two numbers, but each entry without a token is carried over to the
        // results as text. That needs as much memory again as the buffer holds, while the buffer
        // has to be kept in case of failure.
        const std::optional<RuleError> twice = model.ApplyRule(
            ChangeRuleTexts{.From = "0", .To = "2", .Pattern = "0000000"}, QLocale::c(), machine);
        CHILD_CHECK(twice && twice->problem == RuleProblem::NotEnoughMemory, 9);
        // The last entry can still be read at its place after the refusal, so the list was not
        // left half moved.
        CHILD_CHECK(model.buffer().text(25000001) == "y{*}", 13);

        // With the check told there is plenty, the allocation itself fails: the rule is
        // refused all the same and changes nothing.
        overrideAvailableMemory(quint64(1) << 40);
        const std::optional<RuleError> failed =
            model.ApplyRule(ChangeRuleTexts{.From = "0", .To = "2", .Pattern = "0000000"},
                            QLocale::c(), ExpansionLimits::ofThisMachine());
        overrideAvailableMemory(std::nullopt);
        CHILD_CHECK(failed && failed->problem == RuleProblem::NotEnoughMemory, 14);
        CHILD_CHECK(model.buffer().count() == 25000002 && model.results().isEmpty(), 15);
        CHILD_CHECK(model.phase() == Phase::RuleReady, 16);
        return 0;
    });
    QCOMPARE(code, 0);
#endif
}

void TestExpansionModel::survivesAControlGroupLimit()
{
#if defined(Q_OS_LINUX)
    // A control group of its own under the one the test runs in, limited to 600 MiB.
    const MemoryControlGroup group(QStringLiteral("pimbrake-test"), 629145600);
    // Making a control group needs rights that many machines and containers don't grant, and then
    // the test is skipped with the reason the group gives.
    if (!group.skipReason().isEmpty())
        QSKIP(qPrintable(group.skipReason()));

    const int code = runInChildProcess([&]() -> int {
        // Just the child joins, so the process that runs the other tests stays outside the 600
        // MiB. The number in each CHILD_CHECK tells which check failed, because an int is all that
        // the child hands back.
        CHILD_CHECK(group.join(), 10);
        const ExpansionLimits machine = ExpansionLimits::ofThisMachine();
        CHILD_CHECK(machine.available() && *machine.available() <= 629145600u, 12);

        ExpansionModel model;
        model.setResultStorage(Storage::Text);
        CHILD_CHECK(!model.AddTemplate(u"t{*}", machine), 1);
        const std::optional<RuleError> refused =
            model.ApplyRule(ChangeRuleTexts{.From = "0", .To = "60000000", .Pattern = "0000000"},
                            QLocale::c(), machine);
        CHILD_CHECK(refused && refused->problem == RuleProblem::NotEnoughMemory, 2);
        CHILD_CHECK(
            !model.ApplyRule(ChangeRuleTexts{.From = "0", .To = "10000000", .Pattern = "0000000"},
                             QLocale::c(), machine),
            3);
        CHILD_CHECK(model.results().count() == 10000000, 4);
#    if !defined(PIMBRAKE_ADDRESS_SANITIZER)
        // Templates that alternate, held as the rule, make a part each: a table of more than
        // the group's memory is refused by the check before it is taken. (AddressSanitizer
        // keeps the blocks a growing table leaves, and the group counts them.)
        ExpansionModel alternating;
        for (int i = 0; i < 6000000; ++i)
            alternating.AddTemplate(i % 2 == 0 ? u"a{*}" : u"plain", machine);
        const std::optional<RuleError> parts =
            alternating.ApplyRule(ChangeRuleTexts{.From = "0", .To = "2"}, QLocale::c(), machine);
        CHILD_CHECK(parts && parts->problem == RuleProblem::NotEnoughMemory, 6);
        // The count also shows that the 6,000,000 templates themselves were taken under the limit,
        // so what was refused is the table for the results and not the preparation.
        CHILD_CHECK(alternating.buffer().count() == 6000000 && alternating.results().isEmpty(), 7);
#    endif
        return 0;
    });
    QCOMPARE(code, 0);
#else
    QSKIP("control groups are Linux's");
#endif
}

void TestExpansionModel::memoryFiles_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("argument");
    // The column is signed so that -1 can stand for a reader that finds nothing; the readers
    // themselves return an optional quint64.
    QTest::addColumn<qint64>("value"); // -1: nothing

    const QByteArray meminfo = "MemTotal:       24000000 kB\nMemFree:  1000 kB\n"
                               "MemAvailable:   20000000 kB\nBuffers: 5 kB\n";
    // Three shapes of line in one text: several controllers joined by a comma, the memory
    // controller of version 1, and the version 2 line with number 0 and no controller. The reader
    // has to choose by the middle field and not by position.
    const QByteArray groups = "12:cpu,cpuacct:/a\n4:memory:/process_api/job\n0::/user/app\n";
    // clang-format off
    QTest::newRow("MemAvailable") << "meminfo" << meminfo << QByteArray() << qint64(20000000) * 1024;
    QTest::newRow("no MemAvailable") << "meminfo" << QByteArray("MemTotal: 5 kB\n") << QByteArray() << qint64(-1);
    QTest::newRow("VmSize") << "status" << QByteArray("Name:\tx\nVmSize:\t   3896 kB\n") << QByteArray("VmSize:") << qint64(3896) * 1024;
    QTest::newRow("version 1 memory") << "cgroup" << groups << QByteArray("memory") << qint64(1);
    QTest::newRow("version 2") << "cgroup" << groups << QByteArray() << qint64(2);
    QTest::newRow("no memory controller") << "cgroup" << QByteArray("3:cpu:/\n") << QByteArray("memory") << qint64(-1);
    QTest::newRow("limit") << "limit" << QByteArray("2147483648\n") << QByteArray() << qint64(2147483648);
    QTest::newRow("no limit, version 2") << "limit" << QByteArray("max\n") << QByteArray() << qint64(-1);
    // The number is 2^63 less 4,096, which version 1 of control groups shows when no limit is set.
    // It has to be read as no limit, like the max of version 2, and not as a huge one.
    QTest::newRow("no limit, version 1") << "limit" << QByteArray("9223372036854771712\n") << QByteArray() << qint64(-1);
    // clang-format on
}

void TestExpansionModel::memoryFiles()
{
    QFETCH(QString, reader);
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, argument);
    QFETCH(qint64, value);

    std::optional<quint64> read;
    if (reader == "meminfo") {
        read = MemoryFiles::memAvailable(text);
    } else if (reader == "status") {
        read = MemoryFiles::statusField(text, argument);
    } else if (reader == "limit") {
        read = MemoryFiles::limitValue(text);
    } else {
        // The path found stands for the value: 1 for the version 1 one, 2 for version 2.
        const std::optional<QByteArray> path = MemoryFiles::cgroupPath(
            text, argument == "memory" ? MemoryFiles::CgroupHierarchy::Memory
                                       : MemoryFiles::CgroupHierarchy::Unified);
        // A path other than the two expected becomes 0, which no row has as its value, so a wrong
        // line that was found fails the comparison below.
        if (path)
            read = *path == "/process_api/job" ? 1 : *path == "/user/app" ? 2 : 0;
    }
    // Checked before the value, since the negative value of a row means that the optional has to
    // be empty.
    QCOMPARE(read.has_value(), value >= 0);
    if (read)
        QCOMPARE(qint64(*read), value);
}

void TestExpansionModel::availableMemoryOnThisMachine()
{
#if defined(Q_OS_LINUX)
    // Other processes change what is available at any moment, up and down, so the figure is
    // judged against the machine's whole memory, which does not change.
    const std::optional<quint64> total =
        MemoryFiles::statusField(readAll("/proc/meminfo"), "MemTotal:");
    const std::optional<quint64> available = availableMemoryBytes();
    QVERIFY(available && total);
    QVERIFY(*available <= *total);
    QVERIFY(*available > 0);
    // The override replaces the figure until it is taken back with std::nullopt. It has to be
    // taken back here, as it belongs to the process and would reach the tests that come after.
    overrideAvailableMemory(12345);
    QCOMPARE(availableMemoryBytes(), 12345u);
    overrideAvailableMemory(std::nullopt);
    QVERIFY(availableMemoryBytes() != 12345u);
#else
    QSKIP("the figure is read from Linux's files here");
#endif
}

void TestExpansionModel::expansionInStepsMatchesOneGo()
{
    ExpansionModel whole;
    ExpansionModel stepwise;
    for (ExpansionModel *model : {&whole, &stepwise}) {
        model->setResultStorage(Storage::Text);
        model->AddTemplate(u"a{*}", plentyOfMemory());
        model->AddTemplate(u"plain", plentyOfMemory());
        model->AddTemplate(u"b{*}c", plentyOfMemory());
    }
    const ChangeRuleTexts texts =
        ChangeRuleTexts{.Prefix = "<", .Suffix = ">", .From = "-3", .To = "40", .Pattern = "000"};
    QVERIFY(!whole.ApplyRule(texts, QLocale::c(), plentyOfMemory()));

    auto prepared = stepwise.PrepareRule(texts, QLocale::c(), plentyOfMemory());
    // PrepareRule gives either the application or the error, and std::get throws if the rule was
    // refused. The reference points into prepared, which has to stay alive as long as the
    // application is used.
    auto &application = std::get<RuleApplication>(prepared);
    // The numbers from -3 to 39 are 43; two templates with a token make 86 entries, and the plain
    // one makes 87.
    QCOMPARE(application.totalEntries(), 87);
    // Steps bounded by entries, and by characters: a step makes at least one entry.
    for (const StepBudget budget : {StepBudget{7, 1000}, StepBudget{1000, 1}}) {
        QVERIFY(application.step(budget));
        QVERIFY(application.step(budget));
    }
    // Two steps stop at 7 entries each. The budget of one character is too small for any entry,
    // but a step that made none would never end the loop below, so those two make one each.
    QCOMPARE(application.doneEntries(), 7 + 7 + 1 + 1);
    while (!application.isFinished())
        QVERIFY(application.step({5, 12}));
    QCOMPARE(application.doneEntries(), 87);
    // A default stop_token can never ask for a stop, so finish runs through and must report
    // Finished.
    QCOMPARE(application.finish(std::stop_token()), WorkOutcome::Finished);
    // Up to here the new entries belong to the application. It is commit that puts them into the
    // model, so that a run given up earlier leaves no trace.
    application.commit();
    QVERIFY(stepwise.results() == whole.results());
    // The 43 entries of the first template take the indices 0 to 42, so this slice shows its last
    // one, the plain text and the first of the next template, right where the parts meet.
    QCOMPARE(entries(stepwise.results()).mid(42, 3), QStringList({"a<039>", "plain", "b<-003>c"}));
}

// Long runs are written on several threads: the same entries, in the same order, counted alike,
// and the same as the rule held as such.
void TestExpansionModel::threadsMakeWhatOneThreadMakes()
{
    ExpansionModel whole;
    ExpansionModel stepwise;
    stepwise.setResultStorage(Storage::Text);
    for (ExpansionModel *model : {&whole, &stepwise}) {
        // The three texts make the runs differ: the first keeps a token for the next rule, the
        // second is carried over, and the third has a character outside Latin-1.
        model->AddTemplate(u"a{*}b{*}", plentyOfMemory());
        model->AddTemplate(u"plain", plentyOfMemory());
        model->AddTemplate(u"\u20ac{*}", plentyOfMemory());
    }
    const ChangeRuleTexts texts{.Prefix = "<", .From = "999", .To = "1200000", .Pattern = "000000"};
    QVERIFY(!whole.ApplyRule(texts, QLocale::c(), plentyOfMemory()));
    // Slices of 1,000 entries are too small to be shared out.
    auto prepared = stepwise.PrepareRule(texts, QLocale::c(), plentyOfMemory());
    auto &application = std::get<RuleApplication>(prepared);
    while (!application.isFinished())
        QVERIFY(application.step({1000, qint64(1) << 30}));
    QCOMPARE(application.finish(std::stop_token()), WorkOutcome::Finished);
    application.commit();
    // From 999 to 1,199,999 there are 1,199,001 numbers, made for two templates, and the plain
    // text is one more. The first template ends at index 1199000, plain follows, and the third
    // begins at 1199002.
    QCOMPARE(whole.results().count(), 2 * 1199001 + 1);
    QVERIFY(whole.results() == stepwise.results());
    QCOMPARE(whole.results().text(1199000), "a<1199999b{*}");
    QCOMPARE(whole.results().text(1199002), u"\u20ac<000999"_s);
    QCOMPARE(exported(whole.results()), exported(stepwise.results()));

    // The counts the next rule uses agree too.
    for (ExpansionModel *model : {&whole, &stepwise})
        QVERIFY(!model->ContinueWithResults(plentyOfMemory()));
    const ExpansionLimits small = ExpansionLimits::unchecked().withMaximumEntries(1000);
    const ChangeRuleTexts next{.From = "0", .To = "1000"};
    QCOMPARE(whole.ApplyRule(next, QLocale::c(), small),
             (RuleError{RuleProblem::TooManyEntries, 1199001 * 1000 + 1199001 + 1, 0, 1000}));
    // The rule can be put to the first model a second time because its refusal changed neither
    // buffer nor phase.
    QCOMPARE(stepwise.ApplyRule(next, QLocale::c(), small),
             whole.ApplyRule(next, QLocale::c(), small));
}

void TestExpansionModel::droppedExpansionChangesNothing()
{
    ExpansionModel model;
    model.AddTemplate(u"a{*}", plentyOfMemory());
    {
        auto prepared = model.PrepareRule(ChangeRuleTexts{.From = "0", .To = "1000"}, QLocale::c(),
                                          plentyOfMemory());
        // Half of the 1,000 entries are made when the block ends and destroys the application
        // without a commit. The model has to be as before, and ready for a rule again.
        QVERIFY(std::get<RuleApplication>(prepared).step({500, 100000}));
    }
    verifyUnchanged(model, {"a{*}"});
}

// While a prepared rule holds the lists, every operation that would change them is refused and
// changes nothing; once the rule is dropped or committed, they work again.
// Cancelling lets go of the text made so far there and then, on the thread that ran the steps,
// not later where the job is dropped (on the window's thread, which would stand still meanwhile).
void TestExpansionModel::cancelLetsGoOfTheTextMade()
{
#if !defined(__GLIBC__) && !defined(PIMBRAKE_ADDRESS_SANITIZER)
    QSKIP("the heap is read through glibc's mallinfo2");
#else
    ExpansionModel model;
    model.setResultStorage(Storage::Text);
    model.AddTemplate(u"http://e.com/{*}", plentyOfMemory());
    auto prepared = model.PrepareRule(ChangeRuleTexts{.From = "0", .To = "4000000"}, QLocale::c(),
                                      plentyOfMemory());
    auto &application = std::get<RuleApplication>(prepared);
    constexpr qint64 Made = 2000000;
    // Stops halfway through the 4,000,000 entries, so that the application is still unfinished and
    // owns the text when it is cancelled.
    while (application.doneEntries() < Made)
        QVERIFY(application.step({100000, qint64(1) << 30}));
    // Under AddressSanitizer its own allocator holds the heap.
    const auto heapInUse = [] {
#    if defined(PIMBRAKE_ADDRESS_SANITIZER)
        return qint64(__sanitizer_get_current_allocated_bytes());
#    else
        // Large blocks are mapped on their own by glibc and counted in hblkhd, not in uordblks, so
        // the sum is needed to see big arrays go. The word struct is required because a function
        // has the same name.
        const struct mallinfo2 heap = mallinfo2();
        return qint64(heap.uordblks + heap.hblkhd);
#    endif
    };
    const qint64 before = heapInUse();
    application.cancel();
    // Measured while the application still exists, so the memory has to be freed by cancel itself
    // and not by the destructor. At least 2,000,000 * 21 bytes, 42 MB, are expected back, which is
    // far more than other parts of the program would free in between.
    const qint64 given = before - heapInUse();
    // Each entry holds 13 characters and a number, and 8 bytes for where it ends.
    QVERIFY2(given >= Made * (13 + 8), qPrintable(u"%1 bytes given back"_s.arg(given)));
#endif
}

void TestExpansionModel::preparedRuleHoldsTheLists()
{
    ExpansionModel model;
    model.AddTemplate(u"a{*}", plentyOfMemory());
    QSignalSpy changes(&model, &ExpansionModel::aboutToAppend);
    const ChangeRuleTexts texts{.From = "0", .To = "3"};
    // Refused with an error of its own instead of waiting or queueing: the caller learns that the
    // lists are held and can try again later.
    const auto busy = ListError{ListProblem::RuleInProgress};
    {
        auto prepared = model.PrepareRule(texts, QLocale::c(), plentyOfMemory());
        QVERIFY(std::holds_alternative<RuleApplication>(prepared));
        QVERIFY(model.isRuleInProgress());
        // Even an append is refused, although the rule has read just what was there when it was
        // prepared: new templates would stand in the buffer that the commit is about to replace.
        QCOMPARE(model.AddTemplate(u"b", plentyOfMemory()), busy);
        QCOMPARE(model.ContinueWithResults(plentyOfMemory()), busy);
        QCOMPARE(model.ApplyRule(texts, QLocale::c(), plentyOfMemory()),
                 RuleError{RuleProblem::RuleInProgress});
        // Moved, it still holds them.
        RuleApplication moved = std::get<RuleApplication>(std::move(prepared));
        QCOMPARE(model.AddTemplate(u"b", plentyOfMemory()), busy);
    }
    // The hold ends with the application that was moved to, at the end of the block. The
    // moved-from one in prepared is destroyed there as well and must not release anything twice.
    QVERIFY(!model.isRuleInProgress());
    verifyUnchanged(model, {"a{*}"});
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(changes.count(), 0);

    // The dropped rule left the phase at RuleReady, so there are no results to go on with.
    // WrongPhase tells this apart from the busy error above.
    QCOMPARE(model.ContinueWithResults(plentyOfMemory()), ListError{ListProblem::WrongPhase});
    QVERIFY(!model.AddTemplate(u"b", plentyOfMemory()));
    {
        auto prepared = model.PrepareRule(texts, QLocale::c(), plentyOfMemory());
        auto &application = std::get<RuleApplication>(prepared);
        // Also commits: the lists are free again on the next line, although the application lives
        // on to the end of the block, and a template can be added at once.
        QCOMPARE(runToEnd(application), WorkOutcome::Finished);
        QVERIFY(!model.isRuleInProgress());
        QVERIFY(!model.AddTemplate(u"c", plentyOfMemory()));
    }
    QCOMPARE(entries(model.results()), QStringList({"a0", "a1", "a2", "b"}));
    // The results have not been moved on yet, so the refusal is due to the phase now and not to a
    // rule in progress. The template c stays in the buffer for later.
    QCOMPARE(model.ApplyRule(texts, QLocale::c(), plentyOfMemory()),
             RuleError{RuleProblem::WrongPhase});
    QCOMPARE(entries(model.buffer()), QStringList{"c"});
}

void TestExpansionModel::stepsFromTo_data()
{
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<qint64>("steps"); // -1: refused
    QTest::addColumn<RuleProblem>("problem");

    const auto none = RuleProblem::TooManyEntries; // unused when steps >= 0
    QTest::newRow("defaults") << 0.0 << 100.0 << qint64(100) << none;
    QTest::newRow("equal") << 3.0 << 3.0 << qint64(0) << none;
    // Equal ends are settled before the question of exactness: no step is taken, so none can go
    // wrong, even at 1e300.
    QTest::newRow("equal beyond 2^53") << 1e300 << 1e300 << qint64(0) << none;
    QTest::newRow("across zero") << -2.0 << 2.0 << qint64(4) << none;
    QTest::newRow("up to 2^53") << 9007199254740990.0 << 9007199254740992.0 << qint64(2) << none;
    QTest::newRow("halves") << 0.5 << 10.5 << qint64(10) << none;
    QTest::newRow("reversed") << 2.0 << 1.0 << qint64(-1) << RuleProblem::FromAboveTo;
    QTest::newRow("fraction misses") << 0.0 << 0.5 << qint64(-1) << RuleProblem::StepsMissTo;
    // Above 2^53 the neighbouring doubles are 2 apart, and 1e16 + 1 rounds back to 1e16, so
    // stepping by 1 would never arrive.
    QTest::newRow("beyond 2^53") << 1e16 << 1e16 + 2 << qint64(-1) << RuleProblem::StepsNotExact;
    QTest::newRow("too many") << 0.0 << 3e9 << qint64(-1) << RuleProblem::TooManyEntries;
    // The 99,999,999 steps begin at -0.5 and cross zero; both ends are halves, which a double of
    // this size holds exactly, so the count is a plain difference.
    QTest::newRow("long fractional") << -0.5 << 99999998.5 << qint64(99999999) << none;
    QTest::newRow("long fractional miss")
        << 0.5 << 99999999.7 << qint64(-1) << RuleProblem::StepsMissTo;
    QTest::newRow("fractional too many")
        << 0.25 << 2147483650.25 << qint64(-1) << RuleProblem::TooManyEntries;
}

// The walk that jumps agrees with adding 1.0 one step at a time, for the range check and for
// the value at an index.
void TestExpansionModel::stepsFromToMatchesEveryStep()
{
    // The plain way to count, slow but evident: the number of steps where To is met, -1 where the
    // value passes it, and -2 where the limit runs out. The outcomes of the function under test
    // are mapped to the same three numbers below.
    const auto stepByStep = [](double from, double to, qint64 limit) -> qint64 {
        double value = from;
        for (qint64 steps = 0; steps <= limit; ++steps) {
            if (value == to)
                return steps;
            if (value > to)
                return -1;
            value += 1.0;
        }
        return -2;
    };
    // A fixed seed makes each run draw the same cases, so a failure can be repeated.
    QRandomGenerator random(53);
    for (int i = 0; i < 20000; ++i) {
        // Fractions that adding whole numbers may or may not round, across zero and several
        // binades.
        const double from = (random.generateDouble() - 0.5) * std::ldexp(1.0, random.bounded(12));
        // To is up to 2,999 whole steps above From, and in about a quarter of the cases a fraction
        // is added that the steps usually miss. It never lies below From, so FromAboveTo cannot
        // come up here.
        const double to = from + double(random.bounded(3000))
                          + (random.bounded(4) == 0 ? random.generateDouble() : 0.0);
        const qint64 expected = stepByStep(from, to, 5000);
        // The leading colons are needed: inside the class the plain name would find the test slot
        // stepsFromTo.
        const auto outcome = ::stepsFromTo(from, to, 5000);
        const qint64 actual = std::holds_alternative<qint64>(outcome) ? std::get<qint64>(outcome)
                              : std::get<RuleProblem>(outcome) == RuleProblem::StepsMissTo ? -1
                                                                                           : -2;
        // 17 digits are enough to write a double so that it can be read back unchanged, which lets
        // a failing case be tried again exactly.
        if (actual != expected)
            QFAIL(qPrintable(QStringLiteral("from %1 to %2: %3 steps, not %4")
                                 .arg(from, 0, 'g', 17)
                                 .arg(to, 0, 'g', 17)
                                 .arg(actual)
                                 .arg(expected)));
    }
    // The value after so many additions, by the same walk, up to and past 2^53.
    for (int i = 0; i < 4000; ++i) {
        // Reaches up to 0.7 * 2^54, which is past 2^53, where adding 1 may be rounded. The jumping
        // walk has to repeat such roundings and not give the mathematically right sum.
        const double from = (random.generateDouble() - 0.3) * std::ldexp(1.0, random.bounded(55));
        const auto additions = qint64(random.bounded(3000));
        double value = from;
        for (qint64 step = 0; step < additions; ++step)
            value += 1.0;
        const double walked = RuleLevel({}, {}, {from}, {}, 1).valueAfter(additions);
        if (walked != value)
            QFAIL(qPrintable(QStringLiteral("%1 after %2 additions: %3, not %4")
                                 .arg(from, 0, 'g', 17)
                                 .arg(additions)
                                 .arg(walked, 0, 'g', 17)
                                 .arg(value, 0, 'g', 17)));
    }
}

void TestExpansionModel::stepsFromTo()
{
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(qint64, steps);
    QFETCH(RuleProblem, problem);

    const auto outcome = ::stepsFromTo(from, to, MaximumEntries);
    if (steps >= 0) {
        QCOMPARE(std::get<qint64>(outcome), steps);
    } else {
        QCOMPARE(std::get<RuleProblem>(outcome), problem);
    }
}

// With a Step the numbers need not meet To: they stop before it, in either direction, and a Step
// that leads away from it makes none. Without one, a missed To or a From above To is an error, as
// the table before this one shows.
void TestExpansionModel::stepsFromToInSteps_data()
{
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<double>("step");
    QTest::addColumn<qint64>("steps"); // -1: refused
    QTest::addColumn<RuleProblem>("problem");

    const auto none = RuleProblem::TooManyEntries; // unused when steps >= 0
    // clang-format off
    QTest::newRow("up by 20")                    << 0.0 << 100.0 << 20.0 << qint64(5) << none;
    // 0, 3, 6 and 9 are before 10, and 12 is past it: four numbers, and no refusal for missing To.
    QTest::newRow("up by 3, To not reached")     << 0.0 << 10.0 << 3.0 << qint64(4) << none;
    // 10, 7, 4, 1 and -2 make five. The next, -5, is To and is left out, as it is on the way up.
    QTest::newRow("down by 3 through 0")         << 10.0 << -5.0 << -3.0 << qint64(5) << none;
    QTest::newRow("a step past To")              << 3.0 << 5.0 << 10.0 << qint64(1) << none;
    QTest::newRow("away from To")                << 1.0 << 10.0 << -1.0 << qint64(0) << none;
    // A Step of 1 given outright differs here from none at all: the rule is allowed and makes no
    // numbers, where the same ends without a Step would be refused as From above To.
    QTest::newRow("1 away from To")              << 3.0 << 1.0 << 1.0 << qint64(0) << none;
    QTest::newRow("1 toward To, as without one") << 0.5 << 10.5 << 1.0 << qint64(10) << none;
    QTest::newRow("From is To")                  << 4.0 << 4.0 << -2.0 << qint64(0) << none;
    // Each number is From plus its index times the step: 10 * 0.1 is exactly 1, so ten numbers are
    // made. Adding 0.1 ten times gives a little less than 1 and would let an eleventh in.
    QTest::newRow("tenths stop before 1")        << 0.0 << 1.0 << 0.1 << qint64(10) << none;
    QTest::newRow("tenths down")                 << 3.0 << -3.0 << -0.1 << qint64(60) << none;
    QTest::newRow("quarters")                    << -10.0 << 10.0 << 0.25 << qint64(80) << none;
    // The four numbers end in 980, 983, 986 and 989; the fifth would be 2^53 itself, which is To
    // and is left out.
    QTest::newRow("up to 2^53 by 3")             << 9007199254740980.0 << 9007199254740992.0 << 3.0 << qint64(4) << none;
    QTest::newRow("zero")                        << 0.0 << 5.0 << 0.0 << qint64(-1) << RuleProblem::StepIsZero;
    // A zero Step is refused whatever the direction. It must not pass as one that leads away from
    // To and makes no numbers.
    QTest::newRow("zero away from To")           << 5.0 << 0.0 << 0.0 << qint64(-1) << RuleProblem::StepIsZero;
    // 1 + 1e-17 is rounded to 1, so the first numbers would all be the same; the Step is too fine
    // for the size of From.
    QTest::newRow("too small to move on")        << 1.0 << 2.0 << 1e-17 << qint64(-1) << RuleProblem::StepsNotExact;
    // Both ends are still exact, but the way between them is 2^54 long, so the index times the
    // step would pass 2^53 before To is reached.
    QTest::newRow("multiples past 2^53")         << -9007199254740992.0 << 9007199254740992.0 << 3.0 << qint64(-1) << RuleProblem::StepsNotExact;
    QTest::newRow("To past 2^53")                << 0.0 << 1e16 << 2.0 << qint64(-1) << RuleProblem::StepsNotExact;
    QTest::newRow("too many")                    << 0.0 << 3e9 << 0.5 << qint64(-1) << RuleProblem::TooManyEntries;
    // clang-format on
}

// The count is where From plus the index times the step stops being before To.
void TestExpansionModel::stepsFromToInSteps()
{
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(double, step);
    QFETCH(qint64, steps);
    QFETCH(RuleProblem, problem);

    const auto outcome = ::stepsFromTo({from, step}, to, MaximumEntries);
    if (steps < 0) {
        QCOMPARE(std::get<RuleProblem>(outcome), problem);
        return;
    }
    QCOMPARE(std::get<qint64>(outcome), steps);
    const RuleLevel level({}, {}, {from, step}, {}, steps);
    // Before means below To on the way up and above it on the way down.
    const auto before = [&](double value) { return step > 0 ? value < to : value > to; };
    // Two checks pin the count from both sides: the last number made lies before To and the one
    // after it does not. The second is left out when From is not before To to begin with, since no
    // step was then taken.
    if (steps > 0)
        QVERIFY(before(level.valueAfter(steps - 1)));
    if (from != to && before(from))
        QVERIFY(!before(level.valueAfter(steps)));
}

void TestExpansionModel::addTemplatesAddsEachLine_data()
{
    QTest::addColumn<bool>("wide");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("added");

    // clang-format off
    RowInBothWidths("LF") << u"a{*}\nb\nc{*}"_s << QStringList{"a{*}", "b", "c{*}"};
    RowInBothWidths("CR LF, last line ended") << u"a{*}\r\nb\r\n"_s << QStringList{"a{*}", "b"};
    RowInBothWidths("CR") << u"a\rb{*}\r"_s << QStringList{"a", "b{*}"};
    // CR LF counts as one line end and a lone CR as one as well. After a the text has CR LF and
    // then CR, which gives two empty lines; b ends with LF, and the last LF closes one more empty
    // line.
    RowInBothWidths("mixed ends, empty lines kept") << u"a\n\r\n\rb\n\n"_s << QStringList{"a", "", "", "b", ""};
    RowInBothWidths("spaces kept") << u" a \t\n"_s << QStringList{" a \t"};
    RowInBothWidths("wide text") << u"x\u4e00{*}\n\u00e9"_s << QStringList{u"x\u4e00{*}"_s, u"\u00e9"_s};
    // A line end closes a line and does not open another, so a single one gives a single empty
    // entry.
    RowInBothWidths("one line end") << u"\n"_s << QStringList{""};
    RowInBothWidths("nothing") << QString() << QStringList();
    // clang-format on
}

void TestExpansionModel::addTemplatesAddsEachLine()
{
    QFETCH(bool, wide);
    QFETCH(QString, text);
    QFETCH(QStringList, added);

    ExpansionModel model;
    QStringList expected{u"first"_s};
    if (wide)
        expected.prepend(WideEntry);
    for (const QString &entry : std::as_const(expected))
        QVERIFY(!model.AddTemplate(entry, plentyOfMemory()));
    QSignalSpy announced(&model, &ExpansionModel::aboutToAppend);
    QVERIFY(!model.AddTemplates(text, plentyOfMemory()));
    // The lines are announced once, as one block with their number as the second argument, and not
    // line by line. A text without lines announces nothing, as an append of no entries is no
    // change.
    QCOMPARE(announced.size(), added.isEmpty() ? 0 : 1);
    if (!added.isEmpty())
        QCOMPARE(announced.front().at(1).value<qsizetype>(), added.size());
    // Templates added one at a time after them follow them.
    QVERIFY(!model.AddTemplate(u"last"_s, plentyOfMemory()));
    expected << added << u"last"_s;
    QCOMPARE(entries(model.buffer()), expected);
    // What the rule counts of the buffer counts the lines too.
    const qint64 withToken =
        std::count_if(expected.begin(), expected.end(),
                      [](const QString &entry) { return entry.contains(WildcardToken); });
    // The census is kept up as lines are added, and the rule relies on it for the length of its
    // results.
    QCOMPARE(model.buffer().census().withToken, withToken);
    QVERIFY(
        !model.ApplyRule(ChangeRuleTexts{.From = "0", .To = "2"}, QLocale::c(), plentyOfMemory()));
    // Two numbers turn each entry with a token into two and leave the others, so the count grows
    // by the entries with a token. For the LF row without the wide entry, 5 entries with 2 tokens
    // make 7.
    QCOMPARE(model.results().count(), expected.size() + withToken);
}

void TestExpansionModel::addTemplatesRefusesAllOrNothing()
{
    ExpansionModel model;
    QVERIFY(!model.AddTemplate(u"kept"_s, plentyOfMemory()));
    QSignalSpy announced(&model, &ExpansionModel::aboutToAppend);

    // Past the most entries a list holds: the length it would have and the limit are named.
    const ExpansionLimits fewEntries = plentyOfMemory().withMaximumEntries(3);
    // The entry already there counts too: 1 and 3 lines would make 4. The last line end adds no
    // fourth line. Two lines, tried next, fill the list exactly to the cap of 3.
    QCOMPARE(model.AddTemplates(u"a\nb\nc\n", fewEntries),
             (ListError{.problem = ListProblem::TooManyEntries, .entries = 4, .limit = 3}));
    QVERIFY(!model.AddTemplates(u"a\nb", fewEntries));

    // Too little memory for a million lines.
    const QString million = u"http://example.com/{*}.jpg\n"_s.repeated(1'000'000);
    const std::optional<ListError> shortage =
        model.AddTemplates(million, ExpansionLimits::withAvailable(1'000'000));
    QVERIFY(shortage && shortage->problem == ListProblem::NotEnoughMemory
            && shortage->neededBytes >= 26'000'000);
    QCOMPARE(entries(model.buffer()), QStringList({"kept", "a", "b"}));
    // The one announcement belongs to the two lines that were accepted. Both refusals came before
    // the signal, and none of their lines was kept.
    QCOMPARE(announced.size(), 1);

    // While a rule holds the lists.
    {
        auto prepared = model.PrepareRule(ChangeRuleTexts{.From = "0", .To = "1"}, QLocale::c(),
                                          plentyOfMemory());
        QVERIFY(std::holds_alternative<RuleApplication>(prepared));
        QCOMPARE(model.AddTemplates(u"c", plentyOfMemory()),
                 ListError{ListProblem::RuleInProgress});
    }
    QCOMPARE(model.buffer().count(), 3);
}

void TestExpansionModel::forecastIsWhatTheRuleMakes_data()
{
    QTest::addColumn<QStringList>("buffer");
    QTest::addColumn<ChangeRuleTexts>("texts");

    // clang-format off
    QTest::newRow("the end excluded") << QStringList{"img{*}.jpg"} << ChangeRuleTexts{.From = "1", .To = "100", .Pattern = "000"};
    QTest::newRow("one number") << QStringList{"a{*}", "b{*}"} << ChangeRuleTexts{.From = "7", .To = "8"};
    QTest::newRow("grouped, with affixes") << QStringList{"p{*}", "plain"} << ChangeRuleTexts{.Prefix = "<", .Suffix = ">", .From = "998", .To = "1003", .Pattern = "#,##0"};
    QTest::newRow("fractions") << QStringList{"{*}"} << ChangeRuleTexts{.From = "0.5", .To = "3.5", .Pattern = "0.00"};
    QTest::newRow("negative") << QStringList{"v{*}"} << ChangeRuleTexts{.From = "-3", .To = "2"};
    // No numbers are made here although the rule succeeds, so the forecast has no first or last
    // number to show; the same holds for the rows whose buffer has no token.
    QTest::newRow("From equal to To") << QStringList{"a{*}", "plain"} << ChangeRuleTexts{.From = "5", .To = "5"};
    QTest::newRow("no token") << QStringList{"plain", "other"} << ChangeRuleTexts{.From = "0", .To = "9"};
    QTest::newRow("empty buffer") << QStringList{} << ChangeRuleTexts{.From = "0", .To = "9"};
    QTest::newRow("To not a number") << QStringList{"a{*}"} << ChangeRuleTexts{.From = "0", .To = "x"};
    QTest::newRow("From empty") << QStringList{"a{*}"} << ChangeRuleTexts{.From = "", .To = "3"};
    QTest::newRow("From above To") << QStringList{"a{*}"} << ChangeRuleTexts{.From = "4", .To = "3"};
    // Two templates of 2,000,000,000 numbers pass the cap only together, so the forecast has to
    // multiply by the templates before it can refuse as the rule does.
    QTest::newRow("too many") << QStringList{"a{*}", "b{*}"} << ChangeRuleTexts{.From = "0", .To = "2000000000"};
    // clang-format on
}

// The forecast says what Apply then makes, or refuses as Apply refuses.
void TestExpansionModel::forecastIsWhatTheRuleMakes()
{
    QFETCH(QStringList, buffer);
    QFETCH(ChangeRuleTexts, texts);
    ExpansionModel model;
    for (const QString &text : std::as_const(buffer))
        QVERIFY(!model.AddTemplate(text, plentyOfMemory()));
    // Asked before the rule is applied, because ApplyRule empties the buffer that the forecast
    // counts.
    const auto forecast = model.forecastRule(texts, QLocale::c(), plentyOfMemory());
    const std::optional<RuleError> refused = model.ApplyRule(texts, QLocale::c(), plentyOfMemory());
    if (refused) {
        QVERIFY(std::holds_alternative<RuleError>(forecast));
        // The whole error is compared, not just the kind of problem, so a caller can show the
        // forecast's refusal in place of the rule's.
        QCOMPARE(std::get<RuleError>(forecast), *refused);
        return;
    }
    QVERIFY(std::holds_alternative<ExpansionModel::RuleForecast>(forecast));
    const auto &said = std::get<ExpansionModel::RuleForecast>(forecast);
    QCOMPARE(said.entries, model.results().count());
    QCOMPARE(said.templates, buffer.size());
    // The first and the last number: those of the first template that holds the token.
    const auto withToken = std::find_if(buffer.cbegin(), buffer.cend(),
                                        [](const QString &text) { return text.contains(u"{*}"); });
    // The index of the first template with a token is also the index of its first result: the
    // templates before it have no token and give one entry each.
    const qsizetype first = withToken == buffer.cend() ? -1 : withToken - buffer.cbegin();
    if (first < 0 || said.steps == 0) {
        QVERIFY(said.firstNumber.isEmpty() && said.lastNumber.isEmpty());
        return;
    }
    // Builds the entry around the number by hand: what stands before the first token and the
    // prefix, then the suffix and what follows the token, later tokens included. With p{*} and
    // 1,002 this gives p<1,002>.
    const QString head = buffer[first].section(u"{*}"_s, 0, 0) + texts.Prefix;
    const QString tail = texts.Suffix + buffer[first].section(u"{*}"_s, 1);
    QCOMPARE(model.results().text(first), head + said.firstNumber + tail);
    // The results of one template are neighbours, so its last number is steps - 1 entries further
    // on. For 998 to 1003 these are the indices 0 to 4, with plain at 5.
    QCOMPARE(model.results().text(first + said.steps - 1), head + said.lastNumber + tail);
    // The one after is another template's, or the end.
    if (first + said.steps < model.results().count())
        QVERIFY(
            !model.results().text(first + said.steps).startsWith(head + said.lastNumber + tail));
}

// With the most entries a list holds, and with a buffer of a million parts, the forecast is
// counted: nothing is made.
void TestExpansionModel::forecastCountsWithoutMaking()
{
    ExpansionModel model;
    QVERIFY(!model.AddTemplate(u"img{*}.jpg", plentyOfMemory()));
    const auto most =
        model.forecastRule({.From = u"0"_s, .To = u"2147483647"_s, .Pattern = u"0000000000"_s},
                           QLocale::c(), plentyOfMemory());
    QVERIFY(std::holds_alternative<ExpansionModel::RuleForecast>(most));
    QCOMPARE(std::get<ExpansionModel::RuleForecast>(most).entries, qint64(2'147'483'647));
    // The last number is To less 1, written with the pattern: 2147483646 already fills the ten
    // places, so no zeros go in front.
    QCOMPARE(std::get<ExpansionModel::RuleForecast>(most).lastNumber, u"2147483646"_s);
    QVERIFY(model.results().isEmpty());

    ExpansionModel parts;
    // A million lines, half with two tokens and half plain. The first rule makes one part of two
    // entries for each of the former and one part for each plain line, which gives the million
    // parts.
    QVERIFY(!parts.AddTemplates(u"a{*}b{*}\nplain\n"_s.repeated(500'000), plentyOfMemory()));
    QVERIFY(!parts.ApplyRule({.From = u"0"_s, .To = u"2"_s}, QLocale::c(), plentyOfMemory()));
    QVERIFY(!parts.ContinueWithResults(plentyOfMemory()));
    QCOMPARE(parts.buffer().parts().size(), std::size_t(1'000'000));
    const auto forecast =
        parts.forecastRule({.From = u"0"_s, .To = u"2000"_s}, QLocale::c(), plentyOfMemory());
    QVERIFY(std::holds_alternative<ExpansionModel::RuleForecast>(forecast));
    // After the first rule 1,000,000 entries still have a token and 500,000 don't, so 2,000
    // numbers make 2,000,000,000 + 500,000 entries, just under the cap.
    QCOMPARE(std::get<ExpansionModel::RuleForecast>(forecast).entries, qint64(2'000'500'000));
    QVERIFY(parts.results().isEmpty());
}

// Runs the tests without an application object. The generated moc file is included below because
// the class with Q_OBJECT is defined in this source and not in a header.
QTEST_APPLESS_MAIN(TestExpansionModel)
#include "tst_expansion_model.moc"
