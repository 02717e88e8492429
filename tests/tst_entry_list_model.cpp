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
    const ExpansionLimits plenty;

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
    QVERIFY(!model.ContinueWithResults());
    QCOMPARE(results.rowCount(), 0);
    QCOMPARE(buffer.rowCount(), 7);
    QCOMPARE(buffer.index(0, 0).data().toString(), "added{*}");
    QCOMPARE(buffer.index(6, 0).data().toString(), u"\u20ac 2"_s);
}

QTEST_GUILESS_MAIN(TestEntryListModel)
#include "tst_entry_list_model.moc"
