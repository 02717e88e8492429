#include "console_run.h"

#include "standard_output.h"

#include "core/expansion_model.h"
#include "export/refusal_texts.h"
#include "export/results_export.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringDecoder>

#include <cstdio>
#include <optional>

#if defined(Q_OS_WIN)
#    include <fcntl.h>
#    include <io.h>
#endif

namespace {

// Status 2 is kept for arguments that cannot be read, which main reports.
constexpr int Refused = 1;
// The exit status of a program that a closed pipe ended, as a shell reports it.
constexpr int ReaderClosed = 128 + 13;

QString tr(const char *text)
{
    // The context must match the one in command_line.cpp.
    return QCoreApplication::translate("CommandLine", text);
}

} // namespace

bool say(const QString &message)
{
    return writeText(StandardStream::Error, QStringLiteral("pimbrake-cli: ") + message + u'\n');
}

QString outputFailed(const QString &reason)
{
    return tr("cannot write to standard output: %1").arg(reason);
}

namespace {

// The list may go beyond what a window list holds, up to the whole numbers a double counts
// exactly; the memory of stored text is checked as in the window.
ExpansionLimits consoleLimits()
{
    return ExpansionLimits::ofThisMachine().withMaximumEntries(qsizetype(ExactWholeLimit));
}

// All of standard input, as bytes.
std::optional<QByteArray> readStandardInput()
{
#if defined(Q_OS_WIN)
    ::_setmode(0, _O_BINARY);
#endif
    QByteArray bytes;
    char block[1 << 16];
    for (std::size_t now; (now = std::fread(block, 1, sizeof block, stdin)) > 0;)
        bytes.append(block, qsizetype(now));
    // fread returns 0 both at the end and on an error; only ferror tells them apart. What was read
    // before an error is dropped, so that a cut-off list is not taken for a whole one.
    if (std::ferror(stdin))
        return std::nullopt;
    return bytes;
}

// The templates of the file, one per line; a last line end ends the last template.
bool readTemplates(const QString &path, QStringList &templates)
{
    std::optional<QByteArray> bytes;
    QString error = tr("cannot read standard input");
    if (path == u"-") {
        bytes = readStandardInput();
    } else {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            error = tr("cannot read %1: %2").arg(path, file.errorString());
            bytes.reset();
        }
    }
    if (!bytes) {
        say(error);
        return false;
    }
    QStringDecoder decoder(QStringDecoder::System);
    const QString text = decoder(*bytes);
    QStringList lines = text.split(u'\n');
    if (lines.constLast().isEmpty())
        lines.removeLast();
    for (QString &each : lines) {
        if (each.endsWith(u'\r'))
            each.chop(1);
    }
    templates += lines;
    return true;
}

// The rule's -r as given, its step included where one was.
QString rangeText(const ChangeRuleTexts &rule)
{
    const QString range = rule.From + QStringLiteral("..") + rule.To;
    return rule.Step.isEmpty() ? range : range + QStringLiteral("..") + rule.Step;
}

// A refusal of the rule -r FROM..TO[..STEP], in the words of the command line: what is wrong
// with its numbers, or what the rule would take.
QString ruleRefused(const RuleError &error, const ChangeRuleTexts &rule)
{
    const QString step = rule.Step.isEmpty() ? QStringLiteral("1") : rule.Step;
    QString problem;
    switch (error.problem) {
    case RuleProblem::ToNotANumber:
        problem = tr("TO is not a number.");
        break;
    case RuleProblem::FromNotANumber:
        problem = tr("FROM is not a number.");
        break;
    case RuleProblem::FromAboveTo:
        problem = tr("FROM is greater than TO. The numbers count up from FROM in steps of 1 and "
                     "stop before TO; to count down, give a negative STEP: -r %1..%2..-1.")
                      .arg(rule.From, rule.To);
        break;
    case RuleProblem::StepNotANumber:
        problem = tr("STEP is not a number.");
        break;
    case RuleProblem::StepIsZero:
        problem = tr("STEP is 0: the numbers would never reach TO.");
        break;
    case RuleProblem::StepsMissTo:
        problem = tr("TO cannot be reached from FROM in steps of 1: TO minus FROM must be a whole "
                     "number.");
        break;
    case RuleProblem::StepsNotExact: {
        switch (error.field) {
        case RuleField::From:
            problem = tr("FROM is too large to count in steps of %1.").arg(step);
            break;
        case RuleField::To:
            problem = tr("TO is too large to count in steps of %1.").arg(step);
            break;
        case RuleField::None:
        case RuleField::FromAndTo:
            problem = tr("FROM and TO are too large to count in steps of %1.").arg(step);
            break;
        case RuleField::Step:
            // Large numbers are not what is wrong: the numbers of the range come too close.
            return tr("-r %1: STEP is too small, or the range too long, to count every number "
                      "from FROM to TO exactly in steps of %2.")
                .arg(rangeText(rule), step);
        }
        const QLocale locale;
        problem += u' '
                   + tr("Use numbers from %1 to %2.")
                         .arg(locale.toString(-ExactWholeLimit, 'f', 0),
                              locale.toString(ExactWholeLimit, 'f', 0));
        break;
    }
    case RuleProblem::TooManyEntries:
    case RuleProblem::NotEnoughMemory:
    case RuleProblem::WrongPhase:
    case RuleProblem::RuleInProgress:
        problem = RefusalTexts::ruleProblem(error);
        break;
    }
    return tr("-r %1: %2").arg(rangeText(rule), problem);
}

// Applies the rules in order; false (and the refusal said) when one is refused.
bool applyRules(ExpansionModel &model, const CommandLine &line)
{
    const QLocale locale(line.localeName);
    const ExpansionLimits limits = consoleLimits();
    for (std::size_t index = 0; index < line.rules.size(); ++index) {
        if (index > 0 && model.ContinueWithResults(limits)) {
            say(tr("There is not enough memory to move the results on to the next rule."));
            return false;
        }
        auto prepared = model.PrepareRule(line.rules[index], locale, limits);
        if (const auto *error = std::get_if<RuleError>(&prepared)) {
            say(ruleRefused(*error, line.rules[index]));
            return false;
        }
        auto &application = std::get<RuleApplication>(prepared);
        if (runToEnd(application) != WorkOutcome::Finished) {
            say(ruleRefused(application.failure(), line.rules[index]));
            return false;
        }
    }
    return true;
}

int writeToStandardOutput(const PartList &list, const CommandLine &line, ShardSlice slice)
{
    StandardOutput output;
    LineWriter writer(list, output, line.ending, output.encoder());
    writer.limitTo(slice.first, slice.count);
    while (!writer.isFinished()) {
        if (!writer.write(StepBudget::unlimited())) {
            if (output.readerClosed())
                return ReaderClosed; // quietly, as where the signal ends the program
            say(outputFailed(writer.errorString()));
            return Refused;
        }
    }
    // Written all the same; but where what the user must know of it cannot be said, that fails.
    const CharacterReplacement replaced = writer.replacedCharacters();
    if (replaced.count > 0 && !say(RefusalTexts::replacedCharacters(replaced)))
        return Refused;
    return 0;
}

int writeToFile(const PartList &list, const CommandLine &line, ShardSlice slice)
{
    ResultsExport exporter(list, line.outputFile, line.ending);
    exporter.limitTo(slice.first, slice.count);
    if (runToEnd(exporter) != WorkOutcome::Finished) {
        say(tr("cannot write %1: %2").arg(line.outputFile, exporter.errorString()));
        return Refused;
    }
    // Written all the same; but where what the user must know of it cannot be said, that fails.
    const CharacterReplacement replaced = exporter.replacedCharacters();
    if (replaced.count > 0 && !say(RefusalTexts::replacedCharacters(replaced)))
        return Refused;
    return 0;
}

} // namespace

int runCommandLine(const CommandLine &line)
{
    QStringList templates = line.templates;
    if (!line.templatesFile.isEmpty() && !readTemplates(line.templatesFile, templates))
        return Refused;

    ExpansionModel model;
    const ExpansionLimits limits = consoleLimits();
    for (const QString &text : std::as_const(templates)) {
        if (model.AddTemplate(text, limits)) {
            say(RefusalTexts::addTemplateShortage());
            return Refused;
        }
    }
    if (!applyRules(model, line))
        return Refused;

    // Without a rule the templates are the list.
    const PartList &list = line.rules.empty() ? model.buffer() : model.results();
    const ShardSlice slice = shardSlice(list.count(), line.shard);
    if (line.countOnly) {
        StandardOutput output;
        const QByteArray count =
            QByteArray::number(slice.count) + (line.ending == LineEnding::CrLf ? "\r\n" : "\n");
        if (output.write(count) == count.size())
            return 0;
        if (output.readerClosed())
            return ReaderClosed;
        say(outputFailed(output.errorString()));
        return Refused;
    }
    return line.outputFile.isEmpty() ? writeToStandardOutput(list, line, slice)
                                     : writeToFile(list, line, slice);
}
