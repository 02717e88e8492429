#include "expansion_model.h"

#include "text_view.h"

#include <algorithm>
#include <new>
#include <utility>

RuleApplication::RuleApplication(ExpansionModel &model, RuleExpansion &&expansion)
    : m_model(&model), m_expansion(std::move(expansion))
{
    m_model->m_ruleInProgress = true;
}

RuleApplication::RuleApplication(RuleApplication &&other) noexcept
    : m_model(std::exchange(other.m_model, nullptr)),
      m_expansion(std::move(other.m_expansion)),
      m_results(std::move(other.m_results))
{ }

RuleApplication::~RuleApplication()
{
    if (m_model)
        m_model->m_ruleInProgress = false;
}

WorkOutcome RuleApplication::finish(const std::stop_token &)
{
    Q_ASSERT(isFinished());
    m_results = m_expansion.takeResults();
    return WorkOutcome::Finished;
}

void RuleApplication::commit()
{
    Q_ASSERT(m_model && isFinished());
    ExpansionModel *model = std::exchange(m_model, nullptr);
    model->m_ruleInProgress = false;
    model->completeRule(std::move(m_results), m_expansion.resultsCensus());
}

ExpansionModel::ExpansionModel(QObject *parent) : QObject(parent) { }

void ExpansionModel::setPhase(Phase phase)
{
    if (phase == m_phase)
        return;
    m_phase = phase;
    emit phaseChanged(phase);
}

std::optional<ListError> ExpansionModel::AddTemplate(QStringView text,
                                                     const ExpansionLimits &limits)
{
    if (m_ruleInProgress)
        return ListError{ListProblem::RuleInProgress};
    const bool latin1 = fitsLatin1(text);
    const std::size_t needed = m_buffer.bytesToAppend(text.size(), latin1);
    if (!limits.fits(needed))
        return ListError{ListProblem::NotEnoughMemory, needed};
    try {
        m_buffer.reserveAppend(text.size(), latin1);
    } catch (const std::bad_alloc &) {
        return ListError{ListProblem::NotEnoughMemory, needed};
    }
    emit aboutToAppend(List::Buffer, 1);
    m_buffer.append(text); // into the room just taken: it cannot fail
    m_bufferCensus.count(text);
    emit appended(List::Buffer);
    return std::nullopt;
}

std::optional<RuleError> ExpansionModel::ApplyRule(const ChangeRuleTexts &texts,
                                                   const QLocale &locale,
                                                   const ExpansionLimits &limits)
{
    auto prepared = PrepareRule(texts, locale, limits);
    if (auto *error = std::get_if<RuleError>(&prepared))
        return *error;
    auto &application = std::get<RuleApplication>(prepared);
    if (runToEnd(application) != WorkOutcome::Finished)
        return application.failure();
    return std::nullopt;
}

std::variant<RuleApplication, RuleError> ExpansionModel::PrepareRule(const ChangeRuleTexts &texts,
                                                                     const QLocale &locale,
                                                                     const ExpansionLimits &limits)
{
    if (m_ruleInProgress)
        return RuleError{RuleProblem::RuleInProgress};
    if (m_phase != Phase::RuleReady)
        return RuleError{RuleProblem::WrongPhase};
    RuleExpansion::Prepared prepared =
        RuleExpansion::prepare(m_buffer, m_bufferCensus, texts, locale, limits);
    if (auto *error = std::get_if<RuleError>(&prepared))
        return *error;
    return RuleApplication(*this, std::get<RuleExpansion>(std::move(prepared)));
}

void ExpansionModel::completeRule(EntryList &&results, const TokenCensus &census)
{
    Q_ASSERT(m_results.isEmpty());
    const qsizetype count = results.count();
    if (count > 0)
        emit aboutToAppend(List::Results, count);
    m_results = std::move(results);
    m_resultsCensus = census;
    if (count > 0)
        emit appended(List::Results);
    emit aboutToReset(List::Buffer);
    m_buffer.clear();
    m_bufferCensus = {};
    emit reset(List::Buffer);
    setPhase(Phase::ResultsPending);
}

std::optional<ListError> ExpansionModel::ContinueWithResults()
{
    if (m_ruleInProgress)
        return ListError{ListProblem::RuleInProgress};
    if (m_phase != Phase::ResultsPending)
        return ListError{ListProblem::WrongPhase};
    try {
        m_buffer.reserveAppendAll(m_results);
    } catch (const std::bad_alloc &) {
        return ListError{ListProblem::NotEnoughMemory};
    }
    const qsizetype count = m_results.count();
    if (count > 0) {
        emit aboutToReset(List::Results);
        emit aboutToAppend(List::Buffer, count);
        m_buffer.appendAll(std::move(m_results)); // leaves the results empty
        m_bufferCensus.add(m_resultsCensus);
        m_resultsCensus = {};
        emit appended(List::Buffer);
        emit reset(List::Results);
    }
    setPhase(Phase::RuleReady);
    return std::nullopt;
}
