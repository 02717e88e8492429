#include "number_run.h"

#include "numeric_text.h"

#include <algorithm>
#include <cmath>

namespace {

// Below this bound every whole value is a double and is written with all its digits (16 at most).
constexpr double CountingLimit = ExactWholeLimit;
constexpr int CountingDigits = 16;

int digitCount(qint64 value)
{
    int digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

} // namespace

NumberRun::NumberRun(const NumberPattern &pattern, double first)
    : m_pattern(&pattern), m_value(first)
{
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

QStringView NumberRun::text() const
{
    if (m_counting)
        return QStringView(m_digits.data() + m_begin, qsizetype(m_digits.size()) - m_begin);
    return m_formatted;
}

void NumberRun::startCounting()
{
    const qsizetype width = *m_pattern->zeroRunWidth();
    const auto whole = qint64(m_value);
    const qsizetype length = std::max<qsizetype>(width, digitCount(whole));
    m_digits.assign(std::size_t(std::max<qsizetype>(width, CountingDigits)) + 1, u'0');
    m_begin = qsizetype(m_digits.size()) - length;
    qint64 rest = whole;
    for (auto i = qsizetype(m_digits.size()) - 1; rest > 0; --i) {
        m_digits[std::size_t(i)] = char16_t(u'0' + rest % 10);
        rest /= 10;
    }
    m_counting = true;
}

void NumberRun::formatValue()
{
    m_formatted.clear();
    m_pattern->appendTo(m_value, m_formatted);
}

void NumberRun::advance()
{
    m_value += 1.0;
    if (!m_counting) {
        if (isCounted(m_value, *m_pattern))
            startCounting();
        else
            formatValue();
        return;
    }
    if (m_value >= CountingLimit) {
        m_counting = false;
        formatValue();
        return;
    }
    auto i = qsizetype(m_digits.size()) - 1;
    while (m_digits[std::size_t(i)] == u'9') {
        m_digits[std::size_t(i)] = u'0';
        --i;
    }
    ++m_digits[std::size_t(i)];
    m_begin = std::min(m_begin, i);
}

qint64 NumberRun::totalLength(const NumberPattern &pattern, double first, qint64 count)
{
    if (count <= 0)
        return 0;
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
        return characters;
    }
    constexpr qint64 Samples = 64;
    if (count <= Samples) {
        qint64 characters = 0;
        for (qint64 i = 0; i < count; ++i)
            characters += pattern.format(first + double(i)).size();
        return characters;
    }
    // A sample of the run: the longest text seen stands for every value.
    qsizetype longest = 0;
    const qint64 step = std::max<qint64>(1, count / Samples);
    for (qint64 i = 0; i < count; i += step)
        longest = std::max(longest, pattern.format(first + double(i)).size());
    longest = std::max(longest, pattern.format(last).size());
    return count * longest;
}
