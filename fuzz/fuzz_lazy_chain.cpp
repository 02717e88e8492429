// Random chains of rules, Continue and templates added between them, applied to a model that
// holds rules as such and to one that stores every result as text: both must give the same
// outcome, the same counts and the entries of the tests' own reading of the rules, read in order
// and each on its own.
#include "fuzz_input.h"

#include "tests/reference_rule.h"

#include "core/expansion_model.h"
#include "core/numeric_text.h"

#include <cstdlib>

namespace {

const char16_t *const Pieces[]{u"a",  u"{*}", u"{",      u"*",      u"}",
                               u"{*", u"*}",  u"\u00e9", u"\u20ac", u"-"};
const char16_t *const Patterns[]{u"",         u"0",      u"000",     u"#",           u"#,##0.0",
                                 u"0.00E+00", u"\"{\"0", u"0\"*}\"", u"#;#;\"{*}\"", u"\"\"#"};
const char16_t *const Froms[]{
    u"0", u"-3", u"0.5", u"-1.25", u"7", u"9007199254740988", u"4503599627370494.5", u"-0.1"};
// None (steps of 1, as the window counts), whole ones up and down, fractional ones.
const char16_t *const Steps[]{u"", u"", u"", u"2", u"-1", u"-3", u"11", u"0.5", u"-0.25", u"1"};

QString randomText(FuzzInput &input, unsigned maximumPieces)
{
    return input.takePieces(Pieces, maximumPieces);
}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void compare(const PartList &lazy, const PartList &stored, const QStringList &reference)
{
    check(lazy.count() == stored.count());
    check(stored.count() == reference.size());
    for (qsizetype i = 0; i < reference.size(); ++i)
        check(stored.text(i) == reference[i]);
    // A held rule counts its characters exactly where its numbers' lengths follow from their
    // digits (short runs always), else never more than the truth.
    const TokenCensus held = lazy.census();
    const TokenCensus made = stored.census();
    check(held.withToken == made.withToken);
    check(held.charactersWithToken <= made.charactersWithToken);
    check(held.charactersWithout <= made.charactersWithout);
    check(lazy.textLength(2) <= stored.textLength(2));
    check(lazy == stored);
    for (qint64 i = lazy.count(); i-- > 0;)
        check(lazy.text(i) == stored.text(i));
    // The lines of each part, in the reader's own blocks where it makes them, asked for a few
    // at a time and all at once.
    QByteArray room(qsizetype(1) << 16, '\0');
    for (std::size_t index = 0; index < lazy.parts().size(); ++index) {
        const ListPart &part = lazy.parts()[index];
        if (!part.isLatin1())
            continue;
        QByteArray expected;
        for (qint64 i = 0; i < part.count(); ++i)
            expected += reference[lazy.partStart(index) + i].toLatin1() + '\n';
        for (const qint64 most : {qint64(2), part.count()}) {
            QByteArray lines;
            for (PartReader reader(part, 0); !reader.atEnd();) {
                const PartReader::LineBlock block = reader.lineBlock(most, "\n");
                if (block.entries > 0) {
                    lines += block.bytes;
                    continue;
                }
                const PartReader::Lines written =
                    reader.writeLines(room.data(), {room.size(), most}, "\n");
                check(written.entries > 0);
                lines += room.first(written.bytes);
            }
            check(lines == expected);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const ExpansionLimits limits = ExpansionLimits::unchecked().withMaximumEntries(3000);
    ExpansionModel lazy;
    ExpansionModel stored;
    stored.setResultStorage(ExpansionModel::ResultStorage::Text);
    ReferenceLists reference;
    const unsigned operations = input.takeBelow(12);
    for (unsigned operation = 0; operation < operations; ++operation) {
        switch (input.takeBelow(4)) {
        case 0:
        case 1: {
            const QString text = randomText(input, 6);
            const std::optional<ListError> refused = lazy.AddTemplate(text, limits);
            check(refused == stored.AddTemplate(text, limits));
            if (!refused)
                reference.buffer.append(text);
            break;
        }
        case 2: {
            const double from =
                ParseNumber(Froms[input.takeBelow(std::size(Froms))], QLocale::c()).value_or(0);
            // Mostly short runs; some long enough to be counted by digit count.
            const unsigned steps =
                input.takeBelow(4) == 0 ? 65 + input.takeBelow(200) : input.takeBelow(9);
            ChangeRuleTexts rule{
                .Prefix = randomText(input, 2),
                .Suffix = randomText(input, 2),
                .From = QString::number(from, 'g', 17),
                .To = {},
                .Pattern = QString::fromUtf16(Patterns[input.takeBelow(std::size(Patterns))])};
            rule.Step = QString::fromUtf16(Steps[input.takeBelow(std::size(Steps))]);
            const double step = rule.Step.isEmpty() ? 1 : rule.Step.toDouble();
            rule.To = QString::number(from + double(steps) * step, 'g', 17);
            const std::optional<RuleError> refused = lazy.ApplyRule(rule, QLocale::c(), limits);
            check(refused == stored.ApplyRule(rule, QLocale::c(), limits));
            if (!refused)
                reference.apply(rule);
            break;
        }
        case 3: {
            const std::optional<ListError> refused = lazy.ContinueWithResults(limits);
            check(refused == stored.ContinueWithResults(limits));
            if (!refused)
                reference.moveResultsOn();
            break;
        }
        }
        check(lazy.phase() == stored.phase());
        compare(lazy.buffer(), stored.buffer(), reference.buffer);
        compare(lazy.results(), stored.results(), reference.results);
    }
    return 0;
}
