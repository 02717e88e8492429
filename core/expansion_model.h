#pragma once

#include "change_rule.h"
#include "entry_list.h"
#include "expansion_limits.h"
#include "part_list.h"
#include "stepped_job.h"
#include "token_census.h"

#include <QLocale>
#include <QObject>
#include <QStringView>

#include <memory>
#include <optional>
#include <stop_token>
#include <unordered_map>
#include <variant>

class ExpansionModel;

// Why an operation that changes the lists changed nothing.
enum class ListProblem {
    NotEnoughMemory,
    TooManyEntries, // the list would hold more entries than the limits allow
    WrongPhase, // the operation is not allowed in the model's phase
    RuleInProgress, // a rule is expanding the buffer: the lists stay as they are until it ends
};

struct ListError
{
    ListProblem problem;
    quint64 neededBytes = 0; // for NotEnoughMemory, where known
    qint64 entries = 0; // for TooManyEntries: what the list would have held
    qint64 limit = 0; // and the most it may hold

    friend bool operator==(const ListError &, const ListError &) = default;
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
    RuleApplication(RuleApplication &&other) noexcept;
    RuleApplication &operator=(RuleApplication &&) = delete;
    ~RuleApplication();

    qint64 totalEntries() const { return m_totalEntries; }
    qint64 doneEntries() const;
    bool isFinished() const { return m_stage == Stage::Done; }
    // False when memory ran out: failure() says so.
    bool step(StepBudget budget);
    WorkOutcome finish(const std::stop_token &stop);
    void cancel() { }
    void commit();
    RuleError failure() const { return m_failure; }

private:
    friend class ExpansionModel;
    RuleApplication(ExpansionModel &model, std::shared_ptr<const RuleLevel> level,
                    qint64 totalEntries, bool storeText, const ExpansionLimits &limits);

    enum class Stage { Sorting, Expanding, Done, Failed };
    // A part of the buffer expanded into stored text, which goes in front of the parts made
    // from at on.
    struct TextOutcome
    {
        std::size_t at = 0;
        std::unique_ptr<RuleExpansion> expansion;
    };
    // Sorts the buffer's templates by what the rule makes of them; true once all are sorted.
    bool sortTemplates(StepBudget &budget);
    void endRun(const ListPart &source, qint64 end);
    void expandAsText(const ListPart &source);
    bool startExpanding();
    // The chain of rules for parts made from source: its own, with this rule behind.
    const std::shared_ptr<const RuleChain> &chainFor(const ListPart &source);
    // Room for one part more, after a check of the memory the table then takes; false if
    // there is not enough.
    bool roomForPart();

    ExpansionModel *m_model; // null once committed or moved from
    const PartList *m_buffer;
    std::shared_ptr<const RuleLevel> m_level; // null for an empty buffer
    qint64 m_totalEntries = 0;
    bool m_storeText = false;
    ExpansionLimits m_limits;
    Stage m_stage = Stage::Sorting;
    std::vector<ListPart> m_parts; // that hold the rule or pass the buffer's entries on, in order
    std::vector<TextOutcome> m_texts; // in order
    // Chains of rules made by this rule, by the chain they extend (null for stored entries).
    std::unordered_map<const RuleChain *, std::shared_ptr<const RuleChain>> m_chains;
    std::size_t m_sorting = 0; // the part of the buffer being sorted
    std::size_t m_sortingFirstPart = 0; // the first of m_parts made of it
    qint64 m_sortedEntries = 0; // made by the parts that hold the rule, and passed on
    qint64 m_partEntries = 0; // of those, made of the part being sorted
    quint64 m_textBytes = 0; // what the expansions into text take at least
    // The run of templates of the part being sorted that give the rule alike.
    qint64 m_template = 0;
    qint64 m_runStart = 0;
    qint64 m_runCharacters = 0;
    TokenCensus m_runCensus;
    enum class RunKind { None, Kept, Dropped, WithToken, WithoutToken };
    RunKind m_runKind = RunKind::None;
    bool m_runLatin1 = true;
    bool m_runAscii = true;
    std::size_t m_expanding = 0; // the text outcome being expanded
    PartList m_results;
    RuleError m_failure{RuleProblem::NotEnoughMemory};
};

// The whole state of the program: the buffer of templates waiting for the next rule, the results
// of the last rule, and the phase that says which of the two list-moving commands is allowed.
//
// Every change of a list is announced before and after it happens, so that views follow it
// whoever issued the operation. An operation that is refused or finds too little memory changes
// nothing and announces nothing.
class ExpansionModel : public QObject
{
    Q_OBJECT

public:
    enum class Phase { RuleReady, ResultsPending };
    enum class List { Buffer, Results };
    Q_ENUM(List)

    // How a rule's results are held: as the rule wherever that gives the same entries, or all
    // of them as stored text (as a check of the former).
    enum class ResultStorage { Expansions, Text };

    explicit ExpansionModel(QObject *parent = nullptr);

    const PartList &buffer() const { return m_buffer; }
    const PartList &results() const { return m_results; }
    const PartList &list(List which) const { return which == List::Buffer ? m_buffer : m_results; }
    Phase phase() const { return m_phase; }
    void setResultStorage(ResultStorage storage) { m_storage = storage; }

    // Appends the text unchanged; allowed in both phases. Like every operation that lengthens a
    // list, it is refused when the list would pass limits.maximumEntries().
    std::optional<ListError> AddTemplate(QStringView text, const ExpansionLimits &limits);

    // Replaces the first token of every template by the rule's variants, clears the buffer and
    // moves to ResultsPending. Allowed in RuleReady only.
    std::optional<RuleError> ApplyRule(const ChangeRuleTexts &texts, const QLocale &locale,
                                       const ExpansionLimits &limits);

    // The same as a job done in steps: everything that can be checked first is checked here,
    // and nothing changes until the job is committed.
    std::variant<RuleApplication, RuleError>
    PrepareRule(const ChangeRuleTexts &texts, const QLocale &locale, const ExpansionLimits &limits);
    // Whether a prepared rule holds the lists.
    bool isRuleInProgress() const { return m_ruleInProgress; }

    // Moves the results behind the buffer's entries and returns to RuleReady. Allowed in
    // ResultsPending only.
    std::optional<ListError> ContinueWithResults(const ExpansionLimits &limits);

signals:
    void aboutToAppend(ExpansionModel::List list, qsizetype count);
    void appended(ExpansionModel::List list);
    void aboutToReset(ExpansionModel::List list);
    void reset(ExpansionModel::List list);
    void phaseChanged(ExpansionModel::Phase phase);

private:
    friend class RuleApplication;
    void setPhase(Phase phase);
    void completeRule(PartList &&results);
    // Why the buffer cannot take added entries more within limits, if it cannot.
    std::optional<ListError> bufferTooLong(qint64 added, const ExpansionLimits &limits) const;
    // The steps of the rule from from to to for each template with the token, and the entries
    // of the whole buffer; or why the range is refused.
    struct EntryCount
    {
        qint64 steps = 0;
        qint64 entries = 0;
    };
    std::variant<EntryCount, RuleError> countEntries(double from, double to, qint64 limit) const;
    // Where the results are stored as text: the memory they need, when there is not enough.
    std::optional<RuleError> textShortage(const RuleLevel &level, qint64 entries,
                                          const ExpansionLimits &limits) const;

    PartList m_buffer;
    PartList m_results;
    ResultStorage m_storage = ResultStorage::Expansions;
    Phase m_phase = Phase::RuleReady;
    bool m_ruleInProgress = false;
};
