#pragma once

#include "number_pattern.h"
#include "rule_error.h"
#include "token_census.h"

#include <QAnyStringView>
#include <QString>
#include <QStringView>

#include <memory>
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
};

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

// One rule as the lists hold it: what replaces the first token of each entry it expands, once
// per number: the prefix, the number and the suffix. Shared by every part it made; never
// changed.
struct RuleLevel
{
    QString Prefix;
    QString Suffix;
    double From = 0;
    QString Pattern; // as typed
    NumberPattern numberPattern; // the same, read
    qint64 steps = 0; // numbers per expanded entry
    bool latin1 = true; // prefix, suffix and every number fit Latin-1
    bool ascii = true; // and ASCII
    bool numbersHoldTokenCharacters = false;
    bool numberMayBeEmpty = false;
    // Of the whole run, exact or at least (NumberRun::totalLength).
    qint64 numberCharacters = 0;

    RuleLevel(QString prefix, QString suffix, double from, QString pattern, qint64 steps);

    // The value the run reaches after that many additions of 1.0 to From, each rounded as the
    // expansion rounds it, without walking every step.
    double valueAfter(qint64 additions) const;

    // What the rule makes of a list whose census says which entries hold the token: its
    // entries, and their characters (exact or at least, as numberCharacters).
    qint64 entriesOf(const TokenCensus &census, qint64 count) const;
    qint64 charactersOf(const TokenCensus &census) const;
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

    // The characters of the entries that so many templates, of so many characters in all,
    // give (exact or at least, as each rule's numberCharacters).
    qint64 charactersOf(qint64 templates, qint64 characters) const;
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
