#include "core/number_run.h"
#include "core/numeric_text.h"

#include <QTest>

class TestNumberRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void textsMatchTheFormatter_data();
    void textsMatchTheFormatter();
    void totalLength_data();
    void totalLength();
};

void TestNumberRun::textsMatchTheFormatter_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<double>("first");
    QTest::addColumn<int>("count");

    // Counted runs, across digit boundaries and from the negative side into the counted range.
    QTest::newRow("empty from 0") << "" << 0.0 << 1200;
    QTest::newRow("empty across 10^6") << "" << 999990.0 << 20;
    QTest::newRow("zeros across widths") << "000" << 0.0 << 1100;
    QTest::newRow("one zero") << "0" << 95.0 << 10;
    QTest::newRow("negatives into counting") << "00" << -12.0 << 30;
    QTest::newRow("past the counting limit") << "" << 1e15 - 5 << 10;
    QTest::newRow("wide padding") << QString(40, u'0') << 99.0 << 3;
    // Runs that are formatted value by value.
    QTest::newRow("fractional") << "0" << 0.5 << 10;
    QTest::newRow("general pattern") << "#,##0.0" << 998.0 << 10;
}

void TestNumberRun::textsMatchTheFormatter()
{
    QFETCH(QString, pattern);
    QFETCH(double, first);
    QFETCH(int, count);

    const NumberPattern compiled(pattern);
    NumberRun run(compiled, first);
    for (int i = 0; i < count; ++i) {
        const double value = first + i;
        QCOMPARE(run.value(), value);
        QCOMPARE(run.text().toString(), FormatNumber(value, pattern));
        run.advance();
    }
}

void TestNumberRun::totalLength_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<double>("first");
    QTest::addColumn<int>("count");

    QTest::newRow("empty 0 to 1234") << "" << 0.0 << 1234;
    QTest::newRow("zeros 7 to 20000") << "0000" << 7.0 << 20000;
    QTest::newRow("short general run") << "#,##0" << 990.0 << 20;
    QTest::newRow("nothing") << "" << 5.0 << 0;
}

void TestNumberRun::totalLength()
{
    QFETCH(QString, pattern);
    QFETCH(double, first);
    QFETCH(int, count);

    qint64 expected = 0;
    for (int i = 0; i < count; ++i)
        expected += FormatNumber(first + i, pattern).size();
    // Every row is a run whose length is exact: counted in place, or short.
    QCOMPARE(NumberRun::totalLength(NumberPattern(pattern), first, count), expected);
}

QTEST_APPLESS_MAIN(TestNumberRun)
#include "tst_number_run.moc"
