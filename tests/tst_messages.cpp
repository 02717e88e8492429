/*
 * Pins the exact English wording of the texts that RefusalTexts and Messages build for refusals,
 * failures, progress and counts. Tables of rows pair an input, or an already built text, with the
 * sentence expected from it, and a short slot compares the two once for each row. Two further
 * tests loop over enum values and check the shape of a text, its number of lines and its closing
 * line, instead of its full wording. The expected numbers depend on the default locale that
 * initTestCase sets before anything else runs.
 */
#include "export/refusal_texts.h"
#include "window/messages.h"

#include <QTest>

using namespace Qt::StringLiterals;

// QTest::addColumn and QFETCH pass values through the meta-type system, so both structs are
// declared to it. The macro has to stand at global scope, ahead of the first use of the type as a
// column.
Q_DECLARE_METATYPE(RuleError)
Q_DECLARE_METATYPE(ExportFailure)

namespace {

// An export file's path as Qt gives it, and as the messages show it.
#if defined(Q_OS_WIN)
const QString ExportPath = QStringLiteral("C:/A.txt");
// Windows texts show the path with backslashes although Qt hands it over with forward slashes, so
// the input and the expected text differ here.
const QString ShownPath = QStringLiteral("C:\\A.txt");
#else
const QString ExportPath = QStringLiteral("/home/u/A.txt");
// Copies the constant above it, so the order matters: globals of one source file are initialised
// from top to bottom.
const QString ShownPath = ExportPath;
#endif

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data is not a test itself: it fills
// the table for the slot of the same name without the suffix, so the two names must stay in step.
class TestMessages : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the tests and their tables. The expected texts group digits with commas and
    // use a decimal point, so the locale is fixed instead of being taken from the machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void ruleRefused_data();
    void ruleRefused();
    void otherTexts();
    void exportFailures_data();
    void exportFailures();
    void everyExportFailureNamesTheFileAndSaysNothingChanged();
    void sizesAsAPersonReadsThem_data();
    void sizesAsAPersonReadsThem();
    void everyRefusalSaysNothingChanged();
    void countsAndProgress_data();
    void countsAndProgress();
};

void TestMessages::ruleRefused_data()
{
    QTest::addColumn<RuleError>("error");
    QTest::addColumn<QString>("text");

    // Starts with the line break, so that it can be appended straight to a sentence. Being a
    // QString, it also makes + join text where two plain literals could not be added; + binds
    // tighter than <<, so each sum fills one cell.
    const QString unchanged = "\nNothing was changed.";
    // clang-format off
    QTest::newRow("To") << RuleError{RuleProblem::ToNotANumber}
        << "The value typed in \"To :\" is not a number." + unchanged;
    QTest::newRow("From") << RuleError{RuleProblem::FromNotANumber}
        << "The value typed in \"From :\" is not a number." + unchanged;
    // Shares its problem value with the first row; emptyText alone turns "is not a number" into
    // advice on what to type.
    QTest::newRow("To empty") << RuleError{.problem = RuleProblem::ToNotANumber, .emptyText = true}
        << "\"To :\" is empty: type the number the range stops before." + unchanged;
    QTest::newRow("From empty") << RuleError{.problem = RuleProblem::FromNotANumber, .emptyText = true}
        << "\"From :\" is empty: type the first number of the range." + unchanged;
    QTest::newRow("From above To") << RuleError{RuleProblem::FromAboveTo}
        << "\"From :\" is greater than \"To :\". The numbers count up from From in steps of 1 and stop before To, so From must not be greater than To." + unchanged;
    // From 1 to 2.5, for example, leaves 1.5, which steps of 1 cannot cover exactly.
    QTest::newRow("steps miss To") << RuleError{RuleProblem::StepsMissTo}
        << "\"To :\" cannot be reached from \"From :\" in steps of 1: To minus From must be a whole number." + unchanged;
    // The bound is 2 to the power 53. Beyond it an IEEE double can no longer tell every whole
    // number from its neighbour, so adding 1 may change nothing.
    const QString range = " Use numbers from -9,007,199,254,740,992 to 9,007,199,254,740,992.";
    // In this row and the next two the problem stays the same, and field picks which boxes are
    // named and whether the verb is "is" or "are".
    QTest::newRow("From too large") << RuleError{.problem = RuleProblem::StepsNotExact, .field = RuleField::From}
        << "\"From :\" is too large to count in steps of 1." + range + unchanged;
    QTest::newRow("To too large") << RuleError{.problem = RuleProblem::StepsNotExact, .field = RuleField::To}
        << "\"To :\" is too large to count in steps of 1." + range + unchanged;
    QTest::newRow("both too large") << RuleError{.problem = RuleProblem::StepsNotExact, .field = RuleField::FromAndTo}
        << "\"From :\" and \"To :\" are too large to count in steps of 1." + range + unchanged;
    // The values after the problem are the entries, the bytes needed and the limit. The bytes are
    // 0 here because this text does not mention them.
    QTest::newRow("too many, counted") << RuleError{RuleProblem::TooManyEntries, 100000005, 0, 100000000}
        << "This rule would make 100,000,005 entries, more than the 100,000,000 a list can hold. Use a smaller range." + unchanged;
    // No total is given, only steps, so the text counts entries for each template that holds {*}.
    // The number is the widest range allowed, from minus 2^53 to 2^53, which makes 2^54 steps.
    QTest::newRow("too many to count") << RuleError{.problem = RuleProblem::TooManyEntries, .limit = 100000000, .steps = 18014398509481984}
        << "This rule would make 18,014,398,509,481,984 entries from every template that holds {*}, more than the 100,000,000 a list can hold. Use a smaller range." + unchanged;
    // Memory is told in binary units: 1,191,182,336 / 1,073,741,824 is 1.109, shown as 1.11 GiB.
    // The file sizes further down use decimal units.
    QTest::newRow("memory, measured") << RuleError{RuleProblem::NotEnoughMemory, 60000000, 1191182336}
        << "This rule would make 60,000,000 entries, which need 1.11 GiB of memory, more than this computer has available. Use a smaller range." + unchanged;
    // Without a byte count the sentence leaves the size out instead of reporting a need of zero.
    QTest::newRow("memory ran out") << RuleError{RuleProblem::NotEnoughMemory, 60000000}
        << "This rule would make 60,000,000 entries, more than the memory of this computer can hold. Use a smaller range." + unchanged;
    // clang-format on
}

void TestMessages::ruleRefused()
{
    // The names and types must match the columns of ruleRefused_data. A failed comparison ends
    // this row only; the remaining rows still run.
    QFETCH(RuleError, error);
    QFETCH(QString, text);

    QCOMPARE(RefusalTexts::ruleRefused(error), text);
}

// Whatever the problem, a refusal says what it is in a line of its own and ends with the line
// that says nothing was changed; a problem added later gets its own text, not an empty one.
void TestMessages::everyRefusalSaysNothingChanged()
{
    const QString unchanged = QStringLiteral("Nothing was changed.");
    QStringList refusals;
    // Walks the numeric values from 0 to RuleInProgress, so a new problem is covered only if it is
    // placed before that enumerator.
    for (int problem = 0; problem <= int(RuleProblem::RuleInProgress); ++problem) {
        for (const RuleField field : {RuleField::None, RuleField::From, RuleField::To}) {
            // The counts are not zero, so that texts quoting them have something to show. The cast
            // is needed because a loop counter does not convert to the enum by itself.
            RuleError error{RuleProblem(problem), 1000, 4096};
            error.field = field;
            error.limit = 2147483647;
            refusals << RefusalTexts::ruleRefused(error);
        }
    }
    // The same rule holds here: RuleInProgress has to stay the last ListProblem for this loop to
    // reach them all.
    for (int problem = 0; problem <= int(ListProblem::RuleInProgress); ++problem) {
        // The entries are one more than the limit, and one more than a signed 32-bit number holds.
        const ListError error{.problem = ListProblem(problem),
                              .neededBytes = 4096,
                              .entries = 2147483648,
                              .limit = 2147483647};
        // One error goes through all three functions, since each words it for its own action.
        refusals << RefusalTexts::addTemplateRefused(error) << RefusalTexts::continueRefused(error)
                 << RefusalTexts::templatesRefused(error);
    }
    // as_const keeps the loop from detaching, and so copying, the implicitly shared list.
    for (const QString &refusal : std::as_const(refusals)) {
        const QStringList lines = refusal.split(u'\n');
        // Exactly two lines: a stray line break inside a sentence fails as surely as a missing
        // last line. The refusal is printed on failure, because the loop has no row name to
        // identify it.
        QVERIFY2(lines.size() == 2, qPrintable(refusal));
        // The length check catches an empty or stub text, which could still be followed by a
        // correct last line.
        QVERIFY2(lines.front().size() > 10 && lines.front().endsWith(u'.'), qPrintable(refusal));
        QCOMPARE(lines.back(), unchanged);
    }
}

void TestMessages::otherTexts()
{
    const ListError shortage{ListProblem::NotEnoughMemory, 4096};
    QCOMPARE(RefusalTexts::addTemplateRefused(shortage),
             "There is not enough memory to add this template.\nNothing was changed.");
    QCOMPARE(RefusalTexts::continueRefused(shortage),
             "There is not enough memory to move the results into the buffer.\nNothing was "
             "changed.");
    // The count includes the template being added: a full buffer of 2,147,483,647 would become
    // 2,147,483,648.
    const ListError tooLong{
        .problem = ListProblem::TooManyEntries, .entries = 2147483648, .limit = 2147483647};
    QCOMPARE(RefusalTexts::addTemplateRefused(tooLong),
             "The buffer would then hold 2,147,483,648 templates, more than the 2,147,483,647 a "
             "list can hold.\nNothing was changed.");
    QCOMPARE(RefusalTexts::addTemplateRefused({ListProblem::RuleInProgress}),
             "A change rule is still being applied.\nNothing was changed.");
    QCOMPARE(Messages::commandShortage(), "There is not enough memory to finish this command.");
    QCOMPARE(Messages::exportCancelled(), "The export was cancelled: nothing was saved.");
    // The empty braces stand for no replaced characters, so the text ends after the line count.
    QCOMPARE(Messages::exportSaved(ExportPath, 1234567, {}),
             "saved in " + ShownPath + "\n1,234,567 lines were written.");
    // A replacement count of 0 keeps the encoding line out, even though an encoding and a
    // substitute are given. One line also takes the singular "was".
    QCOMPARE(Messages::exportSaved(ExportPath, 1, {0, "code page 1252", "?"}),
             "saved in " + ShownPath + "\n1 line was written.");
    // Zero lines get a sentence of their own, which tells that the file has been emptied.
    QCOMPARE(Messages::exportSaved(ExportPath, 0, {}),
             "saved in " + ShownPath + "\nThe results list is empty, so the file is now empty.");
    QCOMPARE(Messages::exportSaved(ExportPath, 2, {1, "code page 932", "?"}),
             "saved in " + ShownPath
                 + "\n2 lines were written.\n1 character has no form in code page 932 and was "
                   "written as \"?\".");
    // The UTF-16 literals keep U+FFFD, the Unicode replacement character, independent of the
    // compiler's narrow character set.
    QCOMPARE(Messages::exportSaved(ExportPath, 2, {1234, "UTF-8", u"\ufffd"_s}),
             "saved in " + ShownPath
                 + u"\n2 lines were written.\n1,234 characters have no form in UTF-8 and were "
                   u"written as \"\ufffd\"."_s);
#if defined(Q_OS_WIN)
    // Both the folder and the suggested path are shown with backslashes, though the suggestion is
    // passed in with forward slashes.
    QCOMPARE(Messages::exportRefusedForRights({ExportPath, "C:/users/u/Documents/A.txt"}),
             "The results were not saved in C:\\A.txt.\nOnly an administrator can create files "
             "in C:\\ on this computer.\nSave the results as C:\\users\\u\\Documents\\A.txt "
             "instead?");
#else
    // The folder keeps its trailing slash in this text, unlike the folder named in the export
    // failures below.
    QCOMPARE(Messages::exportRefusedForRights({ExportPath, "/home/u/Documents/A.txt"}),
             "The results were not saved in /home/u/A.txt.\nOnly an administrator can create "
             "files in /home/u/ on this computer.\nSave the results as "
             "/home/u/Documents/A.txt instead?");
#endif
}

void TestMessages::exportFailures_data()
{
    QTest::addColumn<ExportFailure>("failure");
    QTest::addColumn<QString>("cause"); // the second line; %1 the file's folder

    using enum ExportFailure::Cause;
    // clang-format off
    QTest::newRow("not enough space") << ExportFailure{.cause = NotEnoughSpace, .neededBytes = 110888888890, .freeBytes = 82263179264} << "The export needs 110.9 GB (110,888,888,890 bytes), but the disk that holds " + ShownPath + " has only 82.3 GB (82,263,179,264 bytes) free.";
    // The reason is already a full sentence and becomes the second line unchanged, whereas the
    // "other" row puts "The system said:" in front of it.
    QTest::newRow("not a file") << ExportFailure{.cause = NotAFile, .reason = ShownPath + " is a folder, not a regular file."} << ShownPath + " is a folder, not a regular file.";
    QTest::newRow("disk full") << ExportFailure{.cause = DiskFull} << "The disk that holds it became full while it was written.";
    QTest::newRow("read-only disk") << ExportFailure{.cause = ReadOnlyDisk} << "The disk that holds it is read-only.";
    QTest::newRow("read-only file") << ExportFailure{.cause = ReadOnlyFile} << "The file is read-only, so it cannot be replaced.";
    // The folder differs between platforms, so the row holds %1 and exportFailures fills it in.
    QTest::newRow("missing folder") << ExportFailure{.cause = MissingFolder} << "The folder %1 does not exist.";
    QTest::newRow("no permission") << ExportFailure{.cause = NoPermission} << "You may not create files in the folder %1.";
    QTest::newRow("other") << ExportFailure{.cause = Other, .reason = "Input/output error"} << "The system said: Input/output error";
    // clang-format on
}

// Each failure names the file, says its cause, that nothing changed (and that the earlier file
// is as it was where there was one), and in the window where else the results can go.
void TestMessages::exportFailures()
{
    QFETCH(ExportFailure, failure);
    QFETCH(QString, cause);

    // The path is the same for all rows, so it is set on the fetched copy instead of in the table.
    failure.path = ExportPath;
#if defined(Q_OS_WIN)
    // A drive root keeps its separator, because C: alone would not name the root folder.
    const QString folder = u"C:\\"_s;
#else
    const QString folder = u"/home/u"_s;
#endif
    // arg is applied to the cause alone, so nothing in the file's path can be taken for a place
    // marker.
    const QString first = "The results were not saved in " + ShownPath + ".\n" + cause.arg(folder);
    for (const bool kept : {false, true}) {
        failure.earlierFileKept = kept;
        const QString unchanged =
            kept ? "Nothing was changed: the earlier file is as it was." : "Nothing was changed.";
        QCOMPARE(RefusalTexts::exportFailed(failure), first + u'\n' + unchanged);
        // The window's text must be the plain refusal with one more line after it, so both are
        // checked against the same beginning.
        QCOMPARE(Messages::exportFailed(failure),
                 first + u'\n' + unchanged
                     + "\n\"Export to…\" (Ctrl+Shift+S, or the results list's menu) saves the "
                       "results in another place.");
    }
}

void TestMessages::everyExportFailureNamesTheFileAndSaysNothingChanged()
{
    using enum ExportFailure::Cause;
    // Relies on NotEnoughSpace being the first cause and Other the last; a cause added outside
    // that span would not be visited.
    for (int cause = int(NotEnoughSpace); cause <= int(Other); ++cause) {
        const ExportFailure failure{.cause = ExportFailure::Cause(cause),
                                    .path = ExportPath,
                                    .reason = u"Input/output error"_s,
                                    .earlierFileKept = true};
        const QStringList lines = RefusalTexts::exportFailed(failure).split(u'\n');
        // Has to come before the lines are indexed: a failure returns here, so lines[1] is read
        // only when it exists.
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.front(), "The results were not saved in " + ShownPath + ".");
        QVERIFY2(lines[1].size() > 10, qPrintable(lines[1]));
        QCOMPARE(lines.back(), "Nothing was changed: the earlier file is as it was.");
        QVERIFY(Messages::exportFailed(failure).contains(u"Export to…"_s));
    }
}

void TestMessages::sizesAsAPersonReadsThem_data()
{
    // The rows cast their numbers to quint64 because Qt Test requires the streamed type to match
    // the column's type exactly.
    QTest::addColumn<quint64>("bytes");
    QTest::addColumn<QString>("said");

    QTest::newRow("none") << quint64(0) << "0 bytes";
    QTest::newRow("one") << quint64(1) << "1 byte";
    QTest::newRow("under a kilobyte") << quint64(999) << "999 bytes";
    // From 1,000 bytes on, a rounded decimal unit comes first and the exact count follows in
    // brackets; 999 still stands alone.
    QTest::newRow("a kilobyte") << quint64(1000) << "1.0 kB (1,000 bytes)";
    QTest::newRow("gigabytes") << quint64(110888888890) << "110.9 GB (110,888,888,890 bytes)";
    // This is 2^63 - 1, the largest signed 64-bit value; 9.223 is shown as 9.2 EB.
    QTest::newRow("the most a count holds")
        << quint64(9223372036854775807) << "9.2 EB (9,223,372,036,854,775,807 bytes)";
}

void TestMessages::sizesAsAPersonReadsThem()
{
    QFETCH(quint64, bytes);
    QFETCH(QString, said);

    QCOMPARE(RefusalTexts::dataSize(bytes), said);
}

void TestMessages::countsAndProgress_data()
{
    // The texts are built while the table is filled, so one plain comparison can serve functions
    // with different parameters.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    using enum ExpansionModel::List;
    // clang-format off
    QTest::newRow("no template") << Messages::listCount(Buffer, 0) << "The buffer is empty";
    QTest::newRow("one template") << Messages::listCount(Buffer, 1) << "1 template in the buffer";
    QTest::newRow("templates") << Messages::listCount(Buffer, 2500) << "2,500 templates in the buffer";
    QTest::newRow("no result") << Messages::listCount(Results, 0) << "No results";
    QTest::newRow("one result") << Messages::listCount(Results, 1) << "1 result";
    QTest::newRow("results") << Messages::listCount(Results, 30000000) << "30,000,000 results";
    QTest::newRow("rule progress") << Messages::ruleProgress(12000000, 30000000) << "Applying the change rule… 12,000,000 of 30,000,000 entries";
    // Progress shows rounded sizes only, without the exact byte counts that dataSize adds.
    QTest::newRow("export progress") << Messages::exportProgress(1200000000, 1600000000, false) << "Exporting… 1.2 GB of 1.6 GB";
    QTest::newRow("small export") << Messages::exportProgress(0, 512, false) << "Exporting… 0 bytes of 512 bytes";
    // The amounts equal those of a finished export; the last argument alone switches to the text
    // about writing to disk.
    QTest::newRow("export on its way to the disk") << Messages::exportProgress(1600000000, 1600000000, true) << "Writing to disk…\nCancel still keeps the earlier file.";
    // The advice depends on the list: results can be exported at once, while the buffer's
    // templates first need a rule applied, as the next row expects.
    QTest::newRow("results too long to copy") << Messages::copyAllRefused(Results, 70000000) << "The 70,000,000 results are more than the 64 MB of text a clipboard takes, so they were not copied. \"Export\" writes them to a file.";
    QTest::newRow("buffer too long to copy") << Messages::copyAllRefused(Buffer, 70000) << "The buffer's 70,000 templates are more than the 64 MB of text a clipboard takes, so they were not copied. Apply a rule, then \"Export\" writes the results to a file.";
    // clang-format on
}

void TestMessages::countsAndProgress()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);

    QCOMPARE(text, expected);
}

QTEST_APPLESS_MAIN(TestMessages)
#include "tst_messages.moc"
