#include "core/number_run.h"
#include "core/numeric_text.h"
#include "core/text_view.h"

#include <QTest>

#include <optional>

class TestNumberRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void textsMatchTheFormatter_data();
    void textsMatchTheFormatter();
    void latin1TextsAreCopiedWhole();
    void totalLength_data();
    void totalLength();
    void inPlaceStretch_data();
    void inPlaceStretch();
    void steppedRunsMatchTheFormatter_data();
    void steppedRunsMatchTheFormatter();
    void steppedInPlaceStretch_data();
    void steppedInPlaceStretch();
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
    QTest::newRow("up to the counting limit") << "" << ExactWholeLimit - 5 << 6;
    QTest::newRow("wide padding") << QString(40, u'0') << 99.0 << 3;
    // Counted within the pattern's text, which is laid out afresh where a digit is added.
    QTest::newRow("grouped across 1,000") << "#,##0" << 990.0 << 20;
    QTest::newRow("grouped across 1,000,000") << "#,##0" << 999990.0 << 20;
    QTest::newRow("grouped from below zero") << "#,##0" << -12.0 << 1100;
    QTest::newRow("decimals and a literal") << "#,##0.00 \"EUR\"" << 95.0 << 1000;
    QTest::newRow("a Latin-1 literal") << "#,##0 \"\u00a3\"" << 95.0 << 1000;
    QTest::newRow("percent") << "0%" << 8.0 << 100;
    QTest::newRow("padding into hashes") << "000###" << 995.0 << 10;
    QTest::newRow("padded groups") << "0,000" << 990.0 << 20;
    QTest::newRow("digits between literals") << "0-0-0" << 990.0 << 20;
    QTest::newRow("a literal digit") << "5#" << 0.0 << 120;
    QTest::newRow("sections") << "\"+\"#;\"-\"#;\"zero\"" << -3.0 << 20;
    QTest::newRow("hash alone from zero") << "#" << 0.0 << 12;
    // Below zero the magnitude counts down, and the text is laid out afresh where it loses a
    // digit.
    QTest::newRow("general form below zero") << "" << -1200.0 << 1300;
    QTest::newRow("padded below zero") << "000" << -1005.0 << 1100;
    QTest::newRow("percent below zero") << "0%" << -150.0 << 200;
    QTest::newRow("a negative section") << "#,##0;(#,##0)" << -1005.0 << 1010;
    // Runs that are formatted value by value.
    QTest::newRow("fractional") << "0" << 0.5 << 10;
    QTest::newRow("general pattern") << "#,##0.0" << 998.0 << 10;
    QTest::newRow("scaled") << "#," << 9990.0 << 20;
    QTest::newRow("exponent") << "0.0E+0" << 95.0 << 10;
}

void TestNumberRun::textsMatchTheFormatter()
{
    QFETCH(QString, pattern);
    QFETCH(double, first);
    QFETCH(int, count);

    const NumberPattern compiled(pattern);
    NumberRun run(compiled, RunStart::byOnes(first));
    for (int i = 0; i < count; ++i) {
        const double value = first + i;
        QCOMPARE(run.value(), value);
        const QString text = FormatNumber(value, pattern);
        QCOMPARE(run.text().toString(), text);
        // Writers of bytes take the same text as Latin-1.
        QCOMPARE(QString(run.latin1Text()), text);
        run.advance();
    }
}

// Writers copy the Latin-1 text in words of a fixed size: every length lands whole, with
// nothing written past its end.
void TestNumberRun::latin1TextsAreCopiedWhole()
{
    constexpr char Untouched = '#';
    for (qsizetype length = 0; length <= 80; ++length) {
        // Zero written with as many digits, or with none under "#".
        const NumberPattern compiled(length == 0 ? QStringLiteral("#") : QString(length, u'0'));
        const NumberRun run(compiled, RunStart::byOnes(0.0));
        const QLatin1StringView text = run.latin1Text();
        QCOMPARE(text.size(), length);
        QByteArray written(length + 16, Untouched);
        const char *end = copyLatin1(written.data(), text);
        QCOMPARE(end - written.constData(), length);
        QCOMPARE(QLatin1StringView(written.first(length)), text);
        QCOMPARE(written.sliced(length), QByteArray(16, Untouched));
    }
}

void TestNumberRun::totalLength_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<double>("first");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("exact"); // else a lower bound

    // clang-format off
    QTest::newRow("empty 0 to 1234")              << "" << 0.0 << 1234 << true;
    QTest::newRow("zeros 7 to 20000")             << "0000" << 7.0 << 20000 << true;
    QTest::newRow("short general run")            << "#,##0" << 990.0 << 20 << true;
    QTest::newRow("nothing")                      << "" << 5.0 << 0 << true;
    // Summed by sign and count of digits: across zero and the digit boundaries on both sides.
    QTest::newRow("empty, negatives")             << "" << -12000.0 << 25000 << true;
    QTest::newRow("zeros, negatives")             << "000" << -1500.0 << 3000 << true;
    QTest::newRow("grouped, negatives")           << "#,##0" << -10001.0 << 1100000 << true;
    QTest::newRow("decimals and a literal")       << "#,##0.00 \"EUR\"" << -1500.0 << 4000 << true;
    QTest::newRow("three sections")               << "$#,##0;($#,##0);\"zero\"" << -150.0 << 1300 << true;
    QTest::newRow("empty zero section")           << "0;-0;" << -99.0 << 300 << true;
    QTest::newRow("percent of whole values")      << "0%" << -200.0 << 1500 << true;
    QTest::newRow("padding then hashes")          << "000###" << 0.0 << 2000 << true;
    QTest::newRow("hash only: zero is empty")     << "#" << -120.0 << 300 << true;
    QTest::newRow("empty, halves")                << "" << 0.5 << 2000 << true;
    QTest::newRow("empty, quarters below zero")   << "" << -100.75 << 2000 << true;
    QTest::newRow("fraction with room")           << "#.##" << -99.5 << 3000 << true;
    QTest::newRow("near the exact limit")         << "" << 9007199254740000.0 << 991 << true;
    QTest::newRow("fifteen digits of a half")     << "" << 99999999999800.5 << 199 << true;
    // The lengths do not follow the digit count alone: a lower bound.
    QTest::newRow("exponent")                     << "0.00E+00" << -50.0 << 2000 << false;
    QTest::newRow("scaled by thousands")          << "#," << 0.0 << 5000 << false;
    QTest::newRow("rounded fraction")             << "#.#" << 0.25 << 3000 << false;
    QTest::newRow("tenths")                       << "" << 0.1 << 2000 << false;
    QTest::newRow("percent of halves")            << "0.0%" << 0.5 << 1000 << false;
    QTest::newRow("beyond the exact limit")       << "" << 9007199254740000.5 << 2000 << false;
    QTest::newRow("sixteen digits of a half")     << "" << 99999999999900.5 << 200 << false;
    // clang-format on
}

// The characters of a run against the texts the run itself writes, walked value by value.
void TestNumberRun::totalLength()
{
    QFETCH(QString, pattern);
    QFETCH(double, first);
    QFETCH(int, count);
    QFETCH(bool, exact);

    const NumberPattern compiled(pattern);
    qint64 truth = 0;
    NumberRun run(compiled, RunStart::byOnes(first));
    for (int i = 0; i < count; ++i, run.advance())
        truth += run.text().size();
    const NumberRun::Length length = NumberRun::measure(compiled, RunStart::byOnes(first), count);
    const qint64 total = length.characters;
    QCOMPARE(length.exact, exact);
    if (exact)
        QCOMPARE(total, truth);
    else
        QVERIFY2(total <= truth, qPrintable(QStringLiteral("%1 against %2").arg(total).arg(truth)));
}

void TestNumberRun::inPlaceStretch_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<double>("first");
    QTest::addColumn<qint64>("most");
    QTest::addColumn<qint64>("stretch");

    QTest::newRow("zeros from 0") << "0000000" << 0.0 << qint64(100) << qint64(100);
    QTest::newRow("zeros past their width") << "00" << 95.0 << qint64(100) << qint64(100);
    QTest::newRow("zeros at 2^53") << "0" << 9007199254740990.0 << qint64(10) << qint64(2);
    QTest::newRow("empty pattern") << "" << 5.0 << qint64(100) << qint64(100);
    QTest::newRow("grouping at 0") << "#,##0" << 0.0 << qint64(100) << qint64(0);
    QTest::newRow("grouping from 1") << "#,##0" << 1.0 << qint64(100) << qint64(9);
    QTest::newRow("grouping to 1,000") << "#,##0" << 995.0 << qint64(100) << qint64(5);
    QTest::newRow("decimals and a literal")
        << "#,##0.00 \"EUR\"" << 1000.0 << qint64(1000000) << qint64(9000);
    QTest::newRow("below zero") << "#,##0" << -12.0 << qint64(100) << qint64(3);
    QTest::newRow("-1") << "#,##0" << -1.0 << qint64(100) << qint64(1);
    QTest::newRow("fewer asked") << "#,##0" << 1000.0 << qint64(7) << qint64(7);
    QTest::newRow("exponent") << "0.0E+0" << 5.0 << qint64(10) << qint64(0);
    QTest::newRow("scaled") << "#,##0," << 5000.0 << qint64(10) << qint64(0);
    QTest::newRow("fraction") << "#,##0" << 1.5 << qint64(10) << qint64(0);
}

// Within the stretch the run only counts its digits; the value behind it, where one is asked
// for, is laid out afresh or not counted.
void TestNumberRun::inPlaceStretch()
{
    QFETCH(QString, pattern);
    QFETCH(double, first);
    QFETCH(qint64, most);
    QFETCH(qint64, stretch);

    const NumberPattern compiled(pattern);
    QCOMPARE(NumberRun::inPlaceStretch(compiled, RunStart::byOnes(first), most), stretch);
    // Asked for no more than the stretch, all of it; asked for one more, still the stretch.
    QCOMPARE(NumberRun::inPlaceStretch(compiled, RunStart::byOnes(first), stretch), stretch);
    if (stretch > 0 && stretch < most)
        QCOMPARE(NumberRun::inPlaceStretch(compiled, RunStart::byOnes(first), stretch + 1),
                 stretch);
}

void TestNumberRun::steppedRunsMatchTheFormatter_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("step");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("exact"); // the total length, else a lower bound

    // clang-format off
    // Whole steps counted in place, up and down, across the widths and through zero.
    QTest::newRow("empty, up by 3 across 9 to 10")        << "" << 0.0 << 3.0 << 400 << true;
    QTest::newRow("empty, up by 997, carries")            << "" << 5.0 << 997.0 << 3000 << true;
    QTest::newRow("zeros, up by 7 past their width")      << "000" << 0.0 << 7.0 << 300 << true;
    QTest::newRow("zeros, down by 1 from 1000")           << "00" << 1000.0 << -1.0 << 1100 << true;
    QTest::newRow("empty, down by 3 through 0")           << "" << 31.0 << -3.0 << 40 << true;
    QTest::newRow("empty, down by 1 from -9 to -10")      << "" << -7.0 << -1.0 << 80 << true;
    QTest::newRow("empty, up by 2 from -12 to -8")        << "" << -12.0 << 2.0 << 30 << true;
    QTest::newRow("zeros, down by 11 into negatives")     << "0000" << 10000.0 << -11.0 << 1500 << true;
    QTest::newRow("zeros, up by 13 from negatives")       << "000" << -1500.0 << 13.0 << 300 << true;
    QTest::newRow("zeros, down near 2^53")                << "" << 9007199254740991.0 << -2.0 << 70 << true;
    QTest::newRow("zeros, up to 2^53")                    << "0" << 9007199254740900.0 << 9.0 << 11 << true;
    // Patterns laid out value by value, whole and fractional steps.
    QTest::newRow("grouped, down by 999")                 << "#,##0" << 1000000.0 << -999.0 << 2100 << true;
    QTest::newRow("sections, up by 2")                    << "\"+\"#;\"-\"#;\"zero\"" << -51.0 << 2.0 << 60 << true;
    QTest::newRow("decimals, quarters")                   << "0.00" << -3.0 << 0.25 << 200 << false;
    QTest::newRow("halves, down")                         << "" << 12.5 << -0.5 << 100 << false;
    QTest::newRow("tenths do not drift")                  << "" << 0.0 << 0.1 << 1000 << false;
    QTest::newRow("a half rounding onto whole values")    << "" << 4503599627370494.5 << 11.0 << 70 << false;
    QTest::newRow("whole steps from a half")              << "" << -100.5 << 7.0 << 100 << true;
    QTest::newRow("a short run")                          << "0.0" << 1.0 << 0.3 << 20 << true;
    // clang-format on
}

// Each value is From plus its index times the step, written as the formatter writes it; a run
// started midway makes the same; the total length is the texts' (or at most theirs).
void TestNumberRun::steppedRunsMatchTheFormatter()
{
    QFETCH(QString, pattern);
    QFETCH(double, from);
    QFETCH(double, step);
    QFETCH(int, count);
    QFETCH(bool, exact);

    const NumberPattern compiled(pattern);
    const auto startAt = [&](qint64 index) {
        return RunStart{
            .first = from + double(index) * step, .from = from, .step = step, .index = index};
    };
    NumberRun run(compiled, startAt(0));
    const int midway = count / 3;
    std::optional<NumberRun> later;
    qint64 truth = 0;
    for (int i = 0; i < count; ++i) {
        if (i == midway)
            later.emplace(compiled, startAt(i));
        const double value = from + i * step;
        QCOMPARE(run.value(), value);
        const QString text = FormatNumber(value, pattern);
        QCOMPARE(run.text().toString(), text);
        QCOMPARE(QString(run.latin1Text()), text);
        if (later) {
            QCOMPARE(later->text().toString(), text);
            later->advance();
        }
        truth += text.size();
        run.advance();
    }
    const NumberRun::Length length = NumberRun::measure(compiled, startAt(0), count);
    QCOMPARE(length.exact, exact);
    if (exact)
        QCOMPARE(length.characters, truth);
    else
        QVERIFY2(length.characters <= truth,
                 qPrintable(QStringLiteral("%1 against %2").arg(length.characters).arg(truth)));
}

void TestNumberRun::steppedInPlaceStretch_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<double>("first");
    QTest::addColumn<double>("step");
    QTest::addColumn<qint64>("most");
    QTest::addColumn<qint64>("stretch");

    // clang-format off
    QTest::newRow("zeros, up by 3")            << "000" << 5.0 << 3.0 << qint64(100) << qint64(100);
    QTest::newRow("zeros, up to 2^53")         << "0" << 9007199254740980.0 << 5.0 << qint64(10) << qint64(3);
    QTest::newRow("empty, down to 0")          << "" << 10.0 << -3.0 << qint64(100) << qint64(4);
    QTest::newRow("empty, down onto 0")        << "" << 9.0 << -3.0 << qint64(100) << qint64(4);
    QTest::newRow("below zero")                << "" << -1.0 << 2.0 << qint64(100) << qint64(0);
    QTest::newRow("a fractional step")         << "" << 1.0 << 0.5 << qint64(100) << qint64(0);
    QTest::newRow("grouping")                  << "#,##0" << 1.0 << 2.0 << qint64(100) << qint64(0);
    // clang-format on
}

// Counted in place are the whole values from 0 below 2^53, in whole steps, under the patterns
// that count so in steps of 1.
void TestNumberRun::steppedInPlaceStretch()
{
    QFETCH(QString, pattern);
    QFETCH(double, first);
    QFETCH(double, step);
    QFETCH(qint64, most);
    QFETCH(qint64, stretch);

    const NumberPattern compiled(pattern);
    QCOMPARE(NumberRun::inPlaceStretch(compiled,
                                       RunStart{.first = first, .from = first, .step = step}, most),
             stretch);
}

QTEST_APPLESS_MAIN(TestNumberRun)
#include "tst_number_run.moc"
