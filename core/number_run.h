#pragma once

#include "number_pattern.h"
#include "numeric_text.h"

#include <QByteArray>
#include <QLatin1StringView>
#include <QStringView>

#include <bit>
#include <cstring>
#include <vector>

// The texts of the values first, first + 1, first + 2, ... written through one pattern.
// Whole values from 0 below 2^53 under the empty pattern or a run of "0"s are counted in place,
// digit by digit, instead of being formatted afresh; so are whole values from 1 on under other
// patterns that write all their digits (grouping, decimals, literals and sections change only
// where the count of digits does). The text is the same either way.
class NumberRun
{
public:
    NumberRun(const NumberPattern &pattern, double first);

    double value() const { return m_value; }
    QStringView text() const
    {
        if (m_counting)
            return {m_digits.data() + m_begin, qsizetype(m_digits.size()) - m_begin};
        return m_formatted;
    }
    // The same text as Latin-1 bytes, for writers of bytes; right only where every character
    // of text() fits Latin-1.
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
        if (m_counting && m_value < CountingLimit && m_latin1Digits.back() != '9') {
            ++m_digits.back();
            raiseLastLatin1Digit();
            return;
        }
        advanceFurther();
    }

    // The characters that count values from first on take in all, never more than the truth:
    // exact for short runs, and wherever the length of each text follows from its sign and its
    // count of digits (whole values and fractions of few decimals, each written with all its
    // digits); summed by sign and count of digits without making the texts. For other runs
    // (exponents, scaling, rounding) the fewest characters the pattern writes for each value.
    static qint64 totalLength(const NumberPattern &pattern, double first, qint64 count)
    {
        return measure(pattern, first, count).characters;
    }
    // The same, and whether it is exact.
    struct Length
    {
        qint64 characters = 0;
        bool exact = true;
    };
    static Length measure(const NumberPattern &pattern, double first, qint64 count);
    // How many of the values from first on, up to most, are counted in place without a text
    // laid out afresh: their texts then need no memory, and totalLength() is exact. Under a
    // run of zeros that is every whole value from 0 below 2^53; under other patterns that count
    // in place, the values of first's sign and count of digits.
    static qint64 inPlaceStretch(const NumberPattern &pattern, double first, qint64 most);

private:
    // Below this bound every whole value is a double and is written with all its digits.
    static constexpr double CountingLimit = ExactWholeLimit;

    static bool isCounted(double value, const NumberPattern &pattern);
    // Adds 1 to the last Latin-1 digit, which is not a 9, through a store of the last word:
    // writers read the digits in words right after, which the processor then takes from that
    // store, where after a store of one byte it would wait for the memory.
    void raiseLastLatin1Digit()
    {
        char *lastWord = m_latin1Digits.data() + m_latin1Digits.size() - sizeof(quint64);
        quint64 word = 0;
        std::memcpy(&word, lastWord, sizeof word);
        if constexpr (std::endian::native == std::endian::little)
            word += quint64(1) << 56;
        else
            ++word;
        std::memcpy(lastWord, &word, sizeof word);
    }
    void startCounting();
    void formatValue();
    // The step from value() - 1 to value() where it is more than one digit rising.
    void advanceFurther();
    // Adds 1 to the digits of a pattern's text; false where their count changes.
    bool countInPlace();

    const NumberPattern *m_pattern;
    double m_value;
    bool m_counting = false;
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
};
