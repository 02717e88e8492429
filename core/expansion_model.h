#pragma once

#include "change_rule.h"
#include "entry_list.h"

#include <QLocale>
#include <QStringView>

#include <optional>

// The whole state of the program: the buffer of templates waiting for the next rule, the results
// of the last rule, and the phase that says which of the two list-moving commands is allowed.
class ExpansionModel
{
public:
    enum class Phase { RuleReady, ResultsPending };

    const EntryList &buffer() const { return m_buffer; }
    const EntryList &results() const { return m_results; }
    Phase phase() const { return m_phase; }

    // Appends the text unchanged; allowed in both phases.
    void AddTemplate(QStringView text);

    // Replaces the first token of every template by the rule's variants, clears the buffer and
    // moves to ResultsPending. A refused rule changes nothing. Allowed in RuleReady only.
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
    void ContinueWithResults();

private:
    EntryList m_buffer;
    EntryList m_results;
    Phase m_phase = Phase::RuleReady;
};
