#include "core/entry_list.h"

#include <QTest>

class TestEntryList : public QObject
{
    Q_OBJECT

private slots:
    void holdsEntriesInOrder();
    void holdsMoreThan32767Entries();
    void appendAll_data();
    void appendAll();
    void copiesAreIndependent();
    void costsTwoBytesPerCharacterPlusAnOffset();
};

void TestEntryList::holdsEntriesInOrder()
{
    EntryList list;
    const QStringList texts{"first", "", "first", u"\u00e9\U0001F600"_qs, "{*}"};
    for (const QString &text : texts)
        list.append(text);
    QCOMPARE(list.count(), texts.size());
    for (qsizetype i = 0; i < texts.size(); ++i)
        QCOMPARE(list.at(i).toString(), texts.at(i));
}

void TestEntryList::holdsMoreThan32767Entries()
{
    EntryList list;
    constexpr int Count = 70000;
    for (int i = 0; i < Count; ++i)
        list.append(QString::number(i));
    QCOMPARE(list.count(), Count);
    QCOMPARE(list.at(32767).toString(), "32767");
    QCOMPARE(list.at(Count - 1).toString(), QString::number(Count - 1));
}

void TestEntryList::appendAll_data()
{
    QTest::addColumn<QStringList>("front");
    QTest::addColumn<QStringList>("back");

    QTest::newRow("into empty") << QStringList() << QStringList{"a", "bc"};
    QTest::newRow("behind entries") << QStringList{"x", ""} << QStringList{"a", "bc"};
    QTest::newRow("nothing") << QStringList{"x"} << QStringList();
}

void TestEntryList::appendAll()
{
    QFETCH(QStringList, front);
    QFETCH(QStringList, back);

    EntryList list;
    for (const QString &text : front)
        list.append(text);
    EntryList other;
    for (const QString &text : back)
        other.append(text);
    list.appendAll(std::move(other));

    QVERIFY(other.isEmpty());
    const QStringList expected = front + back;
    QCOMPARE(list.count(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        QCOMPARE(list.at(i).toString(), expected.at(i));
    list.append(u"more");
    QCOMPARE(list.at(list.count() - 1).toString(), "more");
}

void TestEntryList::copiesAreIndependent()
{
    EntryList original;
    original.append(u"one");
    EntryList copy = original;
    copy.append(u"two");
    QCOMPARE(original.count(), 1);
    QCOMPARE(copy.count(), 2);
    QCOMPARE(copy.at(0).toString(), "one");
}

void TestEntryList::costsTwoBytesPerCharacterPlusAnOffset()
{
    constexpr int Count = 100000;
    const QString text(40, u'x');
    EntryList list;
    list.reserve(Count, qsizetype(Count) * text.size());
    for (int i = 0; i < Count; ++i)
        list.append(text);
    QCOMPARE(list.allocatedBytes(), std::size_t(Count) * (40 * 2 + 8));
}

QTEST_APPLESS_MAIN(TestEntryList)
#include "tst_entry_list.moc"
