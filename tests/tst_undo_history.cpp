/*
 * Checks the undo and redo steps of an ExpansionModel: scripts of short text commands change the
 * model, a snapshot is taken of what it shows, and walking back and forth must bring the same
 * snapshots again. The model's commands return an error or nothing, so a negated call in a check
 * means success. Steps are kept only after setKeepsUndoSteps(true), which is why nearly every test
 * starts with it. Later tests give the model little memory, by a made-up limit or by a child
 * process in a control group, and check that old steps are given up while the newest stay.
 */
#include "child_process.h"
#include "list_texts.h"
#include "memory_control_group.h"
#include "rows_in_both_widths.h"

#include "core/expansion_model.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

using Phase = ExpansionModel::Phase;

namespace {

// What the user sees of the model: both lists and the phase.
struct Seen
{
    // Snapshots hold copies of the entries and not views of the model, so they stay as they were
    // while the model changes.
    QStringList buffer;
    QStringList results;
    Phase phase;

    explicit Seen(const ExpansionModel &model)
        : buffer(entries(model.buffer())), results(entries(model.results())), phase(model.phase())
    { }
    // Compares both lists and the phase, so a walk that restores the entries but not the phase
    // fails.
    friend bool operator==(const Seen &, const Seen &) = default;
};

// QCOMPARE finds this by its argument type and prints both sides with it when they differ, for
// example "buffer [a{*}|b], results [], rule ready". QTest frees the string returned. The three
// texts go in with a single arg call, so a percent sign in an entry is not taken for another place
// to fill.
char *toString(const Seen &seen)
{
    return QTest::toString(u"buffer [%1], results [%2], %3"_s.arg(
        seen.buffer.join(u'|'), seen.results.join(u'|'),
        seen.phase == Phase::RuleReady ? u"rule ready"_s : u"results pending"_s));
}

// Runs one command of a script: "add TEXT", "paste LINES", "drop LINES", "apply FROM TO" or
// "continue"; false when the model refused it.
bool run(ExpansionModel &model, const QString &command, const ExpansionLimits &limits)
{
    const QString verb = command.section(u' ', 0, 0);
    // Everything behind the first space, with further spaces and line breaks kept, so "paste a\nb"
    // hands over both lines.
    const QString rest = command.section(u' ', 1);
    if (verb == u"add")
        return !model.AddTemplate(rest, limits);
    if (verb == u"paste")
        return !model.AddTemplates(rest, limits, UndoCommand::PasteTemplates);
    if (verb == u"drop")
        return !model.AddTemplates(rest, limits, UndoCommand::Drop);
    // "apply 1 3" splits into From "1" and To "3". The pattern is fixed at two digits, so "apply 0
    // 2" turns "a{*}" into "a00" and "a01": To itself is not reached.
    if (verb == u"apply")
        return !model.ApplyRule(
            {.From = rest.section(u' ', 0, 0), .To = rest.section(u' ', 1, 1), .Pattern = u"00"_s},
            QLocale::c(), limits);
    if (verb == u"continue")
        return !model.ContinueWithResults(limits);
    // A misspelt verb ends the program, as returning false would pass for a refusal by the model.
    qFatal("unknown command %s", qPrintable(command));
}

// The step a command is expected to leave. What is none of the other verbs counts as Continue,
// which holds because the scripts go through run first, and that stops at an unknown verb.
UndoCommand commandOf(const QString &command)
{
    const QString verb = command.section(u' ', 0, 0);
    if (verb == u"add")
        return UndoCommand::Add;
    if (verb == u"paste")
        return UndoCommand::PasteTemplates;
    if (verb == u"drop")
        return UndoCommand::Drop;
    return verb == u"apply" ? UndoCommand::Apply : UndoCommand::Continue;
}

// Its first character is outside Latin-1, which is what makes the lists store text in UTF-16.
const QString WideEntry = u"\u4e00 wide"_s;

} // namespace

class TestUndoHistory : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void undoAndRedoWalkEveryCommand_data();
    void undoAndRedoWalkEveryCommand();
    void refusedCommandLeavesNoStep_data();
    void refusedCommandLeavesNoStep();
    void cancelledRuleLeavesNoStep();
    void newCommandEndsTheStepsForward();
    void noStepsUnlessKept();
    void undoIsRefusedWhileARuleRuns();
    void stepsAnnounceWhatChanges();
    void shortMemoryLetsGoOfTheOldestSteps();
    void stepsThatCannotHelpAreKept();
    void letsGoOfStepsUnderAControlGroupLimit();
    void ruleShortOfMemoryLetsGoOfSteps();
};

void TestUndoHistory::undoAndRedoWalkEveryCommand_data()
{
    // Whether entries with wide text are in the buffer before the script starts, so that the same
    // walk is made over both ways of storing text.
    QTest::addColumn<bool>("wideFirst");
    QTest::addColumn<QStringList>("script");

    // clang-format off
    RowInBothWidths("add twice") << QStringList{"add a{*}", "add a{*}"};
    RowInBothWidths("paste and drop") << QStringList{"paste p{*}\nq\n", "drop d1\r\nd2{*}", "add e"};
    RowInBothWidths("apply and continue") << QStringList{"add a{*}b{*}", "apply 1 3", "continue", "apply 0 2"};
    // Adding and pasting between the rule and Continue gives steps that start and end with results
    // pending.
    RowInBothWidths("added while results pending") << QStringList{"add x{*}", "apply 0 3", "add y{*}", "paste z\nw{*}", "continue", "add last"};
    // From 5 to 5 is no number at all, so the rule has no results, and undoing it has to bring the
    // templates back from the step alone.
    RowInBothWidths("From equal to To empties the buffer") << QStringList{"paste a{*}\nb{*}\nplain", "apply 5 5"};
    // The rule has nothing to work on, yet it must leave a step like any other: the test checks
    // for one after each command.
    RowInBothWidths("apply an empty buffer") << QStringList{"apply 0 2", "continue", "add a{*}"};
    RowInBothWidths("add after the results came back") << QStringList{"add a{*}", "apply 0 2", "continue", "add b", "add c{*}"};
    // clang-format on
}

void TestUndoHistory::undoAndRedoWalkEveryCommand()
{
    QFETCH(bool, wideFirst);
    QFETCH(QStringList, script);
    const ExpansionLimits limits = ExpansionLimits::unchecked();
    ExpansionModel model;
    // This has to come before the first command, since a command run without it leaves no step.
    model.setKeepsUndoSteps(true);
    if (wideFirst) {
        QVERIFY(!model.AddTemplate(WideEntry, limits));
        QVERIFY(!model.AddTemplate(u"w{*}"_s, limits));
    }

    // states[i] is what was seen before command i, and states[i + 1] what was seen after it, so
    // there is one more snapshot than there are commands. The wide entries, if any, are already in
    // the first.
    std::vector<Seen> states{Seen(model)};
    for (const QString &command : script) {
        QVERIFY2(run(model, command, limits), qPrintable(command));
        QCOMPARE(model.undoCommand(), commandOf(command));
        // Each new command must leave nothing to redo.
        QCOMPARE(model.redoCommand(), std::nullopt);
        states.emplace_back(model);
    }
    // All the way back, and forward again; then back half way and forward.
    for (qsizetype step = script.size(); step-- > 0;) {
        // The loop compares first and counts down afterwards, so a script of three commands gives
        // steps 2, 1 and 0 here, and undoing step 2 must lead to states[2].
        QCOMPARE(model.undoCommand(), commandOf(script[step]));
        QVERIFY(!model.undo(limits));
        QCOMPARE(Seen(model), states[std::size_t(step)]);
        QCOMPARE(model.redoCommand(), commandOf(script[step]));
    }
    // The two entries added before the script have steps of their own, and these must still be
    // there below the walk.
    QCOMPARE(model.undoCommand(), wideFirst ? std::optional(UndoCommand::Add) : std::nullopt);
    for (qsizetype step = 0; step < script.size(); ++step) {
        QVERIFY(!model.redo(limits));
        QCOMPARE(Seen(model), states[std::size_t(step) + 1]);
    }
    QCOMPARE(model.redoCommand(), std::nullopt);
    // Rounded down: for a script of five commands this is 2, so steps 4, 3 and 2 are undone and
    // states[2] is what must be seen.
    const qsizetype half = script.size() / 2;
    for (qsizetype step = script.size(); step-- > half;)
        QVERIFY(!model.undo(limits));
    QCOMPARE(Seen(model), states[std::size_t(half)]);
    for (qsizetype step = half; step < script.size(); ++step)
        QVERIFY(!model.redo(limits));
    QCOMPARE(Seen(model), states.back());
    // The lists work on as before: a command after the walk adds to what is there.
    states.back().buffer.append(u"after"_s);
    // Some scripts end with results pending and others with a rule ready; adding must work in
    // both, and on lists that the walk has rebuilt.
    QVERIFY(!model.AddTemplate(u"after"_s, limits));
    QCOMPARE(Seen(model), states.back());
}

void TestUndoHistory::refusedCommandLeavesNoStep_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("add past the list's length") << u"add more"_s;
    QTest::newRow("paste past the list's length") << u"paste a\nb"_s;
    QTest::newRow("drop past the list's length") << u"drop a\nb"_s;
    // From lies above To, so this one is refused for its numbers and not for the length of the
    // list.
    QTest::newRow("rule refused") << u"apply 3 1"_s;
}

void TestUndoHistory::refusedCommandLeavesNoStep()
{
    QFETCH(QString, command);
    // A list of at most two entries, full, with a step back and a step forward.
    const ExpansionLimits limits = ExpansionLimits::unchecked().withMaximumEntries(2);
    ExpansionModel model;
    model.setKeepsUndoSteps(true);
    QVERIFY(run(model, u"paste a{*}\nb{*}"_s, limits));
    // The list is already full, so the third entry goes in under limits without a maximum. Undoing
    // it leaves two entries, with a paste to undo and an add to redo.
    QVERIFY(run(model, u"add c"_s, ExpansionLimits::unchecked()));
    QVERIFY(!model.undo(limits));
    const Seen before(model);
    // Made after the setup, so that it counts only what the refused command announces.
    QSignalSpy changes(&model, &ExpansionModel::undoStepsChanged);

    QVERIFY(!run(model, command, limits));
    QCOMPARE(Seen(model), before);
    QCOMPARE(changes.count(), 0);
    QCOMPARE(model.undoCommand(), UndoCommand::PasteTemplates);
    QCOMPARE(model.redoCommand(), UndoCommand::Add); // the step forward is kept too
    // Continue is refused in the wrong phase.
    QVERIFY(!run(model, u"continue"_s, limits));
    // Continue needs pending results, and here a rule is ready. This refusal must leave the steps
    // alone as well.
    QCOMPARE(model.undoCommand(), UndoCommand::PasteTemplates);
    QCOMPARE(model.redoCommand(), UndoCommand::Add);
}

void TestUndoHistory::cancelledRuleLeavesNoStep()
{
    const ExpansionLimits limits = ExpansionLimits::unchecked();
    ExpansionModel model;
    model.setKeepsUndoSteps(true);
    QVERIFY(run(model, u"add a{*}"_s, limits));
    {
        // The rule covers 1,000 numbers and the one step below is allowed 10 entries, so it cannot
        // have finished when it goes out of scope.
        auto prepared = model.PrepareRule({.From = u"0"_s, .To = u"1000"_s}, QLocale::c(), limits);
        QVERIFY(std::holds_alternative<RuleApplication>(prepared));
        std::get<RuleApplication>(prepared).step({.entries = 10, .characters = 100});
    } // dropped unfinished, as Cancel drops it
    QCOMPARE(model.undoCommand(), UndoCommand::Add);
    QCOMPARE(model.phase(), Phase::RuleReady);
    // This also shows that the dropped rule no longer counts as running, since undo is refused
    // while one is.
    QVERIFY(!model.undo(limits));
    QVERIFY(model.buffer().isEmpty());
    QCOMPARE(model.undoCommand(), std::nullopt);
}

void TestUndoHistory::newCommandEndsTheStepsForward()
{
    const ExpansionLimits limits = ExpansionLimits::unchecked();
    ExpansionModel model;
    model.setKeepsUndoSteps(true);
    QVERIFY(run(model, u"add a{*}"_s, limits));
    QVERIFY(run(model, u"apply 0 2"_s, limits));
    QVERIFY(!model.undo(limits));
    QCOMPARE(model.redoCommand(), UndoCommand::Apply);
    // Undoing the rule left it as a step forward; a new command makes it meaningless, as the
    // buffer is no longer the one the rule ran on.
    QVERIFY(run(model, u"add b"_s, limits));
    QCOMPARE(model.redoCommand(), std::nullopt);
    QCOMPARE(entries(model.buffer()), (QStringList{u"a{*}"_s, u"b"_s}));
    QVERIFY(!model.redo(limits)); // nothing to redo: nothing changes
    QCOMPARE(entries(model.buffer()), (QStringList{u"a{*}"_s, u"b"_s}));
    QVERIFY(model.results().isEmpty());
}

void TestUndoHistory::noStepsUnlessKept()
{
    const ExpansionLimits limits = ExpansionLimits::unchecked();
    ExpansionModel model;
    QVERIFY(run(model, u"add a{*}"_s, limits));
    QVERIFY(run(model, u"apply 0 2"_s, limits));
    QCOMPARE(model.undoCommand(), std::nullopt);
    // With nothing to undo the call does nothing and reports no error.
    QVERIFY(!model.undo(limits));
    // The results are those of the rule, so the call above took nothing back.
    QCOMPARE(entries(model.results()), (QStringList{u"a00"_s, u"a01"_s}));
    // Turned off, the steps kept so far go.
    model.setKeepsUndoSteps(true);
    QVERIFY(run(model, u"add b"_s, limits));
    model.setKeepsUndoSteps(false);
    QCOMPARE(model.undoCommand(), std::nullopt);
}

void TestUndoHistory::undoIsRefusedWhileARuleRuns()
{
    const ExpansionLimits limits = ExpansionLimits::unchecked();
    ExpansionModel model;
    model.setKeepsUndoSteps(true);
    QVERIFY(run(model, u"add a{*}"_s, limits));
    // The prepared rule stays alive until the end of the test, and with it the state in which undo
    // is refused. No step of it needs to have run.
    auto prepared = model.PrepareRule({.From = u"0"_s, .To = u"2"_s}, QLocale::c(), limits);
    QVERIFY(std::holds_alternative<RuleApplication>(prepared));
    QCOMPARE(model.undo(limits), ListError{ListProblem::RuleInProgress});
    QCOMPARE(entries(model.buffer()), QStringList{u"a{*}"_s});
}

void TestUndoHistory::stepsAnnounceWhatChanges()
{
    const ExpansionLimits limits = ExpansionLimits::unchecked();
    ExpansionModel model;
    model.setKeepsUndoSteps(true);
    QVERIFY(run(model, u"add a{*}"_s, limits));
    QVERIFY(run(model, u"paste b\nc"_s, limits));
    // The spies are made after the first two commands, so their counts start with the undo.
    QSignalSpy aboutToRemove(&model, &ExpansionModel::aboutToRemove);
    QSignalSpy removed(&model, &ExpansionModel::removed);
    QSignalSpy aboutToAppend(&model, &ExpansionModel::aboutToAppend);
    QSignalSpy appended(&model, &ExpansionModel::appended);
    QSignalSpy aboutToReset(&model, &ExpansionModel::aboutToReset);
    QSignalSpy reset(&model, &ExpansionModel::reset);
    QSignalSpy phase(&model, &ExpansionModel::phaseChanged);
    QSignalSpy steps(&model, &ExpansionModel::undoStepsChanged);
    // Undoing the paste takes its entries off the end of the buffer, and says from where.
    QVERIFY(!model.undo(limits));
    QCOMPARE(aboutToRemove.count(), 1);
    QCOMPARE(aboutToRemove.at(0).at(0).value<ExpansionModel::List>(), ExpansionModel::List::Buffer);
    // The place of the first entry removed: "a{*}" stays at 0, and "b" and "c" go from 1 on.
    QCOMPARE(aboutToRemove.at(0).at(1).value<qsizetype>(), 1);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(steps.count(), 1);
    // Doing it again appends them.
    QVERIFY(!model.redo(limits));
    QCOMPARE(aboutToAppend.count(), 1);
    // Here the second argument is the number of entries to come, "b" and "c", and not a place.
    QCOMPARE(aboutToAppend.at(0).at(1).value<qsizetype>(), 2);
    QCOMPARE(appended.count(), 1);
    // Taking off and appending at the end must be enough for a paste; a reset would make a view
    // start over.
    QCOMPARE(aboutToReset.count(), 0);
    QCOMPARE(phase.count(), 0);
    // Undoing Apply changes both lists, and the phase.
    QVERIFY(run(model, u"apply 0 2"_s, limits));
    // Cleared so that what the rule itself announced is not counted with its undo.
    aboutToReset.clear();
    reset.clear();
    phase.clear();
    QVERIFY(!model.undo(limits));
    // One for each list: the results go and the templates come back.
    QCOMPARE(aboutToReset.count(), 2);
    QCOMPARE(reset.count(), 2);
    QCOMPARE(phase.count(), 1);
    // Undoing the rule goes from results pending back to a rule ready, and the signal carries the
    // new phase.
    QCOMPARE(phase.at(0).at(0).value<Phase>(), Phase::RuleReady);
}

void TestUndoHistory::shortMemoryLetsGoOfTheOldestSteps()
{
    const ExpansionLimits limits = ExpansionLimits::unchecked();
    ExpansionModel model;
    model.setKeepsUndoSteps(true);
    // 25 MB of templates, which a step alone holds once a rule of no numbers has emptied the
    // buffer.
    QVERIFY(run(model, u"paste "_s + u"template number {*} of a long list\n"_s.repeated(600'000),
                limits));
    QVERIFY(run(model, u"apply 5 5"_s, limits));
    QVERIFY(run(model, u"continue"_s, limits));
    QVERIFY(run(model, u"add late"_s, limits));
    // Room for a small paste only once the oldest steps have let go of those templates.
    const ExpansionLimits scarce = ExpansionLimits::withAvailable((quint64(64) << 20) + 4096);
    // There is no line break in this text, so it is one entry of 8,000 characters. Succeeding here
    // means that the model let go of steps by itself.
    QVERIFY(!model.AddTemplates(u"more"_s.repeated(2000), scarce));
    QCOMPARE(entries(model.buffer()), (QStringList{u"late"_s, u"more"_s.repeated(2000)}));
    // The newest steps are kept.
    QCOMPARE(model.undoCommand(), UndoCommand::PasteTemplates);
    QVERIFY(!model.undo(limits));
    QCOMPARE(model.undoCommand(), UndoCommand::Add);
    QVERIFY(!model.undo(limits));
    QCOMPARE(model.undoCommand(), UndoCommand::Continue);
    // Three steps are left of five. The rule and the first paste are gone, so undoing stops with
    // the results still pending, although the templates of that first paste can no longer be
    // brought back.
    QVERIFY(!model.undo(limits));
    QCOMPARE(model.phase(), Phase::ResultsPending);
    QCOMPARE(model.undoCommand(), std::nullopt);
}

void TestUndoHistory::stepsThatCannotHelpAreKept()
{
    const ExpansionLimits limits = ExpansionLimits::unchecked();
    ExpansionModel model;
    model.setKeepsUndoSteps(true);
    QVERIFY(run(model, u"paste a{*}\nb{*}"_s, limits));
    QVERIFY(run(model, u"apply 0 2"_s, limits));
    // A paste that needs more than the steps hold is refused, and they stay.
    const ExpansionLimits scarce = ExpansionLimits::withAvailable((quint64(64) << 20) + 4096);
    // Here 100,000 entries are asked for, while the steps hold just two small templates. Giving
    // those up would cost the user the undo and still not make room.
    const std::optional<ListError> refused =
        model.AddTemplates(u"more\n"_s.repeated(100'000), scarce);
    QVERIFY(refused && refused->problem == ListProblem::NotEnoughMemory);
    QCOMPARE(model.undoCommand(), UndoCommand::Apply);
    // The step must still work, not just be listed: undoing it brings both templates back.
    QVERIFY(!model.undo(limits));
    QCOMPARE(entries(model.buffer()), (QStringList{u"a{*}"_s, u"b{*}"_s}));
}

void TestUndoHistory::letsGoOfStepsUnderAControlGroupLimit()
{
#if defined(PIMBRAKE_ADDRESS_SANITIZER)
    QSKIP("AddressSanitizer keeps freed memory in quarantine, and the group counts it");
#elif defined(Q_OS_LINUX)
    constexpr quint64 Limit = quint64(400) << 20;
    // Made by the parent and kept until the child has ended; only the child joins it, so the limit
    // does not bind the test program itself.
    const MemoryControlGroup group(u"pimbrake-undo-test"_s, Limit);
    // Not every machine lets a test make a group, so its absence skips the test instead of failing
    // it.
    if (!group.skipReason().isEmpty())
        QSKIP(qPrintable(group.skipReason()));

    // Each check has a number of its own, so the code compared at the end tells which one failed;
    // 0 means that all held.
    const int code = runInChildProcess([&]() -> int {
        CHILD_CHECK(group.join(), 10);
        // Asked only after joining, so that the answer takes the group's limit into account, as
        // the next check makes sure.
        const ExpansionLimits machine = ExpansionLimits::ofThisMachine();
        CHILD_CHECK(machine.available() && *machine.available() <= Limit, 11);
        ExpansionModel model;
        model.setKeepsUndoSteps(true);
        // 120 MB of wide text, which the lists store in UTF-16, twice: the second fits beside
        // the first only once the step that alone holds that has let go of it.
        const QString lines =
            u"\u4e00 template {*} of a long list, made wide\n"_s.repeated(1'500'000);
        // Each line has 41 characters of two bytes, so 1,500,000 of them take 123 MB, and the
        // source string holds as much again throughout. A third and a fourth such block would not
        // fit together under 400 MiB.
        CHILD_CHECK(!model.AddTemplates(lines, machine), 1);
        // A rule of no numbers empties the buffer; the step to undo it keeps the templates.
        CHILD_CHECK(!model.ApplyRule({.From = u"0"_s, .To = u"0"_s}, QLocale::c(), machine), 2);
        CHILD_CHECK(model.undoCommand() == UndoCommand::Apply, 3);
        CHILD_CHECK(!model.ContinueWithResults(machine), 4);
        CHILD_CHECK(!model.AddTemplates(lines, machine), 5);
        // The rule had no results, so Continue left an empty buffer, and the count is that of the
        // second paste alone.
        CHILD_CHECK(model.buffer().count() == 1'500'000, 6);
        // The oldest steps went; the newest are kept.
        CHILD_CHECK(model.undoCommand() == UndoCommand::PasteTemplates, 7);
        CHILD_CHECK(!model.undo(machine) && model.undoCommand() == UndoCommand::Continue, 8);
        // Below Continue nothing is left: the rule's step held the templates, and the first paste
        // was older still.
        CHILD_CHECK(!model.undo(machine) && !model.undoCommand(), 9);
        return 0;
    });
    QCOMPARE(code, 0);
#else
    QSKIP("control groups are Linux's");
#endif
}

// A rule finds out how much memory it needs as it runs: once it has run short, the steps let go
// of enough for it to run again.
void TestUndoHistory::ruleShortOfMemoryLetsGoOfSteps()
{
#if defined(PIMBRAKE_ADDRESS_SANITIZER)
    QSKIP("AddressSanitizer keeps freed memory in quarantine, and the group counts it");
#elif defined(Q_OS_LINUX)
    constexpr quint64 Limit = quint64(400) << 20;
    const MemoryControlGroup group(u"pimbrake-undo-rule-test"_s, Limit);
    if (!group.skipReason().isEmpty())
        QSKIP(qPrintable(group.skipReason()));

    const int code = runInChildProcess([&]() -> int {
        CHILD_CHECK(group.join(), 10);
        const ExpansionLimits machine = ExpansionLimits::ofThisMachine();
        ExpansionModel model;
        model.setKeepsUndoSteps(true);
        // 130 MB of templates, which the step of a rule of no numbers alone holds.
        CHILD_CHECK(
            !model.AddTemplates(
                u"\u4e00 template {*} of a long list, made wide\n"_s.repeated(1'500'000), machine),
            1);
        CHILD_CHECK(!model.ApplyRule({.From = u"0"_s, .To = u"0"_s}, QLocale::c(), machine), 2);
        CHILD_CHECK(!model.ContinueWithResults(machine), 3);
        CHILD_CHECK(!model.AddTemplate(u"t{*}", machine), 4);
        // A pattern that writes a brace stores its 14,000,000 results as text: 240 MB.
        const ChangeRuleTexts texts{.From = u"0"_s, .To = u"14000000"_s, .Pattern = u"0000000{"_s};
        const std::optional<RuleError> refused = model.ApplyRule(texts, QLocale::c(), machine);
        CHILD_CHECK(refused && refused->problem == RuleProblem::NotEnoughMemory, 5);
        // The refused rule left no step, so the newest is still the added template. The bytes say
        // how much it was short of, and the next call needs them.
        CHILD_CHECK(refused->bytes > 0 && model.undoCommand() == UndoCommand::Add, 6);
        // Unlike adding templates, a rule does not give up steps by itself: the caller asks for
        // the room and then runs the same rule again.
        CHILD_CHECK(model.letUndoStepsGoFor(refused->bytes, machine), 7);
        CHILD_CHECK(!model.ApplyRule(texts, QLocale::c(), machine), 8);
        CHILD_CHECK(model.results().count() == 14'000'000, 9);
        // The steps it did not need are kept.
        CHILD_CHECK(model.undoCommand() == UndoCommand::Apply, 11);
        // Undoing the big rule leads back to the added template, whose step was newer than those
        // given up.
        CHILD_CHECK(!model.undo(machine) && model.undoCommand() == UndoCommand::Add, 12);
        return 0;
    });
    QCOMPARE(code, 0);
#else
    QSKIP("control groups are Linux's");
#endif
}

// The model needs no widgets, so a QCoreApplication is enough and the tests run without a display.
QTEST_GUILESS_MAIN(TestUndoHistory)
#include "tst_undo_history.moc"
