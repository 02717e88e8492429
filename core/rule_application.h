#pragma once

#include "expansion_limits.h"
#include "part_list.h"
#include "rule.h"
#include "rule_expansion.h"
#include "stepped_job.h"
#include "text_view.h"
#include "token_census.h"

#include <memory>
#include <optional>
#include <stop_token>
#include <unordered_map>
#include <variant>
#include <vector>

class ExpansionModel;

// The hold a prepared rule has on the model's lists: while it lives the model refuses every
// operation that would change them, and commit() is the one way the rule's results go in.
// Only the model makes one; dropping it gives the lists back as they were.
class RuleLease
{
public:
    class Key
    {
        friend class ExpansionModel;
        Key() = default;
    };
    RuleLease(Key, ExpansionModel &model);

    // The buffer the rule reads: it does not change while the lease lives.
    const PartList &buffer() const;
    // Puts the results in place of the lists and ends the lease.
    void commit(PartList &&results);

private:
    struct Release
    {
        void operator()(ExpansionModel *model) const;
    };
    std::unique_ptr<ExpansionModel, Release> m_model; // null once committed or moved from
};

// ApplyRule done in steps, a SteppedJob. While it lives, the model refuses every operation that
// would change its lists, so that the steps may read the buffer on another thread; commit()
// puts the results in place, and dropping it unfinished leaves the model as it was.
//
// Each part of the buffer becomes a part that holds the rule, where its templates' entries can
// be shown to give the rule one token each for all their numbers: that costs a look at each
// template the part stores, not at its entries. Other parts are expanded into stored text, after
// a check of the memory that takes.
class RuleApplication
{
public:
    static constexpr bool ShownByCommit = true;

    RuleApplication(RuleApplication &&) noexcept = default;
    RuleApplication &operator=(RuleApplication &&) noexcept = default;

    qint64 totalEntries() const { return m_totalEntries; }
    qint64 doneEntries() const;
    bool isFinished() const { return m_stage == Stage::Done; }
    // False when memory ran out: failure() says so.
    bool step(StepBudget budget);
    WorkOutcome finish(const std::stop_token &stop);
    void cancel() { }
    void commit() { m_lease.commit(std::move(m_results)); }
    RuleError failure() const { return m_failure; }

    // The job of level (null for an empty buffer) over the buffer that lease holds, making
    // totalEntries; or, where every result is to be stored as text (storeText, as
    // ExpansionModel::ResultStorage::Text asks), why there is not memory enough for them, with
    // the lease given back. Only the model has a lease to give.
    static std::variant<RuleApplication, RuleError> start(RuleLease lease,
                                                          std::shared_ptr<const RuleLevel> level,
                                                          qint64 totalEntries, bool storeText,
                                                          const ExpansionLimits &limits);

private:
    RuleApplication(RuleLease lease, std::shared_ptr<const RuleLevel> level, qint64 totalEntries,
                    bool storeText, const ExpansionLimits &limits);
    // The memory that storing every result as text takes for the parts of buffer that hold a
    // token, when there is not enough.
    static std::optional<RuleError> textShortage(const PartList &buffer, const RuleLevel &level,
                                                 qint64 entries, const ExpansionLimits &limits);

    enum class Stage { Classifying, Expanding, Done, Failed };
    // A part of the buffer expanded into stored text, which goes in front of the parts made
    // from at on.
    struct TextOutcome
    {
        std::size_t at = 0;
        std::unique_ptr<RuleExpansion> expansion;
        bool ascii = false; // whether its results are known to be ASCII, from its source's
    };
    // Classifies the buffer's templates by what the rule makes of them, in runs of templates
    // alike; true once all are classified.
    bool classifyTemplates(StepBudget &budget);
    void endRun(const ListPart &source, qint64 end);
    void expandAsText(const ListPart &source);
    bool startExpanding();
    // The chain of rules for parts made from source: its own, with this rule behind.
    const std::shared_ptr<const RuleChain> &chainFor(const ListPart &source);
    // Room for one part more, after a check of the memory the table then takes; false, with
    // the job failed, if there is not enough.
    bool roomForPart();

    RuleLease m_lease;
    const PartList *m_buffer;
    std::shared_ptr<const RuleLevel> m_level; // null for an empty buffer
    qint64 m_totalEntries = 0;
    bool m_storeText = false;
    ExpansionLimits m_limits;
    Stage m_stage = Stage::Classifying;
    std::vector<ListPart> m_parts; // that hold the rule or pass the buffer's entries on, in order
    std::vector<TextOutcome> m_texts; // in order
    // Chains of rules made by this rule, by the chain they extend (null for stored entries).
    std::unordered_map<const RuleChain *, std::shared_ptr<const RuleChain>> m_chains;
    std::size_t m_classifying = 0; // the part of the buffer being classified
    std::size_t m_classifyingFirstPart = 0; // the first of m_parts made of it
    qint64 m_classifiedEntries = 0; // made by the parts that hold the rule, and passed on
    qint64 m_partEntries = 0; // of those, made of the part being classified
    quint64 m_textBytes = 0; // what the expansions into text take at least
    qint64 m_template = 0; // the index of the template being classified, in its part
    // The run of templates of the part being classified that give the rule alike: the one state
    // that starts afresh with every run.
    enum class RunKind { None, Kept, Dropped, WithToken, WithoutToken };
    struct Run
    {
        qint64 start = 0; // its first template
        RunKind kind = RunKind::None;
        qint64 characters = 0;
        TokenCensus census;
        TextKind textKind = TextKind::Ascii; // of the templates' own text
    };
    Run m_run;
    std::size_t m_expanding = 0; // the text outcome being expanded
    PartList m_results;
    RuleError m_failure{RuleProblem::NotEnoughMemory};
};
