// The parts of a list on their own: every way of reading a part (an entry at an index, the
// sequential reader from any entry on, the lines written as bytes, the entries written into a
// list's blocks) gives the entries of the tests' own reading of the rules, whether the rules are
// held as such or their results are stored as text.
#include "reference_rule.h"

#include "core/expansion_model.h"
#include "core/text_view.h"

#include <QTest>

namespace {

struct Step
{
    QStringList added; // templates added first
    ChangeRuleTexts rule; // then applied, and its results moved into the buffer
};
using Steps = QList<Step>;

// The list the steps leave in the buffer, held as rules or stored as text.
PartList listAfter(const Steps &steps, ExpansionModel::ResultStorage storage)
{
    const ExpansionLimits limits = ExpansionLimits::unchecked();
    ExpansionModel model;
    model.setResultStorage(storage);
    for (const Step &step : steps) {
        for (const QString &text : step.added)
            model.AddTemplate(text, limits);
        if (step.rule.To.isEmpty())
            continue;
        if (model.ApplyRule(step.rule, QLocale::c(), limits) || model.ContinueWithResults(limits))
            return {};
    }
    return model.buffer();
}

// The same list as the tests' own reading of the rules makes it.
QStringList referenceAfter(const Steps &steps)
{
    ReferenceLists lists;
    for (const Step &step : steps) {
        lists.buffer += step.added;
        if (step.rule.To.isEmpty())
            continue;
        lists.apply(step.rule);
        lists.moveResultsOn();
    }
    return lists.buffer;
}

QStringList textsOf(const PartList &list)
{
    QStringList texts;
    for (const ListPart &part : list.parts()) {
        for (PartReader reader(part, 0); !reader.atEnd(); reader.advance())
            texts.append(reader.current().toString());
    }
    return texts;
}

// Where a reader may start in a part: its ends, each template's first and last entries and a
// few between, so that every run of the last rule is entered at its edges.
QList<qint64> startsIn(const ListPart &part)
{
    QList<qint64> starts;
    const qint64 per = part.perTemplate();
    for (qint64 first = 0; first < part.count() && starts.size() < 60; first += per) {
        starts << first << first + per - 1;
        if (per > 2)
            starts << first + per / 2;
    }
    starts << part.count() - 1;
    return starts;
}

} // namespace

Q_DECLARE_METATYPE(Steps)

class TestPartList : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void everyReadingGivesTheStoredEntries_data();
    void everyReadingGivesTheStoredEntries();
    void partsAreSmallAndShareTheirRules();
    void tokenIsFoundInEitherWidth_data();
    void tokenIsFoundInEitherWidth();
};

void TestPartList::everyReadingGivesTheStoredEntries_data()
{
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<qint64>("count");

    const auto rule = [](const char *from, const char *to, const char *pattern = "",
                         const char *prefix = "", const char *suffix = "") {
        return ChangeRuleTexts{.Prefix = QString::fromUtf8(prefix),
                               .Suffix = QString::fromUtf8(suffix),
                               .From = QString::fromUtf8(from),
                               .To = QString::fromUtf8(to),
                               .Pattern = QString::fromUtf8(pattern)};
    };
    // clang-format off
    QTest::newRow("stored only") << Steps{{{"a", "b{*}", "\u00e9"}, {}}} << qint64(3);
    QTest::newRow("one rule, across digit counts")
        << Steps{{{"x{*}y"}, rule("95", "1005")}} << qint64(910);
    QTest::newRow("one rule, padded and negative")
        << Steps{{{"{*}"}, rule("-12", "12", "000")}} << qint64(24);
    QTest::newRow("kept and expanded slices")
        << Steps{{{"p{*}", "plain", "q{*}", "r{*}", "plain2"}, rule("0", "3")}} << qint64(11);
    QTest::newRow("chained rules over two tokens")
        << Steps{{{"h{*}/{*}.jpg"}, rule("8", "12")}, {{}, rule("98", "102", "#,##0.0")}}
        << qint64(16);
    QTest::newRow("chain with templates added between")
        << Steps{{{"a{*}-{*}"}, rule("0", "3")}, {{"late{*}"}, rule("-1", "1", "", "<", ">")}}
        << qint64(8);
    QTest::newRow("empty numbers beside token characters")
        << Steps{{{"{{*}*}"}, rule("0", "3", "#")}, {{}, rule("0", "2")}} << qint64(4);
    QTest::newRow("a token left in the suffix")
        << Steps{{{"s{*}"}, rule("0", "2", "", "", "{*}")}, {{}, rule("5", "7", "0.00")}}
        << qint64(4);
    QTest::newRow("wider text")
        << Steps{{{"\u4e00{*}\u20ac"}, rule("9", "11", "", "\u00e9")}, {{"\u00fc{*}"}, rule("0", "1")}}
        << qint64(3);
    QTest::newRow("ASCII, Latin-1 and wider stretches of one list")
        << Steps{{{"a{*}", "\u00e9", "b", "\u4e00", "c{*}", "d"}, rule("0", "2")},
                 {{"e{*}"}, rule("0", "2", "", "\u00e9")}}
        << qint64(10);
    QTest::newRow("fractions")
        << Steps{{{"f{*}"}, rule("-1.5", "2.5", "#.#")}} << qint64(4);
    // Lines this long go in blocks of 10 lines, or of 100, so that these runs cross their edges.
    const QString tens(10500, u'h');
    const QString hundreds(1100, u'h');
    QTest::newRow("blocks across digit counts, To inside a block")
        << Steps{{{tens + "{*}.jpg"}, rule("3", "247")}} << qint64(244);
    QTest::newRow("blocks of 100 across digit counts")
        << Steps{{{hundreds + "{*}"}, rule("0", "1050")}} << qint64(1050);
    QTest::newRow("padded blocks ending at the run's end, two templates")
        << Steps{{{tens + "{*}a", tens + "{*}b"}, rule("0", "120", "0000")}} << qint64(240);
    QTest::newRow("blocks of the last of two tokens")
        << Steps{{{tens + "{*}/{*}"}, rule("0", "3")}, {{}, rule("95", "130")}} << qint64(105);
    QTest::newRow("blocks with the number first")
        << Steps{{{"{*}" + tens}, rule("5", "135", "00")}} << qint64(130);
    QTest::newRow("no blocks of grouped digits")
        << Steps{{{tens + "{*}"}, rule("990", "1030", "#,##0")}} << qint64(40);
    // clang-format on
}

void TestPartList::everyReadingGivesTheStoredEntries()
{
    QFETCH(Steps, steps);
    QFETCH(qint64, count);

    const PartList held = listAfter(steps, ExpansionModel::ResultStorage::Expansions);
    const PartList stored = listAfter(steps, ExpansionModel::ResultStorage::Text);
    const QStringList expected = referenceAfter(steps);
    QCOMPARE(expected.size(), count);
    QCOMPARE(textsOf(stored), expected);
    QCOMPARE(held.count(), count);
    QCOMPARE(textsOf(held), expected);
    QCOMPARE(held.census(), stored.census());
    QCOMPARE(held.textLength(2), stored.textLength(2));
    // A stretch of the list counts its characters as they are where it stores them, and never
    // more than they are where a rule holds them.
    for (qint64 first = 0; first < count; first += std::max<qint64>(1, count / 7)) {
        for (const qint64 taken : {qint64(1), count / 3, count - first}) {
            const qint64 length = std::min(taken, count - first);
            qint64 characters = 0;
            for (const QString &entry : expected.mid(first, length))
                characters += entry.size() + 2;
            QCOMPARE(stored.textLength({first, length}, 2), characters);
            QVERIFY(held.textLength({first, length}, 2) <= characters);
        }
    }

    QString scratch;
    for (const PartList *list : {&held, &stored}) {
        for (std::size_t index = 0; index < list->parts().size(); ++index) {
            const ListPart &part = list->parts()[index];
            const qint64 start = list->partStart(index);
            // What a part says of its text holds for its entries, however it holds them.
            const QStringList entries = expected.mid(start, part.count());
            QCOMPARE(part.isAscii(), std::all_of(entries.begin(), entries.end(),
                                                 [](auto &entry) { return textIsAscii(entry); }));
            QCOMPARE(part.isLatin1(), std::all_of(entries.begin(), entries.end(), [](auto &entry) {
                         return textFitsLatin1(entry);
                     }));
            // Each entry on its own.
            for (qint64 entry = 0; entry < part.count(); ++entry)
                QCOMPARE(part.at(entry, scratch).toString(), expected[start + entry]);
            // The sequential reader, from its edges on.
            for (const qint64 first : startsIn(part)) {
                PartReader reader(part, first);
                for (qint64 entry = first; entry < part.count(); ++entry, reader.advance()) {
                    QVERIFY(!reader.atEnd());
                    QCOMPARE(reader.index(), entry);
                    QCOMPARE(reader.current().toString(), expected[start + entry]);
                }
                QVERIFY(reader.atEnd());
            }
            // The entries written into a list's small blocks, counted on the way, in either
            // width that can hold them.
            TokenCensus expectedCensus;
            for (const QString &entry : entries)
                expectedCensus.count(entry);
            for (const EntryList::Width width :
                 {EntryList::Width::Utf16, EntryList::Width::Latin1}) {
                if (width == EntryList::Width::Latin1 && !part.isLatin1())
                    continue;
                EntryList written;
                EntryList::BlockWriter writer(written);
                TokenCensus census;
                for (PartReader reader(part, 0); !reader.atEnd();) {
                    const EntryList::Size done =
                        reader.writeEntries(writer.room(width), 5, &census);
                    if (done.entries > 0)
                        writer.commit(done);
                    else
                        writer.addBlock({3, reader.currentLength() + 4}, width);
                }
                QStringList texts;
                for (const QAnyStringView text : written)
                    texts.append(text.toString());
                QCOMPARE(texts, entries);
                QCOMPARE(census, expectedCensus);
            }
            if (!part.isLatin1())
                continue;
            // The lines as bytes, in rooms that end inside entries: a line that does not fit
            // waits for the next room.
            QByteArray lines;
            for (qint64 entry = 0; entry < part.count(); ++entry)
                lines += expected[start + entry].toLatin1() + "\r\n";
            for (const qint64 roomBytes : {qint64(7), qint64(64), qint64(1) << 20}) {
                QByteArray written;
                PartReader reader(part, 0);
                QByteArray room(roomBytes, '\0');
                while (!reader.atEnd()) {
                    const PartReader::Lines done =
                        reader.writeLines(room.data(), {.bytes = roomBytes, .entries = 5}, "\r\n");
                    if (done.entries == 0)
                        break; // a line longer than the room
                    written += room.first(done.bytes);
                }
                if (reader.atEnd())
                    QCOMPARE(written, lines);
                else
                    QVERIFY(lines.startsWith(written));
            }
            // The lines in the reader's own blocks, with either line end, from the first entry
            // or one inside a block, asked for in steps that end inside blocks or hold several;
            // written by writeLines() where the reader makes no block.
            for (const QByteArrayView lineEnd : {QByteArrayView("\r\n"), QByteArrayView("\n")}) {
                for (const qint64 first : {qint64(0), part.count() / 3}) {
                    QByteArray expectedLines;
                    for (qint64 entry = first; entry < part.count(); ++entry)
                        expectedLines += expected[start + entry].toLatin1() + lineEnd.toByteArray();
                    for (const qint64 most : {qint64(3), qint64(13), qint64(1) << 20}) {
                        QByteArray written;
                        QByteArray room(qsizetype(1) << 16, '\0');
                        for (PartReader reader(part, first); !reader.atEnd();) {
                            const PartReader::LineBlock block = reader.lineBlock(most, lineEnd);
                            if (block.entries > 0) {
                                QVERIFY(block.entries <= most);
                                written += block.bytes;
                                continue;
                            }
                            const PartReader::Lines done =
                                reader.writeLines(room.data(), {room.size(), most}, lineEnd);
                            QVERIFY(done.entries > 0);
                            written += room.first(done.bytes);
                        }
                        QCOMPARE(written, expectedLines);
                    }
                }
            }
        }
    }
}

// A part holds a stretch of a shared stored list and a shared chain of rules: a list of a
// part for every template costs a small table, and its parts share one chain.
void TestPartList::partsAreSmallAndShareTheirRules()
{
    QStringList alternating;
    for (int i = 0; i < 1000; ++i)
        alternating << (i % 2 == 0 ? QStringLiteral("a{*}/{*}") : QStringLiteral("plain"));
    const PartList list =
        listAfter({{alternating, {.From = "0", .To = "2"}}, {{}, {.From = "0", .To = "2"}}},
                  ExpansionModel::ResultStorage::Expansions);
    QCOMPARE(list.count(), 500 * 4 + 500);
    QCOMPARE(list.parts().size(), std::size_t(1000));
    QVERIFY(sizeof(ListPart) <= 96);
    const RuleChain *chain = nullptr;
    for (const ListPart &part : list.parts()) {
        if (part.isStored())
            continue;
        QCOMPARE(part.levels().size(), std::size_t(2));
        if (!chain)
            chain = part.chain();
        QCOMPARE(part.chain(), chain);
    }
    QVERIFY(chain);
    QCOMPARE(list.allocatedBytes(), list.parts().front().stored().allocatedBytes());
}

void TestPartList::tokenIsFoundInEitherWidth_data()
{
    QTest::addColumn<QString>("text");
    for (const char *text : {"", "{*}", "a{*}b", "{{*}", "{*{*}", "{*", "*}", "{ *}", "{*}{*}",
                             "ab{", "ab{*", "x{}*}{*}", "}{*"})
        QTest::newRow(text) << QString::fromLatin1(text);
    QTest::newRow("wide") << QStringLiteral(u"\u20ac{\u20ac{*}");
    // Longer texts are searched another way.
    const QString longText = QString(40, u'a');
    QTest::newRow("long") << longText + "{x{*" + longText + "*}{*}";
    QTest::newRow("long, none") << longText + "{*" + longText + "{";
    QTest::newRow("long, at the start") << "{*}" + longText;
    QTest::newRow("long and wide") << QStringLiteral(u"\u20ac{") + longText + "{*}";
}

void TestPartList::tokenIsFoundInEitherWidth()
{
    QFETCH(QString, text);
    const qsizetype expected = text.indexOf(WildcardToken);
    QCOMPARE(tokenIndex(text), expected);
    if (fitsLatin1(text)) {
        const QByteArray latin1 = text.toLatin1();
        QCOMPARE(tokenIndex(QLatin1StringView(latin1)), expected);
    }
}

QTEST_APPLESS_MAIN(TestPartList)
#include "tst_part_list.moc"
