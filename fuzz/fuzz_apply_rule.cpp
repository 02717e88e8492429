// ApplyRule on a small random model, checked against a plain reading of first-match expansion:
// every template's first "{*}" is replaced by prefix, number and suffix for From up to To - 1
// (or, with a step, for From plus each multiple of the step while before To in its direction),
// templates without it pass through, and a refused rule leaves the model as it was.
#include "fuzz_input.h"

#include "core/expansion_model.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char16_t *const Pieces[]{u"a",  u"b",  u"{*}",    u"{",      u"*", u"}",
                               u"{*", u"*}", u"\u00e9", u"\u20ac", u""};

QString randomText(FuzzInput &input, unsigned maximumPieces)
{
    return input.takePieces(Pieces, maximumPieces);
}

// The number as the empty pattern or a run of zeros writes it.
QString referenceNumber(long long value, int zeros)
{
    QString digits = QString::number(value < 0 ? -value : value);
    if (digits.size() < zeros)
        digits.prepend(QString(zeros - digits.size(), u'0'));
    return value < 0 ? u'-' + digits : digits;
}

QStringList texts(const PartList &list)
{
    QStringList all;
    for (qint64 i = 0; i < list.count(); ++i)
        all.append(list.text(i));
    return all;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const ExpansionLimits limits = ExpansionLimits::unchecked();
    ExpansionModel model;
    QStringList templates;
    const unsigned templateCount = input.takeBelow(5);
    for (unsigned i = 0; i < templateCount; ++i) {
        templates.append(randomText(input, 6));
        model.AddTemplate(templates.back(), limits);
    }
    const QString prefix = randomText(input, 2);
    const QString suffix = randomText(input, 2);
    const long long from = int(input.takeBelow(41)) - 20;
    const long long to = from + int(input.takeBelow(34)) - 3;
    const int zeros = int(input.takeBelow(6));
    const bool unreadableTo = input.takeBelow(16) == 0;
    // No step (counting up by 1), or a whole one from -12 to 12, 0 included.
    const bool stepGiven = input.takeBelow(4) != 0;
    const long long step = stepGiven ? int(input.takeBelow(25)) - 12 : 1;
    const ChangeRuleTexts rule{.Prefix = prefix,
                               .Suffix = suffix,
                               .From = QString::number(from),
                               .To = unreadableTo ? QStringLiteral("x") : QString::number(to),
                               .Pattern = QString(zeros, u'0'),
                               .Step = stepGiven ? QString::number(step) : QString()};

    const std::optional<RuleError> error = model.ApplyRule(rule, QLocale::c(), limits);

    bool anyToken = false;
    QStringList expected;
    for (const QString &text : templates) {
        const qsizetype token = text.indexOf(u"{*}");
        if (token < 0) {
            expected.append(text);
            continue;
        }
        anyToken = true;
        for (long long n = from; step > 0 ? n < to : n > to; n += step) {
            if (step == 0)
                break; // refused
            expected.append(text.left(token) + prefix + referenceNumber(n, zeros) + suffix
                            + text.mid(token + 3));
        }
    }

    const bool mustRefuse = unreadableTo || (anyToken && (stepGiven ? step == 0 : from > to));
    if (mustRefuse != error.has_value())
        std::abort();
    if (error) {
        if (texts(model.buffer()) != templates || !model.results().isEmpty()
            || model.phase() != ExpansionModel::Phase::RuleReady)
            std::abort();
        return 0;
    }
    if (texts(model.results()) != expected || !model.buffer().isEmpty()
        || model.phase() != ExpansionModel::Phase::ResultsPending)
        std::abort();
    model.ContinueWithResults(limits);
    if (texts(model.buffer()) != expected || !model.results().isEmpty())
        std::abort();

    // The counts kept for the next rule agree with the entries: a rule of 1,000 steps over them
    // is refused with the number of entries it would have made.
    qint64 withToken = 0;
    for (const QString &text : std::as_const(expected))
        withToken += text.contains(u"{*}") ? 1 : 0;
    const ExpansionLimits small = ExpansionLimits::unchecked().withMaximumEntries(1000);
    const std::optional<RuleError> counted = model.ApplyRule(
        {.From = QStringLiteral("0"), .To = QStringLiteral("1000")}, QLocale::c(), small);
    const qint64 entries = withToken * 1000 + expected.size() - withToken;
    if (entries > 1000 && (!counted || counted->entries != entries))
        std::abort();
    return 0;
}
