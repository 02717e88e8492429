#pragma once

#include "change_rule.h"
#include "entry_list.h"
#include "expansion_limits.h"
#include "token_census.h"

#include <QLocale>
#include <QObject>
#include <QStringView>

#include <optional>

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
    std::optional<MemoryShortage>
    AddTemplate(QStringView text, const ExpansionLimits &limits = ExpansionLimits::ofThisMachine());

    // Replaces the first token of every template by the rule's variants, clears the buffer and
    // moves to ResultsPending. Allowed in RuleReady only.
    std::optional<RuleError>
    ApplyRule(const ChangeRuleTexts &texts, const QLocale &locale = QLocale(),
              const ExpansionLimits &limits = ExpansionLimits::ofThisMachine());

    // The same in two halves, for work that is done in steps: nothing changes until
    // CompleteRule, so dropping the expansion leaves the model as it was.
    RuleExpansion::Prepared PrepareRule(const ChangeRuleTexts &texts, const QLocale &locale,
                                        const ExpansionLimits &limits) const;
    void CompleteRule(RuleExpansion &&expansion);

    // Moves the results behind the buffer's entries and returns to RuleReady. Allowed in
    // ResultsPending only.
    std::optional<MemoryShortage> ContinueWithResults();

signals:
    void aboutToAppend(ExpansionModel::List list, qsizetype count);
    void appended(ExpansionModel::List list);
    void aboutToReset(ExpansionModel::List list);
    void reset(ExpansionModel::List list);
    void phaseChanged(ExpansionModel::Phase phase);

private:
    void setPhase(Phase phase);

    EntryList m_buffer;
    TokenCensus m_bufferCensus;
    EntryList m_results;
    TokenCensus m_resultsCensus;
    Phase m_phase = Phase::RuleReady;
};
