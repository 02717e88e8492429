#include "number_run.h"

#include "numeric_text.h"
#include "text_view.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

namespace {

// Whole values below the counting limit have at most so many digits.
constexpr int CountingDigits = 16;
// Texts that are not whole numbers carry at most so many significant digits.
constexpr int SignificantDigits = 15;

int digitCount(qint64 value)
{
    int digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

// The least power of ten above a value that is not negative: where its count of digits ends. A
// whole part of 0 is a class of its own, as a pattern may write no digit for it.
qint64 powerOfTenAbove(qint64 value)
{
    qint64 power = 1;
    while (power <= value)
        power *= 10;
    return power;
}

// The decimals of the fractional part of value, where it has at most 15: those that are a sum
// of few halvings (0.5, 0.25, 0.375, ...), whose decimals are as many as their halvings.
std::optional<int> fractionDecimals(double value)
{
    const double fraction = value - std::floor(value);
    for (int decimals = 0; decimals <= SignificantDigits; ++decimals) {
        const double scaled = std::ldexp(fraction, decimals);
        if (scaled == std::floor(scaled))
            return decimals;
    }
    return std::nullopt;
}

} // namespace

NumberRun::NumberRun(const NumberPattern &pattern, const RunStart &start)
    : m_pattern(&pattern),
      m_value(start.first),
      m_from(start.from),
      m_step(start.step),
      m_index(start.index),
      m_byOne(start.step == 1)
{
    // From a whole From in whole steps every value is exact (the rule keeps its multiples of the
    // step within 2^53), so that the digits can count it; from a fractional one the values may
    // round onto whole numbers that the step does not reach.
    if (!m_byOne && m_step == std::floor(m_step) && std::fabs(m_step) < CountingLimit
        && m_from == std::floor(m_from)) {
        for (auto size = qint64(std::fabs(m_step)); size > 0; size /= 10)
            m_stepDigits.push_back(quint8(size % 10));
    }
    if (isCounted(m_value, pattern))
        startCounting();
    else
        formatValue();
}

bool NumberRun::isCounted(double value, const NumberPattern &pattern)
{
    return pattern.zeroRunWidth() && value >= 0 && value < CountingLimit
           && value == std::floor(value);
}

void NumberRun::startCounting()
{
    const qsizetype width = *m_pattern->zeroRunWidth();
    const auto whole = qint64(m_value);
    const qsizetype length = std::max<qsizetype>(width, digitCount(whole));
    // The last word of the Latin-1 digits, raised in place and read right after, ends on a
    // multiple of its size: a word that straddles two cache lines is stored and read again
    // at several times the cost (a whole run of counting twice as slow, as the heap laid the
    // digits out).
    const std::size_t needed = std::size_t(std::max<qsizetype>(width, CountingDigits)) + 1;
    m_latin1Digits.reserve(needed + sizeof(quint64) - 1); // from here on, its memory stays put
    const auto end = reinterpret_cast<std::uintptr_t>(m_latin1Digits.data()) + needed;
    const std::size_t size = needed + (sizeof(quint64) - end % sizeof(quint64)) % sizeof(quint64);
    m_digits.assign(size, u'0');
    m_begin = qsizetype(m_digits.size()) - length;
    qint64 rest = whole;
    for (auto i = qsizetype(m_digits.size()) - 1; rest > 0; --i) {
        m_digits[std::size_t(i)] = char16_t(u'0' + rest % 10);
        rest /= 10;
    }
    m_latin1Digits.assign(m_digits.begin(), m_digits.end());
    m_counting = true;
    m_countingByOne = m_byOne;
}

void NumberRun::formatValue()
{
    m_formatted.resize(0); // keeps its room for the next value
    m_placed = m_pattern->appendCountable(m_value, m_formatted, m_places, m_units);
    if (!m_placed)
        m_pattern->appendTo(m_value, m_formatted);
    m_formattedLatin1.resize(m_formatted.size());
    narrowToLatin1(m_formattedLatin1.data(), m_formatted);
}

bool NumberRun::countInPlace()
{
    if (m_value >= CountingLimit || m_value == 0)
        return false;
    if (m_value > 0) {
        for (qsizetype i = m_units; i >= 0; --i) {
            const qsizetype place = m_places[std::size_t(i)];
            QChar &digit = m_formatted[place];
            if (digit != u'9') {
                digit = QChar(digit.unicode() + 1);
                ++m_formattedLatin1[place];
                return true;
            }
            digit = u'0';
            m_formattedLatin1[place] = '0';
        }
        return false; // one digit more: the text is laid out afresh
    }
    // Below zero the magnitude falls by one.
    for (qsizetype i = m_units; i >= 0; --i) {
        const qsizetype place = m_places[std::size_t(i)];
        QChar &digit = m_formatted[place];
        if (digit != u'0') {
            digit = QChar(digit.unicode() - 1);
            --m_formattedLatin1[place];
            // Where the first digit is a zero now the magnitude may have lost one: laid out
            // afresh.
            return m_formatted[m_places.front()] != u'0';
        }
        digit = u'9';
        m_formattedLatin1[place] = '9';
    }
    return false;
}

inline void NumberRun::addOneAt(qsizetype index)
{
    while (m_latin1Digits[std::size_t(index)] == '9') {
        m_digits[std::size_t(index)] = u'0';
        m_latin1Digits[std::size_t(index)] = '0';
        --index;
    }
    ++m_digits[std::size_t(index)];
    ++m_latin1Digits[std::size_t(index)];
    m_begin = std::min(m_begin, index);
}

void NumberRun::skipLowDigits(qsizetype lowDigits)
{
    qint64 count = 1;
    for (qsizetype digit = 0; digit < lowDigits; ++digit)
        count *= 10;
    Q_ASSERT(m_countingByOne && m_value + double(count) < CountingLimit);
    m_value += double(count);
    addOneAt(qsizetype(m_digits.size()) - 1 - lowDigits);
}

void NumberRun::advanceFurther()
{
    if (!m_byOne) {
        advanceByStep();
        return;
    }
    if (!m_counting) {
        if (m_placed && countInPlace())
            return;
        if (isCounted(m_value, *m_pattern))
            startCounting();
        else
            formatValue();
        return;
    }
    if (m_value >= CountingLimit) {
        m_counting = false;
        m_countingByOne = false;
        formatValue();
        return;
    }
    addOneAt(qsizetype(m_digits.size()) - 1);
}

void NumberRun::advanceByStep()
{
    m_value = steppedValue(m_from, m_step, ++m_index);
    // Counting goes on in whole steps while the values stay from 0 below 2^53.
    if (m_counting && !m_stepDigits.empty() && m_value >= 0 && m_value < CountingLimit) {
        stepDigits();
    } else if (isCounted(m_value, *m_pattern)) {
        startCounting();
    } else {
        m_counting = false;
        formatValue();
    }
}

void NumberRun::stepDigits()
{
    // Most steps of less than 10 change the last digit alone.
    if (m_stepDigits.size() == 1) {
        const int size = m_stepDigits.front();
        const int change = m_step > 0 ? size : -size;
        const int last = m_latin1Digits.back() - '0' + change;
        if (last >= 0 && last <= 9) {
            m_digits.back() = char16_t(m_digits.back() + change);
            raiseLastLatin1Digit(quint64(qint64(change)));
            return;
        }
    }
    const auto setDigit = [this](std::size_t at, int digit) {
        m_digits[at] = char16_t(u'0' + digit);
        m_latin1Digits[at] = char('0' + digit);
    };
    const auto digitAt = [this](std::size_t at) { return int(m_latin1Digits[at] - '0'); };
    const std::size_t size = m_digits.size();
    int carry = 0;
    std::size_t place = 0; // counted from the last digit
    if (m_step > 0) {
        for (; place < m_stepDigits.size() || carry > 0; ++place) {
            const std::size_t at = size - 1 - place;
            int digit =
                digitAt(at) + carry + (place < m_stepDigits.size() ? m_stepDigits[place] : 0);
            carry = digit >= 10 ? 1 : 0;
            setDigit(at, digit - 10 * carry);
        }
        // The digits left of the text are zeros: the text starts at the highest one changed
        // where that is not one.
        const auto highest = qsizetype(size - place);
        if (highest < m_begin && m_latin1Digits[std::size_t(highest)] != '0')
            m_begin = highest;
        return;
    }
    for (; place < m_stepDigits.size() || carry > 0; ++place) {
        const std::size_t at = size - 1 - place;
        int digit = digitAt(at) - carry - (place < m_stepDigits.size() ? m_stepDigits[place] : 0);
        carry = digit < 0 ? 1 : 0;
        setDigit(at, digit + 10 * carry);
    }
    // Leading zeros the pattern does not ask for leave the text.
    const qsizetype width = std::max<qsizetype>(*m_pattern->zeroRunWidth(), 1);
    while (m_begin < qsizetype(size) - width && m_latin1Digits[std::size_t(m_begin)] == '0')
        ++m_begin;
}

qint64 NumberRun::inPlaceStretch(const NumberPattern &pattern, const RunStart &start, qint64 most)
{
    if (most <= 0)
        return 0;
    const double first = start.first;
    if (start.step != 1) {
        // Whole steps count in place while the values are whole from 0 below 2^53.
        const double step = start.step;
        if (!isCounted(first, pattern) || step != std::floor(step)
            || std::fabs(step) >= CountingLimit || start.from != std::floor(start.from))
            return 0;
        const auto whole = qint64(first);
        const auto size = qint64(std::fabs(step));
        const qint64 values =
            step > 0 ? (qint64(CountingLimit) - whole + size - 1) / size : whole / size + 1;
        return std::min(most, values);
    }
    if (isCounted(first, pattern))
        return std::min(most, qint64(CountingLimit - first));
    if (!pattern.isCountable(first))
        return 0;
    const auto whole = qint64(std::fabs(first));
    // Up to the next count of digits, or below zero down to the last of this one.
    const qint64 values =
        first > 0 ? powerOfTenAbove(whole) - whole : whole - powerOfTenAbove(whole) / 10 + 1;
    return std::min({most, values, qint64(CountingLimit - first)});
}

NumberRun::Length NumberRun::measure(const NumberPattern &pattern, const RunStart &start,
                                     qint64 count)
{
    if (count <= 0)
        return {};
    if (start.step != 1)
        return measureStepped(pattern, start, count);
    const double first = start.first;
    const double last = first + double(count - 1);
    if (isCounted(first, pattern) && isCounted(last, pattern)) {
        // Values of d digits take max(width, d) characters each.
        const qint64 width = *pattern.zeroRunWidth();
        const auto from = qint64(first);
        const qint64 to = from + count; // exclusive
        qint64 characters = 0;
        qint64 low = 0;
        qint64 high = 10;
        for (int digits = 1; low < to; ++digits, low = high, high *= 10) {
            const qint64 values = std::min(to, high) - std::max(from, low);
            if (values > 0)
                characters += values * std::max<qint64>(width, digits);
        }
        return {characters};
    }
    constexpr qint64 ShortRun = 64;
    if (count <= ShortRun) {
        // Walked as the run walks, each addition rounded.
        qint64 characters = 0;
        double value = first;
        for (qint64 i = 0; i < count; ++i, value += 1.0)
            characters += pattern.format(value).size();
        return {characters};
    }
    const std::optional<int> decimals = fractionDecimals(first);
    const double largest = std::max(std::fabs(first), std::fabs(last));
    const bool exact =
        decimals
        && (*decimals == 0 ? largest < ExactWholeLimit
                           : largest < std::pow(10.0, SignificantDigits - *decimals));
    if (!exact) {
        // The values may round as they count: only what every value writes is certain.
        using enum NumberPattern::Sign;
        const qsizetype shortest =
            std::min({pattern.shortestLength(Negative), pattern.shortestLength(Zero),
                      pattern.shortestLength(Positive)});
        return {count * shortest, false};
    }
    // Every value first + i is exact and has the fractional part of first (of -first below
    // zero), so within one sign and one count of integer digits the texts are alike in length
    // wherever the pattern lets them be; one of them stands for all.
    Length length;
    const auto addValues = [&](qint64 index, qint64 values, NumberPattern::Sign sign) {
        if (pattern.lengthFollowsDigitCount(sign, *decimals)) {
            length.characters += values * pattern.format(first + double(index)).size();
        } else {
            length.characters += values * pattern.shortestLength(sign);
            length.exact = false;
        }
    };
    const qint64 negative = first < 0 ? std::min(count, qint64(std::ceil(-first))) : 0;
    for (qint64 index = 0; index < negative;) {
        // The whole part of the magnitude falls by one with each value, down to 10^(d-1).
        const auto whole = qint64(std::floor(-(first + double(index))));
        const qint64 lowest = whole == 0 ? 0 : powerOfTenAbove(whole) / 10;
        const qint64 end = std::min(negative, index + whole - lowest + 1);
        addValues(index, end - index, NumberPattern::Sign::Negative);
        index = end;
    }
    qint64 index = negative;
    if (index < count && first + double(index) == 0) {
        addValues(index, 1, NumberPattern::Sign::Zero);
        ++index;
    }
    while (index < count) {
        // The whole part rises by one with each value, up to 10^d.
        const auto whole = qint64(std::floor(first + double(index)));
        const qint64 end = std::min(count, index + powerOfTenAbove(whole) - whole);
        addValues(index, end - index, NumberPattern::Sign::Positive);
        index = end;
    }
    return length;
}

NumberRun::Length NumberRun::measureStepped(const NumberPattern &pattern, const RunStart &start,
                                            qint64 count)
{
    constexpr qint64 ShortRun = 64;
    if (count <= ShortRun) {
        qint64 characters = 0;
        for (qint64 i = 0; i < count; ++i)
            characters += pattern.format(start.valueAt(i)).size();
        return {characters};
    }
    const double first = start.first;
    const double largest = std::max(std::fabs(first), std::fabs(start.valueAt(count - 1)));
    // In whole steps every value has the fractional part of first (of -first below zero).
    const std::optional<int> decimals = fractionDecimals(first);
    const bool exact =
        start.step == std::floor(start.step) && decimals
        && (*decimals == 0 ? largest < ExactWholeLimit
                           : largest < std::pow(10.0, SignificantDigits - *decimals));
    if (!exact) {
        using enum NumberPattern::Sign;
        const qsizetype shortest =
            std::min({pattern.shortestLength(Negative), pattern.shortestLength(Zero),
                      pattern.shortestLength(Positive)});
        return {count * shortest, false};
    }
    // The values of one sign and one count of integer digits lie on one stretch of the number
    // line, which the run, going one way, crosses in one stretch of its own: found by halving.
    struct Class
    {
        NumberPattern::Sign sign;
        qint64 digitsEnd; // the power of ten that the whole part of the magnitude stays below
        bool operator==(const Class &) const = default;
    };
    const auto classOf = [](double value) {
        return Class{NumberPattern::signOf(value),
                     powerOfTenAbove(qint64(std::floor(std::fabs(value))))};
    };
    Length length;
    for (qint64 index = 0; index < count;) {
        const double value = start.valueAt(index);
        const Class own = classOf(value);
        qint64 low = index + 1; // the end is at least here
        qint64 high = count;
        while (low < high) {
            const qint64 middle = low + (high - low) / 2;
            if (classOf(start.valueAt(middle)) == own)
                low = middle + 1;
            else
                high = middle;
        }
        const qint64 values = low - index;
        if (pattern.lengthFollowsDigitCount(own.sign, *decimals)) {
            length.characters += values * pattern.format(value).size();
        } else {
            length.characters += values * pattern.shortestLength(own.sign);
            length.exact = false;
        }
        index = low;
    }
    return length;
}
