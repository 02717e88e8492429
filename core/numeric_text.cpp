#include "numeric_text.h"

#include "number_pattern.h"

#include <cmath>

namespace {

// QLocale does not read the signs it writes itself where they are more than one character
// (U+061C U+002D in Arabic, U+200E U+2212 in Persian, U+200E U+002D in Hebrew): the sign is read
// here and the rest by QLocale.
std::optional<double> readWithLocaleSign(QStringView text, const QLocale &locale)
{
    for (const bool negative : {true, false}) {
        const QString sign = negative ? locale.negativeSign() : locale.positiveSign();
        if (sign.size() < 2 || !text.startsWith(sign))
            continue;
        const QStringView rest = text.sliced(sign.size());
        if (rest.startsWith(locale.negativeSign()) || rest.startsWith(locale.positiveSign())
            || rest.startsWith(u'-') || rest.startsWith(u'+'))
            return std::nullopt;
        bool ok = false;
        const double magnitude = locale.toDouble(rest, &ok);
        if (ok)
            return negative ? -magnitude : magnitude;
    }
    return std::nullopt;
}

} // namespace

std::optional<double> ParseNumber(QStringView text, const QLocale &locale)
{
    const QStringView trimmed = text.trimmed();
    bool ok = false;
    double value = locale.toDouble(trimmed, &ok);
    if (!ok) {
        const std::optional<double> signedValue = readWithLocaleSign(trimmed, locale);
        if (!signedValue)
            return std::nullopt;
        value = *signedValue;
    }
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<DigitCount> ParseDigitCount(QStringView text, const QLocale &locale)
{
    bool ok = false;
    const qulonglong value = locale.toULongLong(text.trimmed(), &ok);
    if (!ok || value > 255)
        return std::nullopt;
    return DigitCount(value);
}

QString ZeroPattern(DigitCount count)
{
    return QString(count, u'0');
}

QString FormatNumber(double value, QStringView pattern)
{
    return NumberPattern(pattern).format(value);
}
