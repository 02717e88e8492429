#pragma once

#include "entry_list.h"
#include "number_picture.h"
#include "number_run.h"

#include <QLocale>
#include <QString>

#include <optional>
#include <variant>

// The texts of the rule's fields, exactly as the user left them.
struct ChangeRuleTexts
{
    QString to; // "To :"
    QString pattern;
    QString from; // "From :"
    QString prefix;
    QString suffix;
};

// The values one application of the rule uses.
struct ChangeRule
{
    QString Prefix;
    QString Suffix;
    double From = 0;
    double To = 0;
    QString Pattern;
};

// Why a rule was refused. A refused rule changes nothing.
enum class RuleProblem {
    ToNotANumber,
    FromNotANumber,
    FromAboveTo,
    StepsMissTo, // To - From is no whole number: steps of 1 jump over To
    StepsNotExact, // adding 1 no longer changes the value exactly
    TooManyEntries,
    NotEnoughMemory,
};

struct RuleError
{
    RuleProblem problem;
    qint64 entries = 0; // the entries the rule would have made, where known
    quint64 bytes = 0; // the memory they would have needed, where known
    qint64 limit = 0; // the most entries a list may hold, for TooManyEntries

    friend bool operator==(const RuleError &, const RuleError &) = default;
};

// A list never holds more entries than this.
constexpr qsizetype MaximumEntries = 100'000'000;

struct ExpansionLimits
{
    qsizetype maximumEntries = MaximumEntries;
    std::optional<quint64> availableBytes; // no memory check when unknown

    static ExpansionLimits ofThisMachine();
};

// The token a rule replaces: its first occurrence in each template.
inline constexpr QStringView WildcardToken = u"{*}";

// One application of a change rule to a buffer, done in steps so that a long one can show its
// progress and be abandoned. Everything that can fail is checked by prepare(), before the first
// entry is made; the buffer must not change until the expansion is finished or dropped.
class RuleExpansion
{
public:
    using Prepared = std::variant<RuleExpansion, RuleError>;
    static Prepared prepare(const EntryList &buffer, const ChangeRuleTexts &texts,
                            const QLocale &locale, const ExpansionLimits &limits);

    const ChangeRule &rule() const { return m_rule; }
    qsizetype totalEntries() const { return m_totalEntries; }
    qsizetype doneEntries() const { return m_doneEntries; }
    bool isFinished() const { return m_template == m_buffer->count(); }

    // Makes up to budget more entries.
    void produce(qsizetype budget);
    EntryList takeResults();

private:
    explicit RuleExpansion(const EntryList &buffer);
    void startTemplate(const QString &text, qsizetype tokenIndex);
    template<typename Char, typename Text>
    void writeVariants(qint64 count, const Text &head, const Text &tail);

    const EntryList *m_buffer;
    ChangeRule m_rule;
    NumberPicture m_picture;
    qint64 m_steps = 0; // entries per template that holds the token
    qsizetype m_totalEntries = 0;
    qsizetype m_doneEntries = 0;
    EntryList m_results;

    qsizetype m_template = 0;
    std::optional<NumberRun> m_run; // set while a template's variants are being made
    qint64 m_stepsLeft = 0;
    QString m_head; // the template in front of the token, and the prefix
    QString m_tail; // the suffix, and the template behind the token
    QByteArray m_headLatin1; // the same in Latin-1, when the results are stored so
    QByteArray m_tailLatin1;
};

// How many steps of exactly 1.0 lead from from to to, or why they never do.
std::variant<qint64, RuleProblem> StepsFromTo(double from, double to, qint64 limit);
