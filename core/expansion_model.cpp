#include "expansion_model.h"

#include "line_scanner.h"
#include "numeric_text.h"
#include "text_view.h"

#include <algorithm>
#include <new>
#include <utility>

ExpansionModel::ExpansionModel(QObject *parent) : QObject(parent) { }

void ExpansionModel::setPhase(Phase phase)
{
    // Listeners hear of real changes only.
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
    if (const std::optional<ListError> tooLong = bufferTooLong(1, limits))
        return tooLong;
    const EntryList::Width width = EntryList::widthOf(text);
    const std::size_t needed = m_buffer.bytesToAppend(text.size(), width);
    if (!roomFor(needed, limits))
        return ListError{ListProblem::NotEnoughMemory, needed};
    try {
        m_buffer.reserveAppend(text.size(), width);
        reserveUndoStep();
    } catch (const std::bad_alloc &) {
        return ListError{ListProblem::NotEnoughMemory, needed};
    }
    const qint64 before = m_buffer.count();
    emit aboutToAppend(List::Buffer, 1);
    m_buffer.append(text); // into the room just taken: it cannot fail
    emit appended(List::Buffer);
    recordAppend(UndoCommand::Add, before);
    return std::nullopt;
}

std::optional<ListError>
ExpansionModel::AddTemplates(QStringView text, const ExpansionLimits &limits, UndoCommand command)
{
    if (m_ruleInProgress)
        return ListError{ListProblem::RuleInProgress};
    EntryList::Size size;
    QStringView line;
    for (LineScanner lines(text); lines.next(line);) {
        ++size.entries;
        size.characters += line.size();
    }
    if (size.entries == 0)
        return std::nullopt;
    if (std::optional<ListError> tooLong = bufferTooLong(size.entries, limits))
        return tooLong;
    // One block that holds the lines exactly, written in place.
    const EntryList::Width width = EntryList::widthOf(text);
    const auto lineBytes = std::size_t(EntryList::BlockWriter::bytesToAddBlock(size, width));
    // The buffer's table of parts grows by one part, in place.
    const std::size_t needed = lineBytes + std::size_t(m_buffer.bytesToReserveParts(1));
    if (!roomFor(needed, limits))
        return ListError{ListProblem::NotEnoughMemory, needed};
    // Everything that takes memory is done before the change is announced: the lines, in one
    // block that holds them exactly, and room for their part in the buffer's table.
    std::shared_ptr<EntryList> shared;
    TokenCensus census;
    try {
        EntryList stored;
        EntryList::BlockWriter writer(stored);
        writer.addBlock(size, width);
        const EntryList::BlockWriter::Room room = writer.room(width);
        const auto fill = [&](auto filler) {
            TokenScanner tokens(text);
            for (LineScanner lines(text); lines.next(line);) {
                auto *to = filler.place(line.size());
                if constexpr (std::is_same_v<decltype(to), char *>)
                    narrowToLatin1(to, line);
                else
                    std::copy(line.utf16(), line.utf16() + line.size(), to);
                filler.close(line.size());
                census.count(line.size(), tokens.holdsToken(line));
            }
            return filler.written();
        };
        writer.commit(room.latin1 ? fill(EntryList::RoomFiller<char>(room))
                                  : fill(EntryList::RoomFiller<char16_t>(room)));
        shared = std::make_shared<EntryList>(std::move(stored));
        m_buffer.reserveParts(1);
        reserveUndoStep();
    } catch (const std::bad_alloc &) {
        return ListError{ListProblem::NotEnoughMemory, needed};
    }
    const qint64 before = m_buffer.count();
    emit aboutToAppend(List::Buffer, size.entries);
    m_buffer.appendPart(ListPart(std::move(shared), 0, size.entries, census));
    emit appended(List::Buffer);
    recordAppend(command, before);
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
    // If the job does not finish, its failure is returned, and destroying it here gives up the
    // lease it still holds.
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
    try {
        reserveUndoStep(); // for the commit, which cannot fail
    } catch (const std::bad_alloc &) {
        return RuleError{RuleProblem::NotEnoughMemory};
    }
    const auto read = readRule(texts, locale, limits.maximumEntries());
    if (const auto *error = std::get_if<RuleError>(&read))
        return *error;
    const bool storeText = m_storage == ResultStorage::Text;
    if (m_buffer.isEmpty())
        return RuleApplication::start(RuleLease({}, *this), nullptr, 0, storeText, limits);
    const auto [from, step, counted] = std::get<ReadRule>(read);
    const auto [steps, entries, withToken] = counted;
    auto level = std::make_shared<const RuleLevel>(
        texts.Prefix, texts.Suffix, RuleLevel::Numbers{from, step}, texts.Pattern, steps);
    return RuleApplication::start(RuleLease({}, *this), std::move(level), entries, storeText,
                                  limits);
}

std::variant<ExpansionModel::ReadRule, RuleError>
ExpansionModel::readRule(const ChangeRuleTexts &texts, const QLocale &locale, qint64 limit) const
{
    // The texts are read in a fixed order: To, the pattern, then From and the step (only when
    // there is a template to expand).
    const std::optional<double> to = ParseNumber(texts.To, locale);
    if (!to)
        return RuleError{.problem = RuleProblem::ToNotANumber,
                         .emptyText = texts.To.trimmed().isEmpty()};
    if (m_buffer.isEmpty())
        return ReadRule{};
    const std::optional<double> from = ParseNumber(texts.From, locale);
    if (!from)
        return RuleError{.problem = RuleProblem::FromNotANumber,
                         .emptyText = texts.From.trimmed().isEmpty()};
    std::optional<double> step;
    if (!texts.Step.isEmpty()) {
        step = ParseNumber(texts.Step, locale);
        if (!step)
            return RuleError{.problem = RuleProblem::StepNotANumber};
    }
    const auto counted = countEntries(*from, *to, step, limit);
    if (const auto *error = std::get_if<RuleError>(&counted))
        return *error;
    return ReadRule{*from, step.value_or(1), std::get<EntryCount>(counted)};
}

std::variant<ExpansionModel::RuleForecast, RuleError>
ExpansionModel::forecastRule(const ChangeRuleTexts &texts, const QLocale &locale,
                             const ExpansionLimits &limits) const
{
    if (m_ruleInProgress)
        return RuleError{RuleProblem::RuleInProgress};
    if (m_phase != Phase::RuleReady)
        return RuleError{RuleProblem::WrongPhase};
    const auto read = readRule(texts, locale, limits.maximumEntries());
    if (const auto *error = std::get_if<RuleError>(&read))
        return *error;
    const auto [from, step, counted] = std::get<ReadRule>(read);
    RuleForecast forecast{.entries = counted.entries,
                          .templates = m_buffer.count(),
                          .withToken = counted.withToken,
                          .steps = counted.steps,
                          .firstNumber = {},
                          .lastNumber = {}};
    if (forecast.withToken > 0 && counted.steps > 0) {
        // The numbers as the rule itself writes them.
        const RuleLevel level(texts.Prefix, texts.Suffix, {from, step}, texts.Pattern,
                              counted.steps);
        level.numberPattern.appendTo(level.valueAfter(0), forecast.firstNumber);
        level.numberPattern.appendTo(level.valueAfter(counted.steps - 1), forecast.lastNumber);
    }
    return forecast;
}

std::variant<ExpansionModel::EntryCount, RuleError>
ExpansionModel::countEntries(double from, double to, std::optional<double> step, qint64 limit) const
{
    const TokenCensus census = m_buffer.census();
    const qint64 withToken = census.withToken;
    const qint64 withoutToken = m_buffer.count() - withToken;
    qint64 steps = 0;
    if (withToken > 0) {
        const auto counted =
            step ? stepsFromTo({from, *step}, to, limit) : stepsFromTo(from, to, limit);
        if (const auto *problem = std::get_if<RuleProblem>(&counted))
            return rangeRefused(*problem, {.from = from,
                                           .to = to,
                                           .step = step.value_or(1),
                                           .withToken = withToken,
                                           .withoutToken = withoutToken,
                                           .limit = limit});
        steps = std::get<qint64>(counted);
    }
    const RuleTotal entries = RuleLevel::entriesOf(steps, withToken, withoutToken);
    // Under a limit near the range of qint64, the count itself could overflow.
    if (entries.overflow)
        return RuleError{.problem = RuleProblem::TooManyEntries, .limit = limit, .steps = steps};
    if (entries.value > limit)
        return RuleError{
            .problem = RuleProblem::TooManyEntries, .entries = entries.value, .limit = limit};
    return EntryCount{steps, entries.value, withToken};
}

void ExpansionModel::completeRule(PartList &&results)
{
    Q_ASSERT(m_results.isEmpty());
    const qint64 count = results.count();
    if (count > 0)
        emit aboutToAppend(List::Results, count);
    m_results = std::move(results);
    if (count > 0)
        emit appended(List::Results);
    emit aboutToReset(List::Buffer);
    if (m_keepsUndoSteps)
        m_history.recordApply(std::exchange(m_buffer, PartList()));
    else
        m_buffer.clear();
    emit reset(List::Buffer);
    setPhase(Phase::ResultsPending);
    if (m_keepsUndoSteps)
        emit undoStepsChanged();
}

std::optional<ListError> ExpansionModel::bufferTooLong(qint64 added,
                                                       const ExpansionLimits &limits) const
{
    const qint64 limit = limits.maximumEntries();
    const qint64 count = m_buffer.count();
    // Subtracting avoids the overflow that count + added could cause. With a limit of 100 and 97
    // entries, 3 more fit and 4 are refused with 101 reported. A list already over the limit makes
    // the difference negative, so even adding 0 is refused.
    if (added <= limit - count)
        return std::nullopt;
    return ListError{
        .problem = ListProblem::TooManyEntries, .entries = count + added, .limit = limit};
}

std::optional<ListError> ExpansionModel::ContinueWithResults(const ExpansionLimits &limits)
{
    if (m_ruleInProgress)
        return ListError{ListProblem::RuleInProgress};
    if (m_phase != Phase::ResultsPending)
        return ListError{ListProblem::WrongPhase};
    const qint64 count = m_results.count();
    if (const std::optional<ListError> tooLong = bufferTooLong(count, limits))
        return tooLong;
    const qint64 before = m_buffer.count();
    try {
        reserveUndoStep();
    } catch (const std::bad_alloc &) {
        return ListError{ListProblem::NotEnoughMemory};
    }
    if (count > 0) {
        // The parts are moved, not their entries: only the buffer's table of parts grows.
        // Into an empty buffer the results' table moves as it is.
        const std::size_t parts = m_buffer.isEmpty() ? 0 : m_results.parts().size();
        const quint64 bytes = m_buffer.bytesToReserveParts(parts);
        if (!roomFor(bytes, limits))
            return ListError{ListProblem::NotEnoughMemory, bytes};
        try {
            m_buffer.reserveParts(parts);
        } catch (const std::bad_alloc &) {
            return ListError{ListProblem::NotEnoughMemory, bytes};
        }
        emit aboutToReset(List::Results);
        emit aboutToAppend(List::Buffer, count);
        if (m_buffer.isEmpty())
            m_buffer = std::move(m_results);
        else
            m_buffer.appendAll(std::move(m_results)); // into the room just taken: it cannot fail
        m_results.clear();
        emit appended(List::Buffer);
        emit reset(List::Results);
    }
    setPhase(Phase::RuleReady);
    recordAppend(UndoCommand::Continue, before);
    return std::nullopt;
}

void ExpansionModel::setKeepsUndoSteps(bool keeps)
{
    m_keepsUndoSteps = keeps;
    if (!keeps && (m_history.canUndo() || m_history.canRedo())) {
        m_history.clear();
        emit undoStepsChanged();
    }
}

void ExpansionModel::reserveUndoStep()
{
    if (m_keepsUndoSteps)
        m_history.reserveStep();
}

void ExpansionModel::recordAppend(UndoCommand command, qint64 bufferCount)
{
    if (!m_keepsUndoSteps)
        return;
    m_history.recordAppend(command, bufferCount);
    emit undoStepsChanged();
}

bool ExpansionModel::roomFor(quint64 bytes, const ExpansionLimits &limits)
{
    if (limits.fits(bytes))
        return true;
    // The steps let go only where that is enough. Memory that they give back and the system
    // does not yet count as available (the allocator may keep it) is counted here.
    const quint64 held = m_history.heldBytes(m_buffer, m_results);
    const auto less = [bytes](quint64 released) { return bytes > released ? bytes - released : 0; };
    if (held == 0 || !limits.fits(less(held)))
        return false;
    const std::optional<quint64> availableBefore = limits.available();
    bool fits = false;
    bool letGo = false;
    while (!fits && m_history.letGoOldest()) {
        letGo = true;
        const quint64 released = held - std::min(held, m_history.heldBytes(m_buffer, m_results));
        const std::optional<quint64> available = limits.available();
        const quint64 seen = availableBefore && available && *available > *availableBefore
                                 ? *available - *availableBefore
                                 : 0;
        fits = limits.fits(less(released - std::min(released, seen)));
    }
    if (letGo)
        emit undoStepsChanged();
    return fits;
}

bool ExpansionModel::letUndoStepsGoFor(quint64 bytes, const ExpansionLimits &limits)
{
    if (m_ruleInProgress || limits.fits(bytes))
        return false;
    return roomFor(bytes, limits);
}

std::optional<ListError> ExpansionModel::undo(const ExpansionLimits &limits)
{
    if (m_ruleInProgress)
        return ListError{ListProblem::RuleInProgress};
    if (!m_history.canUndo())
        return std::nullopt;
    const quint64 bytes = m_history.bytesToUndo(m_buffer);
    if (!limits.fits(bytes))
        return ListError{ListProblem::NotEnoughMemory, bytes};
    return stepThroughHistory(true, bytes);
}

std::optional<ListError> ExpansionModel::redo(const ExpansionLimits &limits)
{
    if (m_ruleInProgress)
        return ListError{ListProblem::RuleInProgress};
    if (!m_history.canRedo())
        return std::nullopt;
    const quint64 bytes = m_history.bytesToRedo(m_buffer);
    if (!limits.fits(bytes))
        return ListError{ListProblem::NotEnoughMemory, bytes};
    return stepThroughHistory(false, bytes);
}

std::optional<ListError> ExpansionModel::stepThroughHistory(bool back, quint64 bytes)
{
    const UndoCommand command = *(back ? m_history.undoCommand() : m_history.redoCommand());
    // Apply and Continue move entries between the lists; the others take entries off the end of
    // the buffer, or append them again, and are announced so, so that views keep their place.
    const bool both = command == UndoCommand::Apply || command == UndoCommand::Continue;
    const qint64 count = m_buffer.count();
    const qint64 changed = back ? count - m_history.bufferCountBefore() : m_history.entriesToRedo();
    const auto aboutToChange = [this, both, back, count, changed] {
        if (both) {
            emit aboutToReset(List::Buffer);
            emit aboutToReset(List::Results);
        } else if (back) {
            emit aboutToRemove(List::Buffer, count - changed);
        } else {
            emit aboutToAppend(List::Buffer, changed);
        }
    };
    try {
        if (back)
            m_history.undo({m_buffer, m_results}, aboutToChange);
        else
            m_history.redo({m_buffer, m_results}, aboutToChange);
    } catch (const std::bad_alloc &) {
        return ListError{ListProblem::NotEnoughMemory, bytes};
    }
    if (both) {
        emit reset(List::Results);
        emit reset(List::Buffer);
        // Undoing Apply, or doing Continue again, makes the rule ready; the other two leave
        // results pending.
        setPhase(back == (command == UndoCommand::Apply) ? Phase::RuleReady
                                                         : Phase::ResultsPending);
    } else if (back) {
        emit removed(List::Buffer);
    } else {
        emit appended(List::Buffer);
    }
    emit undoStepsChanged();
    return std::nullopt;
}
