/*
 * Checks how numbers are read from typed text and written through number patterns: ParseNumber,
 * ParseDigitCount, ZeroPattern and FormatNumber, fed from tables of rows. ParseNumber is handed a
 * locale by its rows, while the others take none. The pieces meet in the pattern text: a digit
 * count of 3 becomes "000", under which FormatNumber writes 7 as 007. The first FormatNumber test
 * compares whole texts; the last one uses extreme values and odd patterns and looks at the length
 * alone.
 */
#include "core/numeric_text.h"

#include <QTest>

using namespace Qt::StringLiterals;

#include <limits>

class TestNumericText : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void parseNumber_data();
    void parseNumber();
    void parseDigitCount_data();
    void parseDigitCount();
    void zeroPattern_data();
    void zeroPattern();
    void formatNumber_data();
    void formatNumber();
    void formatNumberIsBounded_data();
    void formatNumberIsBounded();
};

void TestNumericText::parseNumber_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("text");
    // False means that ParseNumber must return no value; the number in the last column is then
    // only a filler.
    QTest::addColumn<bool>("readable");
    QTest::addColumn<double>("value");

    const QLocale c = QLocale::c();
    const QLocale german(QLocale::German, QLocale::Germany);
    QTest::newRow("zero") << c << "0" << true << 0.0;
    QTest::newRow("hundred") << c << "100" << true << 100.0;
    QTest::newRow("negative") << c << "-2" << true << -2.0;
    QTest::newRow("fraction") << c << "2.5" << true << 2.5;
    QTest::newRow("blanks around") << c << "  42 " << true << 42.0;
    QTest::newRow("grouping") << c << "1,000,000" << true << 1e6;
    QTest::newRow("german fraction") << german << "2,5" << true << 2.5;
    QTest::newRow("german grouping") << german << "1.000.000" << true << 1e6;
    QTest::newRow("empty") << c << "" << false << 0.0;
    QTest::newRow("blanks only") << c << "   " << false << 0.0;
    QTest::newRow("letters") << c << "abc" << false << 0.0;
    QTest::newRow("trailing text") << c << "12x" << false << 0.0;
    // QLocale itself can read inf and nan as numbers, so ParseNumber has to turn away what is not
    // finite. 1e999 below is past the largest double, about 1.8e308, and must not come back as
    // infinity either.
    QTest::newRow("infinity") << c << "inf" << false << 0.0;
    QTest::newRow("not a number") << c << "nan" << false << 0.0;
    QTest::newRow("overflow") << c << "1e999" << false << 0.0;

    // Locales whose minus sign is more than one character, as QLocale writes them.
    const QLocale arabic(QLocale::Arabic, QLocale::Egypt);
    const QLocale persian(QLocale::Persian, QLocale::Iran);
    const QLocale hebrew(QLocale::Hebrew, QLocale::Israel);
    // U+061C is an invisible direction mark that belongs to the Arabic minus sign, and U+0665 is
    // the digit five. Persian below has U+200E in front of U+2212.
    QTest::newRow("Arabic minus") << arabic << u"\u061c-\u0665"_s << true << -5.0;
    QTest::newRow("Arabic written") << arabic << arabic.toString(-5.5) << true << -5.5;
    QTest::newRow("Arabic plain") << arabic << u"\u0665"_s << true << 5.0;
    QTest::newRow("Persian minus") << persian << u"\u200e\u2212\u06f5"_s << true << -5.0;
    QTest::newRow("Persian written") << persian << persian.toString(-12.25) << true << -12.25;
    QTest::newRow("Hebrew written") << hebrew << hebrew.toString(-7.0) << true << -7.0;
    QTest::newRow("two signs") << arabic << u"\u061c-\u061c-\u0665"_s << false << 0.0;
    QTest::newRow("sign alone") << persian << u"\u200e\u2212"_s << false << 0.0;
}

void TestNumericText::parseNumber()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, text);
    QFETCH(bool, readable);
    QFETCH(double, value);

    const std::optional<double> parsed = ParseNumber(text, locale);
    QCOMPARE(parsed.has_value(), readable);
    // The comparison above leaves the function when it fails, so parsed holds a value here.
    // QCOMPARE on doubles tolerates a tiny relative difference.
    if (readable)
        QCOMPARE(*parsed, value);
}

void TestNumericText::parseDigitCount_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count"); // -1: unreadable

    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("three") << "3" << 3;
    QTest::newRow("twelve") << "12" << 12;
    QTest::newRow("largest") << "255" << 255;
    QTest::newRow("blanks around") << " 7 " << 7;
    // One past the largest count is refused, not wrapped round to 0. The next text does not even
    // fit 64 bits, and must fail the same way.
    QTest::newRow("too large") << "256" << -1;
    QTest::newRow("far too large") << "99999999999999999999" << -1;
    QTest::newRow("negative") << "-1" << -1;
    QTest::newRow("fraction") << "2.5" << -1;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("letters") << "x" << -1;
}

void TestNumericText::parseDigitCount()
{
    QFETCH(QString, text);
    QFETCH(int, count);

    const std::optional<DigitCount> parsed = ParseDigitCount(text);
    QCOMPARE(parsed.has_value(), count >= 0);
    if (parsed)
        QCOMPARE(int(*parsed), count);
}

void TestNumericText::zeroPattern_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("pattern");

    QTest::newRow("none") << 0 << "";
    QTest::newRow("three") << 3 << "000";
    QTest::newRow("twelve") << 12 << "000000000000";
    QTest::newRow("largest") << 255 << QString(255, u'0');
}

void TestNumericText::zeroPattern()
{
    QFETCH(int, count);
    QFETCH(QString, pattern);

    QCOMPARE(ZeroPattern(DigitCount(count)), pattern);
}

void TestNumericText::formatNumber_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");

    // The worked examples of the number patterns, every one of them.
    // clang-format off
    QTest::newRow("0 empty") << 0.0 << "" << "0";
    QTest::newRow("42 empty") << 42.0 << "" << "42";
    QTest::newRow("-2 empty") << -2.0 << "" << "-2";
    QTest::newRow("0.5 empty") << 0.5 << "" << "0.5";
    QTest::newRow("15 nines empty") << 999999999999999.0 << "" << "999999999999999";
    // Whole numbers up to 2^53 are written in full under the empty pattern; 1.5E+16 below lies
    // above that and gets an exponent.
    QTest::newRow("1E+15 empty") << 1e15 << "" << "1000000000000000";
    QTest::newRow("1.2E+15 empty") << 1.2e15 << "" << "1200000000000000";
    QTest::newRow("2^53 - 3 empty") << 9007199254740989.0 << "" << "9007199254740989";
    QTest::newRow("2^53 - 3 0") << 9007199254740989.0 << "0" << "9007199254740989";
    QTest::newRow("1.5E+16 empty") << 1.5e16 << "" << "1.5E+16";
    // Not a whole number, so it is held to 15 significant digits: the half is lost and 1E+15 is
    // left.
    QTest::newRow("1E+15 and a half empty") << 1000000000000000.5 << "" << "1E+15";
    // Needs 15 decimals and is written out; the next value would need 16 and takes the exponent
    // form.
    QTest::newRow("5.6789E-11 empty") << 5.6789e-11 << "" << "0.000000000056789";
    QTest::newRow("5.6789E-12 empty") << 5.6789e-12 << "" << "5.6789E-12";
    QTest::newRow("pi empty") << 3.14159265358979 << "" << "3.14159265358979";
    QTest::newRow("7 000") << 7.0 << "000" << "007";
    QTest::newRow("0 00") << 0.0 << "00" << "00";
    QTest::newRow("123 00") << 123.0 << "00" << "123";
    QTest::newRow("-2 00") << -2.0 << "00" << "-02";
    QTest::newRow("9 0") << 9.0 << "0" << "9";
    QTest::newRow("100 0") << 100.0 << "0" << "100";
    QTest::newRow("7 img000") << 7.0 << "img000" << "img007";
    // A hash to the right of a 0 pads like a 0, which makes this six digits.
    QTest::newRow("1 000###") << 1.0 << "000###" << "000001";
    QTest::newRow("0 #") << 0.0 << "#" << "";
    QTest::newRow("5459.4 ##,##0.00") << 5459.4 << "##,##0.00" << "5,459.40";
    QTest::newRow("334.9 ###0.00") << 334.9 << "###0.00" << "334.90";
    QTest::newRow("100000 #,###,###,###") << 100000.0 << "#,###,###,###" << "100,000";
    QTest::newRow("1 0,000,000,000") << 1.0 << "0,000,000,000" << "0,000,000,001";
    QTest::newRow("0.17 #.00") << 0.17 << "#.00" << ".17";
    QTest::newRow("9.9999999 #0.000000") << 9.9999999 << "#0.000000" << "10.000000";
    // Rounds to 0.00; the hashes write none of those zeros, yet the decimal point stays.
    QTest::newRow("0.0049 #.##") << 0.0049 << "#.##" << ".";
    QTest::newRow("8.0995 #.##") << 8.0995 << "#.##" << "8.1";
    QTest::newRow("13 #.0#") << 13.0 << "#.0#" << "13.0";
    QTest::newRow("2.145 #.00") << 2.145 << "#.00" << "2.15";
    QTest::newRow("16000 #,") << 16000.0 << "#," << "16";
    // Each comma at the end of the integer part divides by 1000: 1900000 becomes 1.9 and rounds to
    // 2, or stays 1.9 with the decimal of the next row.
    QTest::newRow("1900000 0,,") << 1900000.0 << "0,," << "2";
    QTest::newRow("1900000 0,,.0") << 1900000.0 << "0,,.0" << "1.9";
    QTest::newRow("5 0.00%") << 5.0 << "0.00%" << "500.00%";
    QTest::newRow("0.5 0%") << 0.5 << "0%" << "50%";
    QTest::newRow("0.5 0.00E+00") << 0.5 << "0.00E+00" << "5.00E-01";
    QTest::newRow("0.001 0.00E+00") << 0.001 << "0.00E+00" << "1.00E-03";
    QTest::newRow("1.73245 0.0000E+000") << 1.73245 << "0.0000E+000" << "1.7325E+000";
    // E- writes a sign only for a negative exponent, where E+ also writes a plus.
    QTest::newRow("1.7 0.0000E-000") << 1.7 << "0.0000E-000" << "1.7000E000";
    QTest::newRow("47.11 .0000E+0") << 47.11 << ".0000E+0" << ".4711E+2";
    QTest::newRow("19 escaped hashes") << 19.0 << "\\####\\#" << "#19#";
    QTest::newRow("1 escaped copy") << 1.0 << "00\\c\\o\\p\\y" << "01copy";
    // The negative section gets the magnitude and brings its own marking. With one section, as in
    // the next row, a minus goes in front of the whole text, ahead of the $.
    QTest::newRow("-5 two sections") << -5.0 << "$#,##0;($#,##0)" << "($5)";
    QTest::newRow("-5 $0") << -5.0 << "$0" << "-$5";
    QTest::newRow("0 zero section") << 0.0 << "$#,##0;;\\Z\\e\\r\\o" << "Zero";
    QTest::newRow("-1 quoted sections") << -1.0 << "\"pos\";\"neg\";\"zero\"" << "neg";
    QTest::newRow("0 two quoted sections") << 0.0 << "\"pos\";\"neg\"" << "pos";
    // The sign depends on the rounded value: -0.01 becomes 0.0 and must not show as -0.0.
    QTest::newRow("-0.01 0.0") << -0.01 << "0.0" << "0.0";
    QTest::newRow("5 trailing backslash") << 5.0 << "0\\" << "5";
    QTest::newRow("5 unclosed quote") << 5.0 << "\"abc" << "abc";

    // Further choices the program makes.
    QTest::newRow("-2.5 rounds away from zero") << -2.5 << "0" << "-3";
    // 9.999 rounds to 10.00, which has two integer digits, so the mantissa becomes 1.00 and the
    // exponent goes from 0 to 1.
    QTest::newRow("carry raises the exponent") << 9.999 << "0.00E+00" << "1.00E+01";
    QTest::newRow("0 scientific") << 0.0 << "0.00E+00" << "0.00E+00";
    QTest::newRow("empty negative section uses the first") << -5.0 << "0;;\"z\"" << "-5";
    QTest::newRow("empty first section") << 5.0 << ";(0)" << "5";
    QTest::newRow("digits without integer placeholder") << 5.25 << ".00" << "5.25";
    QTest::newRow("literal pattern") << 5.0 << "abc" << "abc";
    QTest::newRow("interleaved literal") << 123456789.0 << "000-00-0000" << "123-45-6789";
    // The first dot is the decimal point; the second is copied between the two decimals, 5 and 0.
    QTest::newRow("later dots are text") << 1.5 << "0.0.0" << "1.5.0";
    QTest::newRow("fourth section ignored") << 0.0 << "a;b;c;d" << "c";
    QTest::newRow("negative zero is zero") << -0.0 << "0;(0);z" << "z";
    QTest::newRow("16 digits under a zero run") << 1234567890123456.0 << "0" << "1234567890123456";
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "0" << "NaN";
    QTest::newRow("infinity") << -std::numeric_limits<double>::infinity() << "" << "-Infinity";
    // 15 significant digits, then zeros: 15 + 98 * 3 makes the 309 digits of the largest double.
    QTest::newRow("grouped largest double") << std::numeric_limits<double>::max() << "#,##0" << "179,769,313,486,232," + QStringList(98, "000").join(u',');
    QTest::newRow("2^53 - 1 0") << 9007199254740991.0 << "0" << "9007199254740991";
    QTest::newRow("2^53 - 2 scaled by a comma") << 9007199254740990.0 << "0," << "9007199254741";
    // clang-format on
}

void TestNumericText::formatNumber()
{
    QFETCH(double, value);
    QFETCH(QString, pattern);
    QFETCH(QString, text);

    QCOMPARE(FormatNumber(value, pattern), text);
}

void TestNumericText::formatNumberIsBounded_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("pattern");

    const double largest = std::numeric_limits<double>::max();
    const double smallest = std::numeric_limits<double>::denorm_min();
    // Each percent sign multiplies by 100, so three would push the largest double past its range
    // if the scaling were done in floating point.
    QTest::newRow("largest percent grouped") << largest << "#,##0%%%";
    QTest::newRow("largest scaled up") << largest << "0%.%";
    QTest::newRow("smallest many fractions") << smallest << "0." + QString(300, u'0');
    QTest::newRow("many commas") << largest << "0" + QString(5000, u',');
    QTest::newRow("many exponent digits") << smallest << "0E-" + QString(500, u'#');
    QTest::newRow("semicolons only") << -1.0 << ";;;;";
    QTest::newRow("only an exponent") << 0.7 << "E+0";
    QTest::newRow("dangling exponent") << 5.0 << "0E+";
}

void TestNumericText::formatNumberIsBounded()
{
    QFETCH(double, value);
    QFETCH(QString, pattern);

    // Never more than a few characters per pattern character plus the digits of a double.
    const QString text = FormatNumber(value, pattern);
    // For the first row the bound is 3 * 8 + 450 = 474: 315 digits, 104 commas and 3 percent signs
    // make 422. Only the length is printed on failure.
    QVERIFY2(text.size() <= 3 * pattern.size() + 450, qPrintable(QString::number(text.size())));
}

QTEST_APPLESS_MAIN(TestNumericText)
#include "tst_numeric_text.moc"
