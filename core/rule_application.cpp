#include "rule_application.h"

#include "expansion_model.h"
#include "text_view.h"

#include <algorithm>
#include <limits>
#include <new>
#include <utility>

RuleLease::RuleLease(Key, ExpansionModel &model) : m_model(&model)
{
    Q_ASSERT(!model.m_ruleInProgress);
    model.m_ruleInProgress = true;
}

void RuleLease::Release::operator()(ExpansionModel *model) const
{
    model->m_ruleInProgress = false;
}

const PartList &RuleLease::buffer() const
{
    Q_ASSERT(m_model);
    return m_model->m_buffer;
}

void RuleLease::commit(PartList &&results)
{
    Q_ASSERT(m_model);
    ExpansionModel *model = m_model.release();
    model->m_ruleInProgress = false;
    model->completeRule(std::move(results));
}

RuleApplication::RuleApplication(RuleLease lease, std::shared_ptr<const RuleLevel> level,
                                 qint64 totalEntries, bool storeText, const ExpansionLimits &limits)
    : m_lease(std::move(lease)),
      m_buffer(&m_lease.buffer()),
      m_level(std::move(level)),
      m_totalEntries(totalEntries),
      m_storeText(storeText),
      m_limits(limits)
{
    m_failure.entries = totalEntries;
    if (!m_level)
        m_stage = Stage::Done; // an empty buffer
}

qint64 RuleApplication::doneEntries() const
{
    qint64 done = m_classifiedEntries;
    for (const TextOutcome &text : m_texts)
        done += text.expansion->doneEntries();
    return done;
}

std::variant<RuleApplication, RuleError>
RuleApplication::start(RuleLease lease, std::shared_ptr<const RuleLevel> level, qint64 totalEntries,
                       bool storeText, const ExpansionLimits &limits)
{
    if (storeText && level) {
        if (const std::optional<RuleError> shortage =
                textShortage(lease.buffer(), *level, totalEntries, limits))
            return *shortage;
    }
    return RuleApplication(std::move(lease), std::move(level), totalEntries, storeText, limits);
}

std::optional<RuleError> RuleApplication::textShortage(const PartList &buffer,
                                                       const RuleLevel &level, qint64 entries,
                                                       const ExpansionLimits &limits)
{
    // Every part that holds a token is made into text: its memory is known now. A sum past
    // what can be told is as much as none could hold.
    constexpr quint64 MostBytes = std::numeric_limits<quint64>::max() / 2;
    quint64 bytes = 0;
    for (const ListPart &part : buffer.parts()) {
        if (!part.noneHoldsToken())
            bytes = std::min(bytes + RuleExpansion::bytesFor(part, level), MostBytes);
    }
    if (limits.fits(bytes))
        return std::nullopt;
    return RuleError{.problem = RuleProblem::NotEnoughMemory, .entries = entries, .bytes = bytes};
}

void RuleApplication::expandAsText(const ListPart &source)
{
    // What was made of the part so far goes: all of it becomes text.
    m_parts.erase(m_parts.begin() + std::ptrdiff_t(m_classifyingFirstPart), m_parts.end());
    m_classifiedEntries -= m_partEntries;
    m_partEntries = 0;
    m_texts.reserve(m_texts.size() + 1);
    m_texts.push_back({m_parts.size(), std::make_unique<RuleExpansion>(source, chainFor(source)),
                       source.isAscii() && m_level->ascii});
    m_textBytes += RuleExpansion::bytesFor(source, *m_level);
}

const std::shared_ptr<const RuleChain> &RuleApplication::chainFor(const ListPart &source)
{
    std::shared_ptr<const RuleChain> &chain = m_chains[source.chain()];
    if (!chain)
        chain = RuleChain::extended(source.chain(), m_level);
    return chain;
}

bool RuleApplication::roomForPart()
{
    if (m_parts.size() < m_parts.capacity())
        return true;
    // The table grows as a vector does, and is joined into the results' table at the end.
    const std::size_t parts = std::max<std::size_t>(16, m_parts.capacity() * 2);
    const quint64 bytes = PartList::bytesForParts(parts) + sizeof(ListPart) * m_parts.size();
    if (!m_limits.fits(bytes)) {
        m_failure = RuleError{
            .problem = RuleProblem::NotEnoughMemory, .entries = m_totalEntries, .bytes = bytes};
        m_stage = Stage::Failed;
        return false;
    }
    m_parts.reserve(parts);
    return true;
}

void RuleApplication::endRun(const ListPart &source, qint64 end)
{
    const qint64 count = end - m_run.start;
    if (count > 0) {
        switch (m_run.kind) {
        case RunKind::Kept:
            m_parts.push_back(source.slice(m_run.start, count, m_run.census));
            break;
        case RunKind::WithToken:
        case RunKind::WithoutToken: {
            const TokenPlace tokenAfter =
                m_run.kind == RunKind::WithToken ? TokenPlace::Everywhere : TokenPlace::Nowhere;
            m_parts.push_back(source.expandedBy(
                chainFor(source), {m_run.start, count, m_run.characters, m_run.textKind},
                tokenAfter));
            break;
        }
        case RunKind::None:
        case RunKind::Dropped:
            break;
        }
        if (m_run.kind != RunKind::None && m_run.kind != RunKind::Dropped) {
            m_classifiedEntries += m_parts.back().count();
            m_partEntries += m_parts.back().count();
        }
    }
    m_run = Run{};
    m_run.start = end;
}

bool RuleApplication::classifyTemplates(StepBudget &budget)
{
    const std::vector<ListPart> &parts = m_buffer->parts();
    while (m_classifying < parts.size()) {
        if (budget.entries <= 0 || budget.characters <= 0)
            return false;
        const ListPart &part = parts[m_classifying];
        if (m_template == 0) {
            m_classifyingFirstPart = m_parts.size();
            m_partEntries = 0;
            m_run = Run{};
            if (part.noneHoldsToken()) {
                // The rule passes it on as it is.
                if (!roomForPart())
                    return false;
                m_parts.push_back(part);
                m_classifiedEntries += part.count();
                ++m_classifying;
                continue;
            }
            if (!part.isStored() && m_level->steps == 0) {
                ++m_classifying; // From equals To: its entries make nothing
                continue;
            }
            if (m_storeText) {
                expandAsText(part);
                ++m_classifying;
                continue;
            }
        }
        bool asText = false;
        for (; m_template < part.templates() && budget.entries > 0 && budget.characters > 0;
             ++m_template) {
            const QAnyStringView text = part.templateAt(m_template);
            --budget.entries;
            budget.characters -= text.size() + 1;
            RunKind kind = RunKind::Dropped;
            const bool holdsToken = !part.isStored() || tokenIndex(text) >= 0;
            if (!holdsToken) {
                kind = RunKind::Kept;
            } else if (m_level->steps > 0) {
                const TokenPlace next = tokenAfterRules(text, part.levels(), *m_level);
                if (next == TokenPlace::Varies) {
                    asText = true;
                    break;
                }
                kind = next == TokenPlace::Everywhere ? RunKind::WithToken : RunKind::WithoutToken;
            }
            if (kind != m_run.kind) {
                if (!roomForPart())
                    return false;
                endRun(part, m_template);
                m_run.kind = kind;
            }
            m_run.characters += text.size();
            m_run.census.count(text.size(), holdsToken);
            if (m_run.textKind != TextKind::Wide)
                m_run.textKind = widerKind(m_run.textKind, textKindOf(text));
        }
        if (asText) {
            expandAsText(part);
        } else if (m_template == part.templates()) {
            if (!roomForPart())
                return false;
            endRun(part, m_template);
        } else {
            return false;
        }
        m_template = 0;
        ++m_classifying;
    }
    return true;
}

bool RuleApplication::startExpanding()
{
    if (!m_limits.fits(m_textBytes)) {
        m_failure = RuleError{.problem = RuleProblem::NotEnoughMemory,
                              .entries = m_totalEntries,
                              .bytes = m_textBytes};
        return false;
    }
    m_stage = Stage::Expanding;
    return true;
}

bool RuleApplication::step(StepBudget budget)
{
    try {
        if (m_stage == Stage::Classifying) {
            if (!classifyTemplates(budget))
                return m_stage != Stage::Failed;
            if (!startExpanding())
                return false;
        }
        while (m_expanding < m_texts.size() && m_texts[m_expanding].expansion->isFinished())
            ++m_expanding;
        if (m_expanding == m_texts.size()) {
            m_stage = Stage::Done;
            return true;
        }
        if (!m_texts[m_expanding].expansion->produce(budget))
            return false;
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

void RuleApplication::cancel()
{
    m_texts = std::vector<TextOutcome>();
    m_parts = std::vector<ListPart>();
    m_results = PartList();
}

WorkOutcome RuleApplication::finish(const std::stop_token &)
{
    Q_ASSERT(isFinished());
    try {
        if (m_texts.empty()) {
            m_results = PartList(std::move(m_parts));
            return WorkOutcome::Finished;
        }
        std::vector<ListPart> parts;
        parts.reserve(m_parts.size() + m_texts.size());
        std::size_t next = 0;
        const auto moveUpTo = [&](std::size_t end) {
            for (; next < end; ++next)
                parts.push_back(std::move(m_parts[next]));
        };
        for (TextOutcome &outcome : m_texts) {
            moveUpTo(outcome.at);
            EntryList text = outcome.expansion->takeResults();
            const qint64 count = text.count();
            if (count > 0)
                parts.emplace_back(std::make_shared<EntryList>(std::move(text)), 0, count,
                                   outcome.expansion->resultsCensus(), outcome.ascii);
        }
        moveUpTo(m_parts.size());
        m_parts = {};
        m_results = PartList(std::move(parts));
    } catch (const std::bad_alloc &) {
        return WorkOutcome::Failed;
    }
    return WorkOutcome::Finished;
}
