#pragma once

#include "change_rule.h"
#include "entry_list.h"
#include "expansion_limits.h"
#include "part_list.h"
#include "stepped_job.h"
#include "token_census.h"
#include "undo_history.h"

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

private:
    friend class ExpansionModel; // the only maker of a job
    RuleApplication(RuleLease lease, std::shared_ptr<const RuleLevel> level, qint64 totalEntries,
                    bool storeText, const ExpansionLimits &limits);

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
        bool latin1 = true;
        bool ascii = true;
    };
    Run m_run;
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
    // Appends each line of text as a template, in order and unchanged: LF, CR LF and CR end a
    // line, and a last line left empty by a line end is none (the text of a copied list ends
    // so). Allowed in both phases; all lines are added or, when refused, none. command says how
    // the lines came, for the step that undoes them.
    std::optional<ListError> AddTemplates(QStringView text, const ExpansionLimits &limits,
                                          UndoCommand command = UndoCommand::PasteTemplates);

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

    // Whether the commands above keep steps to undo them (UndoHistory); off at first.
    void setKeepsUndoSteps(bool keeps);
    // The command undo() would undo, and the one redo() would do again, if any.
    std::optional<UndoCommand> undoCommand() const { return m_history.undoCommand(); }
    std::optional<UndoCommand> redoCommand() const { return m_history.redoCommand(); }
    // Puts both lists and the phase back as they were before the last command, or after the
    // command undone last; nothing to undo or redo changes nothing. Refused while a rule runs.
    std::optional<ListError> undo(const ExpansionLimits &limits);
    std::optional<ListError> redo(const ExpansionLimits &limits);

signals:
    void aboutToAppend(ExpansionModel::List list, qsizetype count);
    void appended(ExpansionModel::List list);
    void aboutToReset(ExpansionModel::List list);
    void reset(ExpansionModel::List list);
    void phaseChanged(ExpansionModel::Phase phase);
    // A step to undo or redo was kept, taken or let go of.
    void undoStepsChanged();

private:
    friend class RuleLease; // the one way back in for a prepared rule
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

    // Whether bytes more fit within limits, once the steps to undo have let go of what they alone
    // hold, the oldest first, where that is what it takes; they are kept where it would not be
    // enough.
    bool roomFor(quint64 bytes, const ExpansionLimits &limits);
    // Room for the step of a command, where steps are kept (else std::bad_alloc), and the step.
    void reserveUndoStep();
    void recordAppend(UndoCommand command, qint64 bufferCount);
    std::optional<ListError> stepThroughHistory(bool back, quint64 bytes);

    PartList m_buffer;
    PartList m_results;
    UndoHistory m_history;
    bool m_keepsUndoSteps = false;
    ResultStorage m_storage = ResultStorage::Expansions;
    Phase m_phase = Phase::RuleReady;
    bool m_ruleInProgress = false;
};
