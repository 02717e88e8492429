// ParseNumber and ParseDigitCount on any text under a few locales: never a crash, only finite
// numbers, and a digit count that reads as the same number.
#include "fuzz_input.h"

#include "core/numeric_text.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const QLocale locales[]{QLocale::c(), QLocale(QLocale::German, QLocale::Germany),
                                   QLocale(QLocale::French, QLocale::France),
                                   QLocale(QLocale::Arabic, QLocale::Egypt)};
    FuzzInput input(data, size);
    const QLocale &locale = locales[input.takeBelow(std::size(locales))];
    const QString text = input.restAsText();

    const std::optional<double> number = ParseNumber(text, locale);
    if (number && !std::isfinite(*number))
        std::abort();
    if (const std::optional<DigitCount> count = ParseDigitCount(text, locale)) {
        if (!number || *number != double(*count))
            std::abort();
    }
    return 0;
}
