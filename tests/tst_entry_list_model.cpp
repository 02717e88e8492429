#include "window/entry_list_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using List = ExpansionModel::List;

class TestEntryListModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    void followsEveryOperation();
    void cutsLongEntriesWhereTheyAreOnlyLookedAt_data();
    void cutsLongEntriesWhereTheyAreOnlyLookedAt();
    void copiesAllThatFitsTheClipboard();
};

// Both item models follow the expansion model through every operation, as the tester checks.
void TestEntryListModel::followsEveryOperation()
{
    ExpansionModel model;
    EntryListModel buffer(model, List::Buffer);
    EntryListModel results(model, List::Results);
    QAbstractItemModelTester bufferTester(&buffer,
                                          QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester resultsTester(&results,
                                           QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy inserted(&buffer, &QAbstractItemModel::rowsInserted);
    const ExpansionLimits plenty = ExpansionLimits::unchecked();

    QVERIFY(!model.AddTemplate(u"first{*}", plenty));
    QVERIFY(!model.AddTemplate(u"\u20ac {*}", plenty));
    QCOMPARE(inserted.count(), 2);
    QCOMPARE(buffer.rowCount(), 2);
    QCOMPARE(buffer.index(1, 0).data().toString(), u"\u20ac {*}"_s);
    QCOMPARE(buffer.index(0, 0).data(Qt::ToolTipRole).toString(), "first{*}");
    QVERIFY(!buffer.index(0, 0).data(Qt::DecorationRole).isValid());

    QVERIFY(!model.ApplyRule({.From = "0", .To = "3"}, QLocale::c(), plenty));
    QCOMPARE(buffer.rowCount(), 0);
    QCOMPARE(results.rowCount(), 6);
    QCOMPARE(results.index(5, 0).data().toString(), u"\u20ac 2"_s);

    QVERIFY(!model.AddTemplate(u"added{*}", plenty)); // while the results are pending
    QVERIFY(!model.ContinueWithResults(ExpansionLimits::unchecked()));
    QCOMPARE(results.rowCount(), 0);
    QCOMPARE(buffer.rowCount(), 7);
    QCOMPARE(buffer.index(0, 0).data().toString(), "added{*}");
    QCOMPARE(buffer.index(6, 0).data().toString(), u"\u20ac 2"_s);
}

// The lines of a held rule of negative and positive numbers are counted exactly before they are
// made: 58,777,786 characters fit a room of 64 MiB; a room one character smaller is refused.
void TestEntryListModel::copiesAllThatFitsTheClipboard()
{
    ExpansionModel model;
    EntryListModel results(model, List::Results);
    const ExpansionLimits plenty = ExpansionLimits::unchecked();
    QVERIFY(!model.AddTemplate(u"{*}", plenty));
    QVERIFY(!model.ApplyRule({.From = "-1000000", .To = "6500000"}, QLocale::c(), plenty));
    constexpr qsizetype Characters = 58777786;
    const std::optional<QString> lines = results.lines(qsizetype(64) << 20);
    QVERIFY(lines);
    QCOMPARE(lines->size(), Characters);
    QVERIFY(lines->startsWith(u"-1000000\n-999999\n"));
    QVERIFY(!results.lines(Characters - 1));
}

void TestEntryListModel::cutsLongEntriesWhereTheyAreOnlyLookedAt_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("expected");

    constexpr qsizetype Shown = EntryListModel::ShownCharacters;
    constexpr qsizetype Tip = EntryListModel::ToolTipCharacters;
    const QString latin1 = u"http://example.com/"_s.repeated(100'000);
    // A character of two UTF-16 units across the place where the shown text ends.
    const QString wide = QString(Shown - 1, u'\u20ac') + u"\U0001F600 and on"_s;
    const QString fitting(Shown, u'x');
    const int shown = EntryListModel::ShownTextRole;
    const int tip = Qt::ToolTipRole;
    const int display = Qt::DisplayRole;
    const QString more(QChar(0x2026));

    // clang-format off
    QTest::newRow("a short entry is shown whole") << u"abc {*}"_s << shown << u"abc {*}"_s;
    QTest::newRow("a short entry's tool tip") << u"abc {*}"_s << tip << u"abc {*}"_s;
    QTest::newRow("a long entry is copied whole") << latin1 << display << latin1;
    QTest::newRow("a long entry is drawn in part") << latin1 << shown << latin1.first(Shown) + more;
    QTest::newRow("a long entry's tool tip") << latin1 << tip << latin1.first(Tip) + more;
    QTest::newRow("a pair of units kept together") << wide << shown << wide.first(Shown - 1) + more;
    QTest::newRow("an entry that just fits") << fitting << shown << fitting;
    // clang-format on
}

// What is only drawn or glanced at is a bounded beginning of an entry; what is copied or read
// out is all of it.
void TestEntryListModel::cutsLongEntriesWhereTheyAreOnlyLookedAt()
{
    QFETCH(QString, entry);
    QFETCH(int, role);
    QFETCH(QString, expected);

    ExpansionModel model;
    EntryListModel buffer(model, List::Buffer);
    QVERIFY(!model.AddTemplate(entry, ExpansionLimits::unchecked()));
    QCOMPARE(buffer.index(0, 0).data(role).toString(), expected);
}

QTEST_GUILESS_MAIN(TestEntryListModel)
#include "tst_entry_list_model.moc"
