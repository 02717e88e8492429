#pragma once

#include "number_pattern.h"
#include "rule_error.h"
#include "token_census.h"

#include <QString>
#include <QStringView>

#include <variant>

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

// Whether c is one of the characters of the token, and whether text holds any.
bool isTokenCharacter(QChar c);
bool holdsTokenCharacter(QStringView text);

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
};

// How many steps of exactly 1.0 lead from from to to, or why they never do; by the walk that
// valueAfter() takes.
std::variant<qint64, RuleProblem> stepsFromTo(double from, double to, qint64 limit);
