#pragma once

#include "number_pattern.h"
#include "numeric_text.h"

#include <QByteArray>
#include <QLatin1StringView>
#include <QStringView>

#include <bit>
#include <cstring>
#include <vector>

// The value a run of numbers reaches after so many steps of other than 1 from from: from plus
// additions times step, as doubles compute it, so that fractions do not drift as repeated sums
// would. (Steps of 1 add 1.0 to the value before, each sum rounded: RuleLevel::valueAfter.)
inline double steppedValue(double from, double step, qint64 additions)
{
    return from + double(additions) * step;
}

// Where a run of numbers starts: at first, the value after index steps from from. Each value
// after it is 1.0 more than the one before where step is 1, else steppedValue() of the next
// index.
struct RunStart
{
    double first = 0;
    double from = 0;
    double step = 1;
    qint64 index = 0;

    // A run in steps of 1 from first.
    static RunStart byOnes(double first) { return {.first = first, .from = first}; }
    // The value so many steps after first.
    double valueAt(qint64 offset) const
    {
        return step == 1 ? first + double(offset) : steppedValue(from, step, index + offset);
    }
};

// The texts of the values of a run (first, first + 1, first + 2, ... in steps of 1, or those of
// another step) written through one pattern. Whole values from 0 below 2^53 under the empty
// pattern or a run of "0"s are counted in place, digit by digit, instead of being formatted
// afresh, also in whole steps of other sizes; in steps of 1 so are whole values from 1 on under
// other patterns that write all their digits (grouping, decimals, literals and sections change
// only where the count of digits does). The text is the same either way.
class NumberRun
{
public:
    NumberRun(const NumberPattern &pattern, const RunStart &start);

    double value() const { return m_value; }
    QStringView text() const
    {
        if (m_counting)
            return {m_digits.data() + m_begin, qsizetype(m_digits.size()) - m_begin};
        return m_formatted;
    }
    // The same text as Latin-1 bytes, for writers of bytes; right only where every character
    // of text() fits Latin-1.
    // Whether the text is digits alone, counted in steps of 1: then value() is whole, and the
    // text of value() + n differs from it only in the digits that adding n changes.
    bool countsDigitsByOne() const { return m_countingByOne; }
    // Moves such a run on by 10^lowDigits at once, from a value whose low digits are zeros, to
    // one below 2^53.
    void skipLowDigits(qsizetype lowDigits);
    QLatin1StringView latin1Text() const
    {
        if (m_counting)
            return {m_latin1Digits.data() + m_begin, qsizetype(m_latin1Digits.size()) - m_begin};
        return QLatin1StringView(m_formattedLatin1);
    }
    void advance()
    {
        // Most steps of a counted run change its last digit alone.
        m_value += 1.0;
        if (m_countingByOne && m_value < CountingLimit && m_latin1Digits.back() != '9') {
            ++m_digits.back();
            raiseLastLatin1Digit();
            return;
        }
        advanceFurther();
    }

    // The characters that count values from start on take in all, never more than the truth:
    // exact for short runs, and wherever the length of each text follows from its sign and its
    // count of digits (whole values and fractions of few decimals, each written with all its
    // digits); summed by sign and count of digits without making the texts. For other runs
    // (exponents, scaling, rounding) the fewest characters the pattern writes for each value.
    static qint64 totalLength(const NumberPattern &pattern, const RunStart &start, qint64 count)
    {
        return measure(pattern, start, count).characters;
    }
    // The same, and whether it is exact.
    struct Length
    {
        qint64 characters = 0;
        bool exact = true;
    };
    static Length measure(const NumberPattern &pattern, const RunStart &start, qint64 count);
    // How many of the values from start on, up to most, are counted in place without a text
    // laid out afresh: their texts then need no memory, and totalLength() is exact. Under a
    // run of zeros that is every whole value from 0 below 2^53 (in whole steps); under other
    // patterns that count in place, in steps of 1, the values of first's sign and count of
    // digits.
    static qint64 inPlaceStretch(const NumberPattern &pattern, const RunStart &start, qint64 most);

private:
    // Below this bound every whole value is a double and is written with all its digits.
    static constexpr double CountingLimit = ExactWholeLimit;

    static bool isCounted(double value, const NumberPattern &pattern);
    // Adds 1 (or by, a change that keeps the last Latin-1 digit a digit; below zero as its
    // complement, which the word's wrap takes off that digit alone) through a store of the last
    // word: writers read the digits in words right after, which the processor then takes from
    // that store, where after a store of one byte it would wait for the memory.
    void raiseLastLatin1Digit(quint64 by = 1)
    {
        char *lastWord = m_latin1Digits.data() + m_latin1Digits.size() - sizeof(quint64);
        quint64 word = 0;
        std::memcpy(&word, lastWord, sizeof word);
        if constexpr (std::endian::native == std::endian::little)
            word += by << 56;
        else
            word += by;
        std::memcpy(lastWord, &word, sizeof word);
    }
    void startCounting();
    void formatValue();
    // The step from value() - 1 to value() where it is more than one digit rising.
    void advanceFurther();
    // Adds one to the counted digit at index, carrying into those before it.
    void addOneAt(qsizetype index);
    // Adds 1 to the digits of a pattern's text; false where their count changes.
    bool countInPlace();
    // The step to the next value in steps of other than 1.
    void advanceByStep();
    // Adds the whole step to the counted digits, or takes its size from them, for the value
    // after them, counted too.
    void stepDigits();
    static Length measureStepped(const NumberPattern &pattern, const RunStart &start, qint64 count);

    const NumberPattern *m_pattern;
    double m_value;
    bool m_counting = false;
    bool m_countingByOne = false; // counting, in steps of 1
    QString m_formatted;
    QByteArray m_formattedLatin1; // the same as Latin-1
    // Right-aligned, the same digits in both; the text starts at m_begin.
    std::vector<char16_t> m_digits;
    std::vector<char> m_latin1Digits;
    qsizetype m_begin = 0;
    // Counting within a pattern's text: where its integer digits are in m_formatted, and which
    // of them is the units digit.
    bool m_placed = false;
    std::vector<qsizetype> m_places;
    qsizetype m_units = 0;
    // Of a run in steps of other than 1: its values are steppedValue(m_from, m_step, m_index).
    double m_from;
    double m_step;
    qint64 m_index;
    bool m_byOne; // steps of 1
    // The size of a whole step, its least digit last; empty for others.
    std::vector<quint8> m_stepDigits;
};
