#include "expansion_model.h"

void ExpansionModel::AddTemplate(QStringView text)
{
    m_buffer.append(text);
}

std::optional<RuleError> ExpansionModel::ApplyRule(const ChangeRuleTexts &texts,
                                                   const QLocale &locale,
                                                   const ExpansionLimits &limits)
{
    RuleExpansion::Prepared prepared = PrepareRule(texts, locale, limits);
    if (auto *error = std::get_if<RuleError>(&prepared))
        return *error;
    auto &expansion = std::get<RuleExpansion>(prepared);
    expansion.produce(expansion.totalEntries());
    CompleteRule(std::move(expansion));
    return std::nullopt;
}

RuleExpansion::Prepared ExpansionModel::PrepareRule(const ChangeRuleTexts &texts,
                                                    const QLocale &locale,
                                                    const ExpansionLimits &limits) const
{
    Q_ASSERT(m_phase == Phase::RuleReady);
    return RuleExpansion::prepare(m_buffer, texts, locale, limits);
}

void ExpansionModel::CompleteRule(RuleExpansion &&expansion)
{
    Q_ASSERT(expansion.isFinished());
    m_results.appendAll(expansion.takeResults());
    m_phase = Phase::ResultsPending;
    m_buffer.clear();
}

void ExpansionModel::ContinueWithResults()
{
    Q_ASSERT(m_phase == Phase::ResultsPending);
    m_buffer.appendAll(std::move(m_results)); // leaves the results empty
    m_phase = Phase::RuleReady;
}
