#pragma once

// A plain reading of what a rule makes, written for the tests apart from the engine, so that
// they judge its entries by something it does not share: each template is cut at its first
// "{*}"; for each number from From up to, not including, To, counting up by adding 1 each time
// (or, given a step other than 1, From plus each multiple of the step while before To, in the
// step's direction), the token is replaced by the prefix, the number as the pattern writes it,
// and the suffix; a template without the token passes on unchanged, as one entry. Only the
// writing of a number by its pattern is the program's own (NumberPattern, tested on its own).

#include "core/number_pattern.h"

#include <QLocale>
#include <QString>
#include <QStringList>

// The entries a rule makes of templates, template by template. Rule is any type with the
// texts Prefix, Suffix, From, To and Pattern, and maybe Step, read in the C locale.
template<typename Rule>
QStringList referenceEntries(const QStringList &templates, const Rule &rule)
{
    const QLocale c = QLocale::c();
    const double from = c.toDouble(rule.From);
    const double to = c.toDouble(rule.To);
    const NumberPattern pattern(rule.Pattern);
    double step = 1;
    if constexpr (requires { rule.Step; }) {
        if (!rule.Step.isEmpty())
            step = c.toDouble(rule.Step);
    }
    QStringList entries;
    for (const QString &text : templates) {
        const qsizetype token = text.indexOf(QStringLiteral("{*}"));
        if (token < 0) {
            entries.append(text);
            continue;
        }
        const QString head = text.left(token) + rule.Prefix;
        const QString tail = rule.Suffix + text.mid(token + 3);
        if (step != 1) {
            for (qint64 n = 0;; ++n) {
                const double value = from + double(n) * step;
                if (step > 0 ? value >= to : value <= to)
                    break;
                entries.append(head + pattern.format(value) + tail);
            }
            continue;
        }
        // Where adding 1 no longer changes the value the rule has no reading (it is refused).
        for (double value = from; value < to && value + 1.0 != value; value += 1.0)
            entries.append(head + pattern.format(value) + tail);
    }
    return entries;
}

// The lists of a program that adds templates, applies rules and moves their results on, as
// the reference reads them: templates added while results are pending stay in front of them.
struct ReferenceLists
{
    QStringList buffer;
    QStringList results;

    template<typename Rule>
    void apply(const Rule &rule)
    {
        results = referenceEntries(buffer, rule);
        buffer.clear();
    }
    void moveResultsOn()
    {
        buffer += results;
        results.clear();
    }
};
