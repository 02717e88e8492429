#pragma once

#include "expansion_limits.h"
#include "part_list.h"
#include "rule.h"
#include "rule_application.h"
#include "rule_error.h"
#include "undo_history.h"

#include <QLocale>
#include <QObject>
#include <QStringView>

#include <optional>
#include <variant>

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
    // What a rule of these texts would make of the buffer as it is, found as PrepareRule finds
    // it, without making anything: its cost grows with the buffer's parts, not its entries.
    struct RuleForecast
    {
        qint64 entries = 0;
        qint64 templates = 0; // in the buffer
        qint64 withToken = 0; // of them
        qint64 steps = 0; // the numbers each of those makes
        // The first and the last number as the rule writes them; empty where it writes none.
        QString firstNumber;
        QString lastNumber;
    };
    // Or why the rule would be refused (where the memory it needs is known only by making it,
    // that is not checked).
    std::variant<RuleForecast, RuleError> forecastRule(const ChangeRuleTexts &texts,
                                                       const QLocale &locale,
                                                       const ExpansionLimits &limits) const;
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
    // For work that ran short of memory as it went: lets the steps to undo go, the oldest first,
    // until bytes more fit within limits; true when some went and they fit now.
    bool letUndoStepsGoFor(quint64 bytes, const ExpansionLimits &limits);

signals:
    void aboutToAppend(ExpansionModel::List list, qsizetype count);
    void appended(ExpansionModel::List list);
    void aboutToReset(ExpansionModel::List list);
    void reset(ExpansionModel::List list);
    // The entries of the list from first on go: an undo takes back what was appended.
    void aboutToRemove(ExpansionModel::List list, qsizetype first);
    void removed(ExpansionModel::List list);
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
        qint64 withToken = 0; // the templates that hold the token
    };
    // Without a step the rule counts up by 1, and From above To is refused; a step given leads
    // either way, and makes nothing where To lies behind From.
    std::variant<EntryCount, RuleError>
    countEntries(double from, double to, std::optional<double> step, qint64 limit) const;
    // The rule the texts describe, read and counted as both PrepareRule and forecastRule read it.
    struct ReadRule
    {
        double from = 0;
        double step = 1;
        EntryCount count;
    };
    std::variant<ReadRule, RuleError> readRule(const ChangeRuleTexts &texts, const QLocale &locale,
                                               qint64 limit) const;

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
