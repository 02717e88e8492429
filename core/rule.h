#pragma once

#include "number_pattern.h"
#include "number_run.h"
#include "rule_error.h"
#include "token_census.h"

#include <QAnyStringView>
#include <QString>
#include <QStringView>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

// The texts of the rule's fields, exactly as the user left them; ExpansionModel::PrepareRule()
// reads them in its own order.
struct ChangeRuleTexts
{
    QString Prefix{};
    QString Suffix{};
    QString From{};
    QString To{};
    QString Pattern{};
    QString Step{}; // what each number adds to the one before; empty for 1 (the window's)
};

// A text cut at its first token: the text in front of the token and the text behind it.
struct TokenSplit
{
    QStringView head;
    QStringView tail;
};

// Where the first token of text is, as the texts on either side of it; none where text holds
// no token. Every rewrite of a template by a rule cuts it here.
std::optional<TokenSplit> splitAtToken(QStringView text);

// Where the token stands in the entries a rule makes of a template, for all their numbers.
enum class TokenPlace {
    Everywhere, // every entry holds one
    Nowhere, // no entry does
    Varies, // it could fall inside a number or across its edges: each entry tells
};

// Whether a number that may be empty, standing between left and right, could let their
// characters meet in a token. Where a side is empty, openEnds says whether more text may stand
// beyond it (another number) or the entry ends there.
bool emptyNumberMayJoin(QStringView left, QStringView right, bool openEnds);

// A total of what rules make, within what qint64 holds: past that it stays at the largest
// qint64 and says it overflowed. exact says whether it is the total itself or the least it can
// be (where the lengths of some numbers are only known at least).
struct RuleTotal
{
    qint64 value = 0;
    bool exact = true;
    bool overflow = false;

    friend RuleTotal operator+(const RuleTotal &a, const RuleTotal &b);
    friend RuleTotal operator*(const RuleTotal &a, qint64 factor);
    friend bool operator==(const RuleTotal &, const RuleTotal &) = default;
};

// What rules make of templates: the entries, and their characters without line ends.
struct RuleYield
{
    RuleTotal entries;
    RuleTotal characters;
};

// One rule as the lists hold it: what replaces the first token of each entry it expands, once
// per number: the prefix, the number and the suffix. Shared by every part it made; never
// changed.
struct RuleLevel
{
    QString Prefix;
    QString Suffix;
    double From = 0;
    double Step = 1; // what each number adds to the one before
    QString Pattern; // as typed
    NumberPattern numberPattern; // the same, read
    qint64 steps = 0; // numbers per expanded entry
    bool latin1 = true; // prefix, suffix and every number fit Latin-1
    bool ascii = true; // and ASCII
    bool numbersHoldTokenCharacters = false;
    bool numberMayBeEmpty = false;
    // Of the whole run, exact or at least (NumberRun::measure).
    RuleTotal numberCharacters;
    qsizetype shortestNumber = 0; // the fewest characters a number of the run takes

    // The numbers of the run: From, and what each adds to the one before.
    struct Numbers
    {
        double from = 0;
        double step = 1;
    };
    RuleLevel(QString prefix, QString suffix, Numbers numbers, QString pattern, qint64 steps);

    // The value the run reaches after that many additions of the step to From, without walking
    // every step: for a step of 1 each addition of 1.0 rounded as the expansion rounds it, for
    // others steppedValue().
    double valueAfter(qint64 additions) const;
    // The run of numbers from the value after so many additions on.
    RunStart runStart(qint64 additions) const
    {
        return {.first = valueAfter(additions), .from = From, .step = Step, .index = additions};
    }

    // Cuts text, which holds the token, into the fixed texts of every entry this rule makes of
    // it: text keeps what stands in front of its token and takes the prefix, tail is set to the
    // suffix and what stands behind the token. Both reuse their memory.
    void cutAroundNumber(QString &text, QString &tail) const;
    // The entry this rule makes of text for its number after so many additions, in place;
    // scratch is for the text behind the number.
    void rewrite(QString &text, qint64 additions, QString &scratch) const;

    // What an entry gains on its template besides the number: the prefix and the suffix in
    // place of the token.
    qint64 charactersAdded() const { return Prefix.size() + Suffix.size() - WildcardToken.size(); }

    // The fewest characters an entry this rule makes of a template of so many characters
    // takes.
    qint64 shortestEntry(qint64 templateCharacters) const
    {
        return templateCharacters + charactersAdded() + shortestNumber;
    }

    // The entries a rule of so many steps makes of a list: steps of each entry that holds the
    // token, and each other entry once. The one count of a rule's entries, also before the rule
    // is made.
    static RuleTotal entriesOf(qint64 steps, qint64 withToken, qint64 withoutToken);
    // What the rule makes of a list of count entries whose census says which hold the token.
    RuleYield yieldOf(const TokenCensus &census, qint64 count) const;
};

// The chain of rules that expands the templates of parts, first rule first; shared by every
// part it expands and never changed.
struct RuleChain
{
    std::vector<std::shared_ptr<const RuleLevel>> levels;
    qint64 perTemplate = 1; // the entries each template gives: the product of the rules' steps
    // Whether every rule writes only Latin-1, and only ASCII, around the templates' own text.
    bool latin1 = true;
    bool ascii = true;

    // earlier (null for none) followed by level.
    static std::shared_ptr<const RuleChain> extended(const RuleChain *earlier,
                                                     std::shared_ptr<const RuleLevel> level);

    // What so many templates, of so many characters in all, make, each holding a token before
    // each rule.
    RuleYield yieldOf(qint64 templates, qint64 characters) const;
    // The fewest characters an entry made of a template of so many characters takes.
    qint64 shortestEntry(qint64 templateCharacters) const;
};

// What a template gives the next rule once earlier rules and then level have expanded it,
// found from the shape of its entries alone (the fixed texts around their numbers), so that it
// holds for all their numbers: Varies where the token could fall inside a number or across its
// edges, or where a rule could find no token.
TokenPlace tokenAfterRules(QAnyStringView templateText,
                           const std::vector<std::shared_ptr<const RuleLevel>> &earlier,
                           const RuleLevel &level);

// How many steps of exactly 1.0 lead from from to to, or why they never do; by the walk that
// valueAfter() takes.
std::variant<qint64, RuleProblem> stepsFromTo(double from, double to, qint64 limit);
// How many values from from on, each step further (steppedValue(); for a step of 1 the walk
// above), come before to in the step's direction; none where to lies behind from. Refused
// where the step is 0, where the values could not all be told apart, or past limit.
std::variant<qint64, RuleProblem> stepsFromTo(RuleLevel::Numbers run, double to, qint64 limit);

// A range From to To that stepsFromTo() gave up on, for a buffer of withToken templates with
// the token and withoutToken others, under a limit of entries.
struct RefusedRange
{
    double from = 0;
    double to = 0;
    double step = 1;
    qint64 withToken = 0;
    qint64 withoutToken = 0;
    qint64 limit = 0;
};

// The refusal of such a range: it names the number that is too large, or says how many entries
// the rule would have made, or, where those are too many to count, how many each template
// makes.
RuleError rangeRefused(RuleProblem problem, const RefusedRange &range);
