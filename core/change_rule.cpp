#include "change_rule.h"

#include "available_memory.h"
#include "numeric_text.h"
#include "text_view.h"

#include <algorithm>
#include <cmath>

namespace {

// Above this magnitude whole numbers are no longer all representable, so n + 1.0 may equal n.
constexpr double ExactWholeLimit = 9007199254740992.0; // 2^53

bool isWhole(double value)
{
    return value == std::floor(value);
}

qsizetype tokenIndex(QAnyStringView text)
{
    return VisitText(text, [](auto view) { return view.indexOf(WildcardToken); });
}

void copyChars(char16_t *&destination, QStringView text)
{
    CopyBytes(destination, text.utf16(), std::size_t(text.size()) * sizeof(char16_t));
    destination += text.size();
}

void copyChars(char *&destination, const QByteArray &latin1)
{
    CopyBytes(destination, latin1.constData(), std::size_t(latin1.size()));
    destination += latin1.size();
}

// Numbers are written in Latin-1 whenever the picture is.
void copyChars(char *&destination, QStringView latin1)
{
    destination = NarrowToLatin1(destination, latin1);
}

template<typename Char>
Char *appendEntry(EntryList &list, qsizetype length)
{
    if constexpr (std::is_same_v<Char, char>)
        return list.appendLatin1Uninitialized(length);
    else
        return list.appendUtf16Uninitialized(length);
}

} // namespace

ExpansionLimits ExpansionLimits::ofThisMachine()
{
    ExpansionLimits limits;
    limits.availableBytes = AvailableMemoryBytes();
    return limits;
}

std::variant<qint64, RuleProblem> StepsFromTo(double from, double to, qint64 limit)
{
    if (from > to)
        return RuleProblem::FromAboveTo;
    if (from == to)
        return qint64(0);
    if (isWhole(from) && isWhole(to)) {
        if (std::fabs(from) > ExactWholeLimit || std::fabs(to) > ExactWholeLimit)
            return RuleProblem::StepsNotExact;
        const double steps = to - from;
        if (steps > double(limit))
            return RuleProblem::TooManyEntries;
        return qint64(steps);
    }
    if (to - from > double(limit) + 1)
        return RuleProblem::TooManyEntries;
    // Fractional values: walk the steps as the expansion will, with its rounding.
    double value = from;
    for (qint64 steps = 0; steps <= limit; ++steps) {
        if (value == to)
            return steps;
        if (value > to)
            return RuleProblem::StepsMissTo;
        const double next = value + 1.0;
        if (next == value)
            return RuleProblem::StepsNotExact;
        value = next;
    }
    return RuleProblem::TooManyEntries;
}

RuleExpansion::RuleExpansion(const EntryList &buffer) : m_buffer(&buffer) { }

RuleExpansion::Prepared RuleExpansion::prepare(const EntryList &buffer,
                                               const ChangeRuleTexts &texts, const QLocale &locale,
                                               const ExpansionLimits &limits)
{
    // The texts are read in a fixed order: To, the pattern, then From (only when there is a
    // template to expand).
    RuleExpansion expansion(buffer);
    ChangeRule &rule = expansion.m_rule;
    const std::optional<double> to = ParseNumber(texts.to, locale);
    if (!to)
        return RuleError{RuleProblem::ToNotANumber};
    rule.To = *to;
    rule.Pattern = texts.pattern;
    rule.Prefix = texts.prefix;
    rule.Suffix = texts.suffix;
    if (buffer.isEmpty())
        return expansion;
    const std::optional<double> from = ParseNumber(texts.from, locale);
    if (!from)
        return RuleError{RuleProblem::FromNotANumber};
    rule.From = *from;

    qint64 withToken = 0;
    qint64 templateCharacters = 0; // of the templates with the token, less the token itself
    qint64 plainCharacters = 0;
    for (qsizetype i = 0; i < buffer.count(); ++i) {
        const QAnyStringView text = buffer.at(i);
        if (tokenIndex(text) >= 0) {
            ++withToken;
            templateCharacters += text.size() - WildcardToken.size();
        } else {
            plainCharacters += text.size();
        }
    }
    const qint64 withoutToken = buffer.count() - withToken;

    if (withToken > 0) {
        const auto steps = StepsFromTo(rule.From, rule.To, limits.maximumEntries);
        if (const auto *problem = std::get_if<RuleProblem>(&steps))
            return RuleError{*problem};
        expansion.m_steps = std::get<qint64>(steps);
    }
    const qint64 entries = withToken * expansion.m_steps + withoutToken;
    if (entries > limits.maximumEntries)
        return RuleError{RuleProblem::TooManyEntries, entries};

    expansion.m_picture = NumberPicture(rule.Pattern);
    const qint64 numberCharacters =
        NumberRun::totalLength(expansion.m_picture, rule.From, expansion.m_steps).characters;
    const qint64 affixCharacters = rule.Prefix.size() + rule.Suffix.size();
    const qint64 characters =
        plainCharacters + expansion.m_steps * (templateCharacters + withToken * affixCharacters)
        + withToken * numberCharacters;
    // Latin-1 in, Latin-1 out: a picture only writes its own characters and ASCII.
    const bool latin1 = buffer.isLatin1() && FitsLatin1(rule.Prefix) && FitsLatin1(rule.Suffix)
                        && FitsLatin1(rule.Pattern);
    const quint64 bytes = quint64(characters) * (latin1 ? 1 : sizeof(char16_t))
                          + quint64(entries) * sizeof(qsizetype);
    if (limits.availableBytes && bytes > *limits.availableBytes)
        return RuleError{RuleProblem::NotEnoughMemory, entries, bytes};

    expansion.m_totalEntries = entries;
    expansion.m_results.reserve(entries, characters, latin1);
    return expansion;
}

void RuleExpansion::startTemplate(const QString &text, qsizetype tokenIndex)
{
    m_head = text.left(tokenIndex) + m_rule.Prefix;
    m_tail = m_rule.Suffix + text.mid(tokenIndex + WildcardToken.size());
    if (m_results.isLatin1()) {
        m_headLatin1 = m_head.toLatin1();
        m_tailLatin1 = m_tail.toLatin1();
    }
    m_run.emplace(m_picture, m_rule.From);
    m_stepsLeft = m_steps;
}

// head and tail are the Latin-1 bytes or the UTF-16 text of m_head and m_tail, as Char says.
template<typename Char, typename Text>
void RuleExpansion::writeVariants(qint64 count, const Text &head, const Text &tail)
{
    for (qint64 i = 0; i < count; ++i) {
        const QStringView number = m_run->text();
        Char *destination = appendEntry<Char>(m_results, head.size() + number.size() + tail.size());
        copyChars(destination, head);
        copyChars(destination, number);
        copyChars(destination, tail);
        m_run->advance();
    }
}

void RuleExpansion::produce(qsizetype budget)
{
    const qsizetype templates = m_buffer->count();
    while (budget > 0 && m_template < templates) {
        if (!m_run) {
            const QAnyStringView text = m_buffer->at(m_template);
            const qsizetype token = tokenIndex(text);
            if (token < 0) {
                m_results.append(text);
                ++m_template;
                ++m_doneEntries;
                --budget;
                continue;
            }
            if (m_steps == 0) {
                ++m_template; // From equals To: no variant at all
                continue;
            }
            startTemplate(text.toString(), token);
        }
        const qint64 now = std::min<qint64>(budget, m_stepsLeft);
        if (m_results.isLatin1())
            writeVariants<char>(now, m_headLatin1, m_tailLatin1);
        else
            writeVariants<char16_t>(now, QStringView(m_head), QStringView(m_tail));
        m_stepsLeft -= now;
        m_doneEntries += now;
        budget -= now;
        if (m_stepsLeft == 0) {
            m_run.reset();
            ++m_template;
        }
    }
}

EntryList RuleExpansion::takeResults()
{
    m_results.shrinkToFit();
    return std::move(m_results);
}
