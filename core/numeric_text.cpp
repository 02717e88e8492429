#include "numeric_text.h"

#include "number_picture.h"

#include <cmath>

std::optional<double> ParseNumber(QStringView text, const QLocale &locale)
{
    bool ok = false;
    const double value = locale.toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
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

QString FormatNumber(double value, QStringView picture)
{
    return NumberPicture(picture).format(value);
}
