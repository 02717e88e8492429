#pragma once

#include "entry_list.h"
#include "expansion_limits.h"
#include "number_pattern.h"
#include "number_run.h"
#include "part_list.h"
#include "rule.h"
#include "rule_error.h"
#include "stepped_job.h"
#include "token_census.h"

#include <QLocale>
#include <QString>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

// One rule's expansion of a part of the buffer as stored text, done in steps so that a long one
// can show its progress and be abandoned; for the parts whose entries cannot be held as the rule
// (see tokenAfterRules). The memory it needs is checked first (bytesFor); the part must not change
// until the expansion is finished or dropped.
class RuleExpansion
{
public:
    RuleExpansion(const ListPart &source, std::shared_ptr<const RuleLevel> level);

    // The entries the rule makes of source, and the memory they take as text at least (exactly
    // where the lengths of the numbers are known exactly).
    static qint64 entriesOf(const ListPart &source, const RuleLevel &level);
    static quint64 bytesFor(const ListPart &source, const RuleLevel &level);

    qsizetype totalEntries() const { return m_totalEntries; }
    qsizetype doneEntries() const { return m_doneEntries; }
    bool isFinished() const { return m_source.atEnd() && !m_run; }

    // Makes up to budget more entries, at least one while any is left. False when memory ran
    // out: the expansion is then of no further use and is dropped.
    bool produce(StepBudget budget);
    EntryList takeResults();
    const TokenCensus &resultsCensus() const { return m_census; }

private:
    void startTemplate(const QString &text, qsizetype token);
    // Makes count variants of the current template, on several threads where that pays.
    void makeVariants(qint64 count);
    // A stretch of a run of variants, written by one thread into a list of its own.
    struct VariantPart
    {
        EntryList list;
        std::optional<NumberRun> run;
        qint64 count = 0;
        TokenCensus census;
    };
    // Shares count variants from first on out into that many parts, each with its block.
    std::vector<VariantPart> planParts(double first, qint64 count, int threads);
    // Writes every part, each on a thread of its own where one can be started.
    void writeParts(std::vector<VariantPart> &parts) const;
    // Appends count variants numbered by run to list, counting them in census.
    void writeVariants(EntryList &list, NumberRun &run, qint64 count, TokenCensus &census) const;
    template<typename Char>
    qint64 writeIntoRoom(EntryList::BlockWriter &writer, const EntryList::BlockWriter::Room &room,
                         Char *to, NumberRun &run, qint64 count, TokenCensus &census) const;
    // The width the current template's variants are stored in.
    EntryList::Width variantWidth() const
    {
        return m_headLatin1 ? EntryList::Width::Latin1 : EntryList::Width::Utf16;
    }

    std::shared_ptr<const RuleLevel> m_level;
    const NumberPattern *m_pattern;
    qint64 m_steps = 0; // entries per template that holds the token
    qsizetype m_totalEntries = 0;
    qsizetype m_doneEntries = 0;
    EntryList m_results;
    TokenCensus m_census;

    PartReader m_source; // the templates, read in order
    std::optional<NumberRun> m_run; // set while a template's variants are being made
    qint64 m_stepsLeft = 0;
    TokenPlace m_tokenInVariants = TokenPlace::Nowhere; // in the current template's variants
    QString m_head; // the template in front of the token, and the prefix
    QString m_tail; // the suffix, and the template behind the token
    std::optional<QByteArray> m_headLatin1; // the same in Latin-1, when all of it fits
    std::optional<QByteArray> m_tailLatin1;
};
