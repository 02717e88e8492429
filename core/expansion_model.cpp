#include "expansion_model.h"

#include "text_view.h"

#include <algorithm>
#include <new>

ExpansionModel::ExpansionModel(QObject *parent) : QObject(parent) { }

void ExpansionModel::setPhase(Phase phase)
{
    if (phase == m_phase)
        return;
    m_phase = phase;
    emit phaseChanged(phase);
}

std::optional<MemoryShortage> ExpansionModel::AddTemplate(QStringView text,
                                                          const ExpansionLimits &limits)
{
    const bool latin1 = fitsLatin1(text);
    const std::size_t needed = m_buffer.bytesToAppend(text.size(), latin1);
    if (!limits.fits(needed))
        return MemoryShortage{needed};
    try {
        m_buffer.reserveAppend(text.size(), latin1);
    } catch (const std::bad_alloc &) {
        return MemoryShortage{needed};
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
    RuleExpansion::Prepared prepared = PrepareRule(texts, locale, limits);
    if (auto *error = std::get_if<RuleError>(&prepared))
        return *error;
    auto &expansion = std::get<RuleExpansion>(prepared);
    // Templates that make no entry (From equals To) take no budget: the last may come after
    // the last entry.
    while (!expansion.isFinished()) {
        if (!expansion.produce(std::max<qsizetype>(expansion.totalEntries(), 1)))
            return RuleError{RuleProblem::NotEnoughMemory, expansion.totalEntries()};
    }
    CompleteRule(std::move(expansion));
    return std::nullopt;
}

RuleExpansion::Prepared ExpansionModel::PrepareRule(const ChangeRuleTexts &texts,
                                                    const QLocale &locale,
                                                    const ExpansionLimits &limits) const
{
    Q_ASSERT(m_phase == Phase::RuleReady);
    return RuleExpansion::prepare(m_buffer, m_bufferCensus, texts, locale, limits);
}

void ExpansionModel::CompleteRule(RuleExpansion &&expansion)
{
    Q_ASSERT(expansion.isFinished());
    Q_ASSERT(m_results.isEmpty());
    EntryList results = expansion.takeResults();
    const qsizetype count = results.count();
    if (count > 0)
        emit aboutToAppend(List::Results, count);
    m_results = std::move(results);
    m_resultsCensus = expansion.resultsCensus();
    if (count > 0)
        emit appended(List::Results);
    emit aboutToReset(List::Buffer);
    m_buffer.clear();
    m_bufferCensus = {};
    emit reset(List::Buffer);
    setPhase(Phase::ResultsPending);
}

std::optional<MemoryShortage> ExpansionModel::ContinueWithResults()
{
    Q_ASSERT(m_phase == Phase::ResultsPending);
    try {
        m_buffer.reserveAppendAll(m_results);
    } catch (const std::bad_alloc &) {
        return MemoryShortage{};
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
