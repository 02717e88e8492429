/*
 * Puts the errors of lists, rules and exports into translated sentences, with numbers and sizes
 * written as the locale has them. Refusals of lists and rules end in the line that
 * changedNothing() adds, while ruleProblem() gives the cause alone. A failed export gets three
 * lines: the file, the cause and what became of an earlier file. Nothing is kept between calls, so
 * each text depends only on its arguments, the locale and the translation.
 */
#include "refusal_texts.h"

#include "core/numeric_text.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <climits>

namespace {

// Refusals of lists and of rules share this sentence, so both say it in the same words.
QString ruleInProgress()
{
    return RefusalTexts::tr("A change rule is still being applied.");
}

// Why a command that changes the lists was refused: memory or the most entries a list holds,
// where the window's commands are disabled in the wrong phase and while a rule runs.
QString listRefused(const ListError &error, const QString &shortage)
{
    QString problem;
    // There is no default: a problem added without a case here would leave the text empty, and the
    // message would start with a line break.
    switch (error.problem) {
    case ListProblem::NotEnoughMemory:
        // Only this sentence depends on the command, so the caller brings it along.
        problem = shortage;
        break;
    case ListProblem::TooManyEntries: {
        const QLocale locale;
        problem = RefusalTexts::tr("The buffer would then hold %1 templates, more than the %2 a "
                                   "list can hold.")
                      .arg(locale.toString(error.entries), locale.toString(error.limit));
        break;
    }
    case ListProblem::WrongPhase:
        problem = RefusalTexts::tr("This command is not available now.");
        break;
    case ListProblem::RuleInProgress:
        problem = ruleInProgress();
        break;
    }
    return RefusalTexts::changedNothing(problem);
}

} // namespace

QString RefusalTexts::ruleRefused(const RuleError &error)
{
    return changedNothing(ruleProblem(error));
}

QString RefusalTexts::ruleProblem(const RuleError &error)
{
    const QLocale locale;
    QString problem;
    switch (error.problem) {
    case RuleProblem::ToNotANumber:
        // An empty field is told apart, since a complaint about the value typed would point at
        // text that is not there.
        problem = error.emptyText ? tr("\"To :\" is empty: type the number the range stops before.")
                                  : tr("The value typed in \"To :\" is not a number.");
        break;
    case RuleProblem::FromNotANumber:
        problem = error.emptyText ? tr("\"From :\" is empty: type the first number of the range.")
                                  : tr("The value typed in \"From :\" is not a number.");
        break;
    case RuleProblem::FromAboveTo:
        problem = tr("\"From :\" is greater than \"To :\". The numbers count up from From in "
                     "steps of 1 and stop before To, so From must not be greater than To.");
        break;
    case RuleProblem::StepsMissTo:
        // From 0.5 to 3 is refused, as the difference is 2.5; from 0.5 to 3.5 it is 3, which the
        // steps can reach.
        problem = tr("\"To :\" cannot be reached from \"From :\" in steps of 1: To minus From "
                     "must be a whole number.");
        break;
    case RuleProblem::StepsNotExact: {
        // The format 'f' without decimals writes out every digit of the limits. The default format
        // keeps six digits and would turn 12345678 into a rounded number with an exponent.
        const QString range = tr("Use numbers from %1 to %2.")
                                  .arg(locale.toString(-ExactWholeLimit, 'f', 0),
                                       locale.toString(ExactWholeLimit, 'f', 0));
        // One field is named where it alone is at fault, so that the user knows which to change;
        // otherwise both are. The usable range follows in each case.
        switch (error.field) {
        case RuleField::From:
            problem = tr("\"From :\" is too large to count in steps of 1.");
            break;
        case RuleField::To:
            problem = tr("\"To :\" is too large to count in steps of 1.");
            break;
        case RuleField::None:
        case RuleField::FromAndTo:
        case RuleField::Step: // the window's rules count in steps of 1
            problem = tr("\"From :\" and \"To :\" are too large to count in steps of 1.");
            break;
        }
        problem += u' ' + range;
        break;
    }
    case RuleProblem::StepNotANumber:
        problem = tr("The step is not a number.");
        break;
    case RuleProblem::StepIsZero:
        problem = tr("The step is 0: the numbers would never reach \"To :\".");
        break;
    case RuleProblem::TooManyEntries:
        // Without a total in entries, the text tells what one template would give, taken from
        // steps, rather than claim that the rule makes 0 entries.
        if (error.entries > 0)
            problem = tr("This rule would make %1 entries, more than the %2 a list can hold. "
                         "Use a smaller range.")
                          .arg(locale.toString(error.entries), locale.toString(error.limit));
        else
            problem = tr("This rule would make %1 entries from every template that holds {*}, "
                         "more than the %2 a list can hold. Use a smaller range.")
                          .arg(locale.toString(error.steps), locale.toString(error.limit));
        break;
    case RuleProblem::WrongPhase:
        problem = tr("The results of the last rule are still pending: press \"Continue\" first.");
        break;
    case RuleProblem::RuleInProgress:
        problem = ruleInProgress();
        break;
    case RuleProblem::NotEnoughMemory:
        // With no size given, the text leaves it out instead of asking for 0 bytes.
        if (error.bytes == 0) {
            problem = tr("This rule would make %1 entries, more than the memory of this computer "
                         "can hold. Use a smaller range.")
                          .arg(locale.toString(error.entries));
            break;
        }
        // Memory is shown in the locale's default binary units, steps of 1024, while dataSize()
        // counts disk space in steps of 1000.
        problem =
            tr("This rule would make %1 entries, which need %2 of memory, more than this "
               "computer has available. Use a smaller range.")
                .arg(locale.toString(error.entries), locale.formattedDataSize(qint64(error.bytes)));
        break;
    }
    return problem;
}

QString RefusalTexts::addTemplateRefused(const ListError &error)
{
    return listRefused(error, addTemplateShortage());
}

QString RefusalTexts::continueRefused(const ListError &error)
{
    return listRefused(error,
                       tr("There is not enough memory to move the results into the buffer."));
}

QString RefusalTexts::templatesRefused(const ListError &error)
{
    return listRefused(error, tr("There is not enough memory to add these templates."));
}

QString RefusalTexts::addTemplateShortage()
{
    return tr("There is not enough memory to add this template.");
}

QString RefusalTexts::changedNothing(const QString &problem)
{
    return problem + u'\n' + tr("Nothing was changed.");
}

QString RefusalTexts::exportFailed(const ExportFailure &failure)
{
    using enum ExportFailure::Cause;
    const QString folder = QDir::toNativeSeparators(QFileInfo(failure.path).absolutePath());
    QString cause;
    switch (failure.cause) {
    case NotEnoughSpace:
        cause = notEnoughSpace(failure.neededBytes, failure.path, failure.freeBytes);
        break;
    case NotAFile:
        // The reason is a whole line of the message here, so it must be a complete sentence for
        // the user. Under Other it is quoted as the system's words.
        cause = failure.reason;
        break;
    case DiskFull:
        // Unlike NotEnoughSpace, this was met during the writing, so no sizes are told.
        cause = tr("The disk that holds it became full while it was written.");
        break;
    case ReadOnlyDisk:
        cause = tr("The disk that holds it is read-only.");
        break;
    case ReadOnlyFile:
        cause = tr("The file is read-only, so it cannot be replaced.");
        break;
    case MissingFolder:
        cause = tr("The folder %1 does not exist.").arg(folder);
        break;
    case NoPermission:
        cause = tr("You may not create files in the folder %1.").arg(folder);
        break;
    case Other:
        cause = tr("The system said: %1").arg(failure.reason);
        break;
    }
    // Every cause ends in this promise, so a failure may be reported here only if the target was
    // left as it was. An earlier file is mentioned only where one was kept.
    const QString unchanged = failure.earlierFileKept
                                  ? tr("Nothing was changed: the earlier file is as it was.")
                                  : tr("Nothing was changed.");
    return exportNotSaved(failure.path) + u'\n' + cause + u'\n' + unchanged;
}

QString RefusalTexts::exportNotSaved(const QString &path)
{
    return tr("The results were not saved in %1.").arg(QDir::toNativeSeparators(path));
}

QString RefusalTexts::notEnoughSpace(quint64 needed, const QString &path, quint64 free)
{
    // One call of arg() fills in all three texts in a single pass. Chained calls would replace a
    // %3 that is part of the path itself.
    return tr("The export needs %1, but the disk that holds %2 has only %3 free.")
        .arg(dataSize(needed), QDir::toNativeSeparators(path), dataSize(free));
}

QString RefusalTexts::dataSize(quint64 bytes)
{
    const QLocale locale;
    QString exact = bytes == 1 ? tr("1 byte") : tr("%1 bytes").arg(locale.toString(bytes));
    // Below 1000 the short form would only repeat the exact number.
    if (bytes < 1000)
        return exact;
    // 1500000 bytes read as 1.5 MB followed by the exact count. Sizes beyond the signed range are
    // capped for the short form, where the cast would make them negative; the exact count stays
    // whole.
    return tr("%1 (%2)").arg(
        locale.formattedDataSize(qint64(std::min<quint64>(bytes, quint64(LLONG_MAX))), 1,
                                 QLocale::DataSizeSIFormat),
        exact);
}

QString RefusalTexts::replacedCharacters(const CharacterReplacement &replaced)
{
    // The singular needs its own sentence, as the verb changes too. A count of 0 is not caught and
    // would read as 0 characters, so callers must leave the sentence out then.
    if (replaced.count == 1)
        return tr("1 character has no form in %1 and was written as \"%2\".")
            .arg(replaced.encoding, replaced.replacement);
    return tr("%1 characters have no form in %2 and were written as \"%3\".")
        .arg(QLocale().toString(qint64(replaced.count)), replaced.encoding, replaced.replacement);
}
