#include "window/entry_list_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

class TestEntryListModel : public QObject
{
    Q_OBJECT

private slots:
    void showsTheListAsItChanges();
};

void TestEntryListModel::showsTheListAsItChanges()
{
    EntryList list;
    EntryListModel model(list);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);

    model.beginAppend(1);
    list.append(u"first");
    model.endAppend();
    EntryList more;
    more.append(u"second");
    more.append(u"\u20ac third");
    model.beginAppend(more.count());
    list.appendAll(std::move(more));
    model.endAppend();
    model.beginAppend(0); // nothing to show: no signal
    model.endAppend();

    QCOMPARE(inserted.count(), 2);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.index(2, 0).data().toString(), u"\u20ac third"_qs);
    QCOMPARE(model.index(0, 0).data(Qt::ToolTipRole).toString(), "first");
    QVERIFY(!model.index(0, 0).data(Qt::DecorationRole).isValid());

    model.beginRefill();
    list.clear();
    model.endRefill();
    QCOMPARE(model.rowCount(), 0);
}

QTEST_GUILESS_MAIN(TestEntryListModel)
#include "tst_entry_list_model.moc"
