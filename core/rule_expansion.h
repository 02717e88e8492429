#pragma once

#include "entry_list.h"
#include "part_list.h"
#include "rule.h"
#include "run_shares.h"
#include "stepped_job.h"
#include "token_census.h"

#include <memory>
#include <optional>

// One rule's expansion of a part of the buffer as stored text, done in steps so that a long one
// can show its progress and be abandoned; for the parts whose entries cannot be held as the rule
// (see tokenAfterRules). The memory it needs is checked first (bytesFor); the part must not
// change until the expansion is finished or dropped.
//
// The entries are the reader's (PartReader): each entry of the part that holds a token is read
// as the one template of a part with the rule behind its own, and written into the results'
// blocks, on several threads where that pays.
class RuleExpansion
{
public:
    // chain: the source's rules, with the rule to expand it by behind them.
    RuleExpansion(const ListPart &source, std::shared_ptr<const RuleChain> chain);

    // The memory the entries the rule makes of source take as text at least (exactly where the
    // lengths of the numbers are known exactly); past what can be told, more than any computer
    // holds.
    static quint64 bytesFor(const ListPart &source, const RuleLevel &level);

    qsizetype totalEntries() const { return m_totalEntries; }
    qsizetype doneEntries() const { return m_doneEntries; }
    bool isFinished() const { return m_source.atEnd() && !m_variants; }

    // Makes up to budget more entries, at least one while any is left. False when memory ran
    // out: the expansion is then of no further use and is dropped.
    bool produce(StepBudget budget);
    EntryList takeResults();
    const TokenCensus &resultsCensus() const { return m_census; }

private:
    // The variants of the source's current entry, which holds a token: the rule's entries of it.
    struct Variants
    {
        Variants(ListPart ofTemplate, qint64 first, qint64 count)
            : part(std::move(ofTemplate)), reader(part, first), left(count)
        { }
        Variants(const Variants &) = delete; // the reader reads part
        Variants &operator=(const Variants &) = delete;

        ListPart part; // the entry's template, with the source's rules and this one
        PartReader reader; // at the next variant
        qint64 left = 0; // variants still to be made
        EntryList::Width width = EntryList::Width::Latin1; // that they are stored in
    };
    void startVariants();
    // Makes count variants, on several threads where that pays.
    void makeVariants(qint64 count);
    // Makes the variants of cut, whose numbers are all counted in place, on its threads.
    void writeInParallel(const RunShares &cut);
    // Appends count variants read by reader to list, counting them in census.
    void writeVariants(EntryList &list, PartReader &reader, qint64 count,
                       TokenCensus &census) const;

    const ListPart *m_sourcePart;
    std::shared_ptr<const RuleChain> m_chain; // the source's rules, and this one
    const RuleLevel *m_level; // the last of them
    qint64 m_steps = 0; // entries per template that holds the token
    qsizetype m_totalEntries = 0;
    qsizetype m_doneEntries = 0;
    EntryList m_results;
    TokenCensus m_census;

    PartReader m_source; // the templates, read in order
    std::optional<Variants> m_variants; // set while a template's variants are being made
};
