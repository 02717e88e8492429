#include "refusal_texts.h"

#include "core/numeric_text.h"

#include <QLocale>

namespace {

QString ruleInProgress()
{
    return RefusalTexts::tr("A change rule is still being applied.");
}

// Why a command that changes the lists was refused: memory or the most entries a list holds,
// where the window's commands are disabled in the wrong phase and while a rule runs.
QString listRefused(const ListError &error, const QString &shortage)
{
    QString problem;
    switch (error.problem) {
    case ListProblem::NotEnoughMemory:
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
        problem = tr("\"To :\" cannot be reached from \"From :\" in steps of 1: To minus From "
                     "must be a whole number.");
        break;
    case RuleProblem::StepsNotExact: {
        const QString range = tr("Use numbers from %1 to %2.")
                                  .arg(locale.toString(-ExactWholeLimit, 'f', 0),
                                       locale.toString(ExactWholeLimit, 'f', 0));
        switch (error.field) {
        case RuleField::From:
            problem = tr("\"From :\" is too large to count in steps of 1.");
            break;
        case RuleField::To:
            problem = tr("\"To :\" is too large to count in steps of 1.");
            break;
        case RuleField::None:
        case RuleField::FromAndTo:
            problem = tr("\"From :\" and \"To :\" are too large to count in steps of 1.");
            break;
        }
        problem += u' ' + range;
        break;
    }
    case RuleProblem::TooManyEntries:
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
        if (error.bytes == 0) {
            problem = tr("This rule would make %1 entries, more than the memory of this computer "
                         "can hold. Use a smaller range.")
                          .arg(locale.toString(error.entries));
            break;
        }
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

QString RefusalTexts::exportFailed(const QString &reason)
{
    return tr("The results were not saved: %1").arg(reason);
}

QString RefusalTexts::replacedCharacters(const CharacterReplacement &replaced)
{
    if (replaced.count == 1)
        return tr("1 character has no form in %1 and was written as \"%2\".")
            .arg(replaced.encoding, replaced.replacement);
    return tr("%1 characters have no form in %2 and were written as \"%3\".")
        .arg(QLocale().toString(qint64(replaced.count)), replaced.encoding, replaced.replacement);
}
