/*
 * Checks a list that stores many texts compactly, as Latin-1 or as UTF-16, and gives them back by
 * index or by iterator. Texts go in through append() or, from a whole other list, through
 * appendAll(), and are read back as string views and compared with a QStringList filled alongside
 * or with literals. Beyond the contents, the tests pin down what callers may rely on: characters
 * keep their address once stored, a moved-from list is empty, and the memory used stays close to
 * the characters plus an offset.
 */
#include "core/entry_list.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestEntryList : public QObject
{
    Q_OBJECT

private slots:
    void holdsEntriesInOrder();
    void holdsMoreThan32767Entries();
    void turnsToUtf16AtTheFirstWideCharacter();
    void appendAll_data();
    void appendAll();
    void copiesAreIndependent();
    void costsItsCharactersPlusAnOffset_data();
    void costsItsCharactersPlusAnOffset();
    void storedEntriesNeverMove();
    void iteratorWalksEveryBlock();
};

void TestEntryList::holdsEntriesInOrder()
{
    EntryList list;
    // A duplicate and an empty text must each keep their own place, and the fourth text mixes a
    // Latin-1 character with one that takes two UTF-16 units.
    const QStringList texts{"first", "", "first", u"\u00e9\U0001F600"_s, "{*}"};
    for (const QString &text : texts)
        list.append(text);
    QCOMPARE(list.count(), texts.size());
    for (qsizetype i = 0; i < texts.size(); ++i)
        QCOMPARE(list.at(i).toString(), texts.at(i));
}

void TestEntryList::holdsMoreThan32767Entries()
{
    EntryList list;
    // Larger than both 32767 and 65535, so an index kept in 16 bits, signed or not, would show.
    constexpr int Count = 70000;
    for (int i = 0; i < Count; ++i)
        list.append(QString::number(i));
    QCOMPARE(list.count(), Count);
    QCOMPARE(list.at(32767).toString(), "32767");
    QCOMPARE(list.at(Count - 1).toString(), QString::number(Count - 1));
}

void TestEntryList::turnsToUtf16AtTheFirstWideCharacter()
{
    EntryList list;
    list.append(u"caf\u00e9");
    list.append(QLatin1StringView("plain"));
    // U+00E9 is below 256 and still fits Latin-1; U+20AC, appended next, does not.
    QVERIFY(list.isLatin1());
    list.append(u"\u20ac 5");
    QVERIFY(!list.isLatin1());
    // Latin-1 bytes that arrive after the list has turned wide must still read back as the same
    // characters.
    list.append(QLatin1StringView("\xe9t\xe9"));
    QCOMPARE(list.at(0).toString(), u"caf\u00e9"_s);
    QCOMPARE(list.at(1).toString(), "plain");
    QCOMPARE(list.at(2).toString(), u"\u20ac 5"_s);
    QCOMPARE(list.at(3).toString(), u"\u00e9t\u00e9"_s);
}

void TestEntryList::appendAll_data()
{
    QTest::addColumn<QStringList>("front");
    QTest::addColumn<QStringList>("back");

    const QString wide = u"\u20ac"_s;
    QTest::newRow("into empty") << QStringList() << QStringList{"a", "bc"};
    QTest::newRow("behind entries") << QStringList{"x", ""} << QStringList{"a", "bc"};
    QTest::newRow("nothing") << QStringList{"x"} << QStringList();
    QTest::newRow("wide behind Latin-1") << QStringList{"x"} << QStringList{wide, "y"};
    QTest::newRow("Latin-1 behind wide") << QStringList{wide} << QStringList{u"\u00e9"_s, "y"};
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

    // Part of the contract of appendAll(): the source is left empty, not merely unspecified.
    QVERIFY(other.isEmpty());
    const QStringList expected = front + back;
    QCOMPARE(list.count(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        QCOMPARE(list.at(i).toString(), expected.at(i));
    // The list must still take single entries after it has taken over another one's.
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

void TestEntryList::costsItsCharactersPlusAnOffset_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("characterBytes");

    QTest::newRow("Latin-1") << QString(39, u'x') + u'\u00e9' << 40;
    // One character beyond Latin-1 makes the whole entry cost two bytes a character: 40
    // characters, 80 bytes.
    QTest::newRow("wider") << QString(39, u'x') + u'\u20ac' << 80;
}

void TestEntryList::costsItsCharactersPlusAnOffset()
{
    QFETCH(QString, text);
    QFETCH(int, characterBytes);

    constexpr int Count = 300000;
    EntryList list;
    for (int i = 0; i < Count; ++i)
        list.append(text);
    // The upper bound leaves only two bytes an entry beyond characters and offset. For the Latin-1
    // row that is 300,000 × 48 = 14,400,000 to 300,000 × 50 = 15,000,000 bytes.
    list.shrinkToFit();
    // The characters and an 8-byte offset, with a quarter more room in the offset tables.
    QVERIFY(list.allocatedBytes() >= std::size_t(Count) * std::size_t(characterBytes + 8));
    QVERIFY(list.allocatedBytes() <= std::size_t(Count) * std::size_t(characterBytes + 10));
}

void TestEntryList::storedEntriesNeverMove()
{
    EntryList list;
    list.append(u"first");
    // The address is compared, not the text, so an equal copy made elsewhere would fail.
    const void *first = list.at(0).data();
    for (int i = 0; i < 200000; ++i)
        list.append(u"an entry of some length");
    // A wide entry must not cause the Latin-1 entries before it to be converted and so moved.
    list.append(u"\u20ac wide");
    QCOMPARE(list.at(0).data(), first);

    EntryList other;
    other.append(u"moved");
    const void *moved = other.at(0).data();
    list.appendAll(std::move(other));
    // appendAll() hands over the characters where they lie; views into the other list's entries
    // stay usable.
    QCOMPARE(list.at(list.count() - 1).data(), moved);
    QCOMPARE(list.at(list.count() - 1).toString(), "moved");
    QCOMPARE(list.at(list.count() - 2).toString(), u"\u20ac wide"_s);
    QCOMPARE(list.at(0).data(), first);
}

void TestEntryList::iteratorWalksEveryBlock()
{
    EntryList list;
    QStringList expected;
    for (int i = 0; i < 50000; ++i) {
        // Wide entries now and then start blocks of the other width.
        const QString text = i % 7000 == 0 ? QStringLiteral("\u4e00%1").arg(i) : QString::number(i);
        list.append(text);
        expected.append(text);
    }
    QStringList walked;
    for (const QAnyStringView text : list)
        walked.append(text.toString());
    QCOMPARE(walked, expected);
    // Rows 0 and 7000 are wide, 1 and 6999 lie right beside a wide one, and 49999 is the last, so
    // the lookup is tried at the edges of blocks.
    for (const int start : {0, 1, 6999, 7000, 49999}) {
        auto it = list.iteratorAt(start);
        QCOMPARE((*it).toString(), expected.at(start));
        QCOMPARE(list.at(start).toString(), expected.at(start));
    }
    // The count itself is a valid argument and gives the end, as an empty remainder would need.
    QVERIFY(list.iteratorAt(list.count()) == list.end());
}

QTEST_APPLESS_MAIN(TestEntryList)
#include "tst_entry_list.moc"
