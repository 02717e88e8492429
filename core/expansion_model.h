#pragma once

#include "change_rule.h"
#include "entry_list.h"
#include "expansion_limits.h"
#include "stepped_job.h"
#include "token_census.h"

#include <QLocale>
#include <QObject>
#include <QStringView>

#include <optional>
#include <stop_token>
#include <variant>

class ExpansionModel;

// Why an operation that changes the lists changed nothing.
enum class ListProblem {
    NotEnoughMemory,
    WrongPhase, // the operation is not allowed in the model's phase
    RuleInProgress, // a rule is expanding the buffer: the lists stay as they are until it ends
};

struct ListError
{
    ListProblem problem;
    quint64 neededBytes = 0; // for NotEnoughMemory, where known

    friend bool operator==(const ListError &, const ListError &) = default;
};

// ApplyRule done in steps, a SteppedJob. While it lives, the model refuses every operation that
// would change its lists, so that the steps may read the buffer on another thread; commit()
// puts the results in place, and dropping it unfinished leaves the model as it was.
class RuleApplication
{
public:
    RuleApplication(RuleApplication &&other) noexcept;
    RuleApplication &operator=(RuleApplication &&) = delete;
    ~RuleApplication();

    qint64 totalEntries() const { return m_expansion.totalEntries(); }
    qint64 doneEntries() const { return m_expansion.doneEntries(); }
    bool isFinished() const { return m_expansion.isFinished(); }
    // False when memory ran out: failure() says so.
    bool step(StepBudget budget) { return m_expansion.produce(budget); }
    WorkOutcome finish(const std::stop_token &stop);
    void cancel() { }
    void commit();
    RuleError failure() const { return {RuleProblem::NotEnoughMemory, totalEntries()}; }

private:
    friend class ExpansionModel;
    RuleApplication(ExpansionModel &model, RuleExpansion &&expansion);

    ExpansionModel *m_model; // null once committed or moved from
    RuleExpansion m_expansion;
    EntryList m_results;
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

    explicit ExpansionModel(QObject *parent = nullptr);

    const EntryList &buffer() const { return m_buffer; }
    const EntryList &results() const { return m_results; }
    const EntryList &list(List which) const { return which == List::Buffer ? m_buffer : m_results; }
    Phase phase() const { return m_phase; }

    // Appends the text unchanged; allowed in both phases.
    std::optional<ListError>
    AddTemplate(QStringView text, const ExpansionLimits &limits = ExpansionLimits::ofThisMachine());

    // Replaces the first token of every template by the rule's variants, clears the buffer and
    // moves to ResultsPending. Allowed in RuleReady only.
    std::optional<RuleError>
    ApplyRule(const ChangeRuleTexts &texts, const QLocale &locale = QLocale(),
              const ExpansionLimits &limits = ExpansionLimits::ofThisMachine());

    // The same as a job done in steps: everything that can be checked first is checked here,
    // and nothing changes until the job is committed.
    std::variant<RuleApplication, RuleError>
    PrepareRule(const ChangeRuleTexts &texts, const QLocale &locale, const ExpansionLimits &limits);
    // Whether a prepared rule holds the lists.
    bool isRuleInProgress() const { return m_ruleInProgress; }

    // Moves the results behind the buffer's entries and returns to RuleReady. Allowed in
    // ResultsPending only.
    std::optional<ListError> ContinueWithResults();

signals:
    void aboutToAppend(ExpansionModel::List list, qsizetype count);
    void appended(ExpansionModel::List list);
    void aboutToReset(ExpansionModel::List list);
    void reset(ExpansionModel::List list);
    void phaseChanged(ExpansionModel::Phase phase);

private:
    friend class RuleApplication;
    void setPhase(Phase phase);
    void completeRule(EntryList &&results, const TokenCensus &census);

    EntryList m_buffer;
    TokenCensus m_bufferCensus;
    EntryList m_results;
    TokenCensus m_resultsCensus;
    Phase m_phase = Phase::RuleReady;
    bool m_ruleInProgress = false;
};
