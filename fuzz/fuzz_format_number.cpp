// FormatNumber on any value and any pattern: it never crashes or hangs, its output is at most
// 3 characters per pattern character and 450 more, and whole values under runs of "0" come out
// as the padded digits; the characters of a run of values, in steps of 1 and of others, are
// counted right.
#include "fuzz_input.h"

#include "core/number_run.h"
#include "core/numeric_text.h"
#include "core/text_view.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

QString paddedDigits(double value, qsizetype width)
{
    const std::string digits = std::to_string(static_cast<long long>(std::fabs(value)));
    QString text = QString::fromStdString(digits);
    if (text.size() < width)
        text.prepend(QString(width - text.size(), u'0'));
    return value < 0 ? u'-' + text : text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const auto value = input.take<double>();
    const QString pattern = input.restAsText();

    const QString text = FormatNumber(value, pattern);
    if (text.size() > 3 * pattern.size() + 450)
        std::abort();

    const bool zeroRun =
        std::all_of(pattern.begin(), pattern.end(), [](QChar c) { return c == u'0'; });
    const bool wholeValue =
        std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15;
    if (zeroRun && wholeValue && text != paddedDigits(value, pattern.size()))
        std::abort();

    // Along a run, the texts are the formatter's; its characters are exact where they say so,
    // else never more than the truth.
    if (std::isfinite(value) && std::fabs(value) < 1e17) {
        const NumberPattern compiled(pattern);
        constexpr int Count = 300;
        qint64 truth = 0;
        NumberRun run(compiled, RunStart::byOnes(value));
        for (int i = 0; i < Count; ++i, run.advance()) {
            // Counted in place or formatted afresh, each text is the formatter's.
            if (i % 7 == 0 && run.text() != FormatNumber(run.value(), pattern))
                std::abort();
            // Writers of bytes take the same text as Latin-1, wherever it fits.
            if (fitsLatin1(run.text()) && QString(run.latin1Text()) != run.text())
                std::abort();
            truth += run.text().size();
        }
        const NumberRun::Length length =
            NumberRun::measure(compiled, RunStart::byOnes(value), Count);
        if (length.exact ? length.characters != truth : length.characters > truth)
            std::abort();
    }

    // In steps of other sizes, whole (counted in place under runs of "0") and fractional, a run
    // started anywhere makes From plus each multiple of the step, as the formatter writes it.
    const int wholeStep = int(pattern.size() % 23) - 11;
    if (std::isfinite(value) && std::fabs(value) < 1e17 && wholeStep != 0 && wholeStep != 1) {
        const NumberPattern compiled(pattern);
        for (const double step : {double(wholeStep), wholeStep * 0.25}) {
            constexpr int Count = 200;
            const auto startAt = [&](qint64 index) {
                return RunStart{.first = steppedValue(value, step, index),
                                .from = value,
                                .step = step,
                                .index = index};
            };
            NumberRun run(compiled, startAt(0));
            NumberRun later(compiled, startAt(Count / 2));
            qint64 truth = 0;
            for (int i = 0; i < Count; ++i, run.advance()) {
                if (run.text() != FormatNumber(value + double(i) * step, pattern))
                    std::abort();
                if (fitsLatin1(run.text()) && QString(run.latin1Text()) != run.text())
                    std::abort();
                if (i >= Count / 2) {
                    if (later.text() != run.text())
                        std::abort();
                    later.advance();
                }
                truth += run.text().size();
            }
            const NumberRun::Length length = NumberRun::measure(compiled, startAt(0), Count);
            if (length.exact ? length.characters != truth : length.characters > truth)
                std::abort();
        }
    }

    // Counting digit by digit gives the formatter's text.
    if (zeroRun && wholeValue) {
        const NumberPattern compiled(pattern);
        NumberRun run(compiled, RunStart::byOnes(value));
        for (int i = 0; i < 3; ++i) {
            if (run.text() != FormatNumber(run.value(), pattern))
                std::abort();
            run.advance();
        }
    }
    return 0;
}
