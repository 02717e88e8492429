/*
 * Turns the argument list into a CommandLine, or into a help, version or error text that the
 * caller is left to show. One constant table of options drives it: its rows are declared to
 * QCommandLineParser, then walked again in passes, and each row carries the function that checks a
 * value and stores it. Help and version are answered first, then the locale is applied, then the
 * remaining options run in the order they were typed, because some of them shape the rule opened
 * last. Checks that need several options at once come after that. The arithmetic that cuts a list
 * into shards stands apart at the end.
 */
#include "command_line.h"

#include "core/numeric_text.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLocale>

#include <algorithm>
#include <limits>
#include <map>
#include <optional>

namespace {

// The QT_TRANSLATE_NOOP marks in the table below spell out this same context. If the two differ,
// the descriptions are looked up under the wrong name and stay untranslated.
const char *const Context = "CommandLine";

// Translates at the moment of the call, so the table can stay constexpr and hold only the marked
// source texts.
QString tr(const char *text)
{
    return QCoreApplication::translate(Context, text);
}

// The examples, their templates quoted as the platform's shell takes them: cmd.exe keeps
// single quotes as part of an argument, and takes double ones where a POSIX shell would look
// into them for $ and `.
#if defined(Q_OS_WIN)
constexpr QChar ExampleQuote = u'"';
#else
constexpr QChar ExampleQuote = u'\'';
#endif
// Built during static initialization and not passed through tr. The single arg call replaces every
// %1, so one quote character serves all the templates.
const QString Examples = QStringLiteral(R"(
Each -r FROM..TO opens a rule: it replaces the first {*} of every entry by each number from
FROM up to, not including, TO, in steps of 1. -r FROM..TO..STEP (or --step STEP) counts in
steps of STEP instead, FROM, FROM + STEP, ... while before TO; a negative STEP counts down, and
one that leads away from TO makes no number. The options after it shape that rule. With
several rules, each fills the next {*}. FROM, TO and STEP are read in the C locale (a point
before the decimals), whatever the user's locale, unless --locale names another.

Examples:
  pimbrake-cli %1http://photos{*}.example.com/img{*}.jpg%1 -r 0..3 -d 2 -r 1..3 -d 3
      the six addresses photos00 img001 to photos02 img002
  pimbrake-cli %1https://shop.example/item?price={*}%1 -r 0.5..3.5 --pattern 0.00 --suffix EUR
      price=0.50EUR, price=1.50EUR, price=2.50EUR
  pimbrake-cli %1https://api.example/items?offset={*}%1 -r 0..100..20
      offset=0, offset=20, offset=40, offset=60, offset=80
  pimbrake-cli %1http://www.example.com/photos/img{*}.jpg%1 -r 0..100000000 -d 8 --shard 2/4 -o part2.txt
      the second quarter of 100,000,000 addresses, into part2.txt

Exit status: 0 when the list was written, 1 when a rule or the writing was refused or failed
(nothing is written then), 2 for arguments that cannot be read.)")
                             .arg(ExampleQuote);

// FROM..TO or FROM..TO..STEP at the first two "..": a minus sign, decimals and exponents stay
// with their number.
std::optional<ChangeRuleTexts> readRange(const QString &range)
{
    // In "0..100..10" the first dots are at 1 and the second at 6, so From is "0", To is the 3
    // characters from 3 on, "100", and Step is what follows 8, "10". Whether the parts are numbers
    // is left to numbersProblem.
    const QLatin1StringView dots("..");
    const qsizetype toAt = range.indexOf(dots);
    if (toAt < 0)
        return std::nullopt;
    ChangeRuleTexts texts{.From = range.left(toAt)};
    const qsizetype stepAt = range.indexOf(dots, toAt + dots.size());
    // Without a second ".." the length is -1, which makes mid take the whole rest.
    texts.To = range.mid(toAt + dots.size(), stepAt < 0 ? -1 : stepAt - toAt - dots.size());
    if (stepAt >= 0) {
        texts.Step = range.mid(stepAt + dots.size());
        // "0..3.." is refused here: an empty Step stands for a step that was not given, so it
        // would otherwise pass as a step of 1.
        if (texts.Step.isEmpty())
            return std::nullopt;
    }
    return texts;
}

// What keeps the numbers of a rule from being read in the locale: empty where all are numbers.
QString numbersProblem(const ChangeRuleTexts &texts, const QString &localeName)
{
    // All the parts are tried before anything is reported, so one message can name every part that
    // does not read, such as "FROM and TO are not numbers in the C locale."
    const QLocale locale(localeName);
    QStringList unread;
    if (!ParseNumber(texts.From, locale))
        unread << QStringLiteral("FROM");
    if (!ParseNumber(texts.To, locale))
        unread << QStringLiteral("TO");
    // An empty Step is no problem: it means the rule was given without one.
    if (!texts.Step.isEmpty() && !ParseNumber(texts.Step, locale))
        unread << QStringLiteral("STEP");
    if (unread.isEmpty())
        return {};
    const QString which = unread.size() == 1
                              ? tr("%1 is not a number").arg(unread.front())
                              : tr("%1 are not numbers").arg(unread.join(tr(" and ")));
    return tr("%1 in the %2 locale.").arg(which, localeName);
}

// Reads K/N, such as 2/4 for index 2 of count 4. A second slash stays in the part for N, which
// then fails to read as a number.
std::optional<CommandLine::Shard> readShard(const QString &text)
{
    const qsizetype slash = text.indexOf(u'/');
    if (slash < 0)
        return std::nullopt;
    bool indexRead = false;
    bool countRead = false;
    const CommandLine::Shard shard{QStringView(text).left(slash).toLongLong(&indexRead),
                                   QStringView(text).mid(slash + 1).toLongLong(&countRead)};
    // An index of at least 1 that is not above the count also forces the count to be at least 1,
    // so shardSlice never divides by zero.
    if (!indexRead || !countRead || shard.index < 1 || shard.index > shard.count)
        return std::nullopt;
    return shard;
}

// The CommandLine in the result is a default one: nothing read before the error reaches the
// caller.
ParsedCommandLine usageError(const QString &text)
{
    return {ParsedCommandLine::Action::UsageError, {}, text};
}

// When an option is read. Help and version answer at once; the locale comes before the others,
// which read their numbers in it; the others are read in the order given, and those that shape
// a rule belong to the rule opened last.
enum class OptionRole { Help, Version, BeforeOthers, InOrder, ShapesRule };

// What an option does with one value it was given (empty for an option that takes none):
// what is wrong with the value, or an empty text when it was taken.
using ApplyOption = QString (*)(CommandLine &line, const QString &value);

// One row both declares an option to the parser and says how its value is taken, so a new option
// needs only a new row. The long name is also the key by which values are fetched from the parser.
struct OptionRow
{
    const char *shortName; // or nullptr
    const char *longName;
    const char *description; // in the CommandLine translation context
    const char *valueName; // nullptr for an option that takes no value
    OptionRole role;
    // Null for help and version, which parseCommandLine answers before it calls any apply.
    ApplyOption apply;
};

// There must be a rule already, as back() on an empty vector is undefined. parseCommandLine
// ensures it by refusing a ShapesRule option while no rule is open.
ChangeRuleTexts &lastRule(CommandLine &line)
{
    return line.rules.back();
}

// The options in the order the help lists them.
// clang-format off
constexpr OptionRow Options[] = {
    {"h", "help", QT_TRANSLATE_NOOP("CommandLine", "Shows this help."), nullptr, OptionRole::Help, nullptr},
    {nullptr, "version", QT_TRANSLATE_NOOP("CommandLine", "Shows the version."), nullptr, OptionRole::Version, nullptr},
    {nullptr, "templates", QT_TRANSLATE_NOOP("CommandLine", "Reads templates, one per line, from FILE (- for standard input), after those given as arguments."), "FILE", OptionRole::InOrder,
     [](CommandLine &line, const QString &value) { line.templatesFile = value; return QString(); }},
    {"r", "rule", QT_TRANSLATE_NOOP("CommandLine", "Opens a rule: the numbers from FROM up to, not including, TO, in steps of STEP (1 where not given)."), "FROM..TO[..STEP]", OptionRole::InOrder,
     [](CommandLine &line, const QString &value) {
         const std::optional<ChangeRuleTexts> texts = readRange(value);
         if (!texts)
             return tr("A rule is FROM..TO or FROM..TO..STEP, such as 0..100 or 0..100..10: %1").arg(value);
         // Both texts go into one arg call, so a "%2" typed in the value is not mistaken for the
         // place of the problem.
         if (const QString problem = numbersProblem(*texts, line.localeName); !problem.isEmpty())
             return tr("-r %1: %2").arg(value, problem);
         // Reached only when the whole range reads, so a refused -r never opens a rule for later
         // options to shape.
         line.rules.push_back(*texts);
         return QString();
     }},
    {nullptr, "step", QT_TRANSLATE_NOOP("CommandLine", "The rule counts in steps of STEP: FROM, FROM + STEP, ... while before TO; a negative STEP counts down."), "STEP", OptionRole::ShapesRule,
     [](CommandLine &line, const QString &value) {
         if (!ParseNumber(value, QLocale(line.localeName)))
             return tr("--step %1: STEP is not a number in the %2 locale.").arg(value, line.localeName);
         // Replaces a step given in the range itself: -r 0..10..2 --step 5 counts in steps of 5.
         lastRule(line).Step = value;
         return QString();
     }},
    {nullptr, "pattern", QT_TRANSLATE_NOOP("CommandLine", "How the rule writes its numbers: 000 pads to three digits, #,##0 groups thousands."), "P", OptionRole::ShapesRule,
     [](CommandLine &line, const QString &value) { lastRule(line).Pattern = value; return QString(); }},
    {"d", "digits", QT_TRANSLATE_NOOP("CommandLine", "The rule's numbers get N digits at least: the pattern of N zeros."), "N", OptionRole::ShapesRule,
     [](CommandLine &line, const QString &value) {
         const std::optional<DigitCount> digitCount = ParseDigitCount(value, QLocale(line.localeName));
         if (!digitCount)
             return tr("The digits are a whole number from 0 to 255: %1").arg(value);
         // Stored in the same field as --pattern, so where a rule is given both, the later one
         // holds.
         lastRule(line).Pattern = ZeroPattern(*digitCount);
         return QString();
     }},
    {nullptr, "prefix", QT_TRANSLATE_NOOP("CommandLine", "Text in front of each number of the rule."), "S", OptionRole::ShapesRule,
     [](CommandLine &line, const QString &value) { lastRule(line).Prefix = value; return QString(); }},
    {nullptr, "suffix", QT_TRANSLATE_NOOP("CommandLine", "Text behind each number of the rule."), "S", OptionRole::ShapesRule,
     [](CommandLine &line, const QString &value) { lastRule(line).Suffix = value; return QString(); }},
    {"o", "output", QT_TRANSLATE_NOOP("CommandLine", "Writes to FILE, which is replaced only once all of it is written and on the disk."), "FILE", OptionRole::InOrder,
     [](CommandLine &line, const QString &value) { line.outputFile = value; return QString(); }},
    {nullptr, "crlf", QT_TRANSLATE_NOOP("CommandLine", "Ends lines in CR LF (the default on Windows)."), nullptr, OptionRole::InOrder,
     [](CommandLine &line, const QString &) { line.ending = LineEnding::CrLf; return QString(); }},
    {nullptr, "lf", QT_TRANSLATE_NOOP("CommandLine", "Ends lines in LF (the default elsewhere)."), nullptr, OptionRole::InOrder,
     [](CommandLine &line, const QString &) { line.ending = LineEnding::Lf; return QString(); }},
    {nullptr, "count", QT_TRANSLATE_NOOP("CommandLine", "Prints how many entries the rules make (of the shard, with --shard), and writes none."), nullptr, OptionRole::InOrder,
     [](CommandLine &line, const QString &) { line.countOnly = true; return QString(); }},
    {nullptr, "locale", QT_TRANSLATE_NOOP("CommandLine", "Reads FROM, TO and N in the locale NAME, such as de_DE (C by default)."), "NAME", OptionRole::BeforeOthers,
     [](CommandLine &line, const QString &value) {
         // QLocale falls back on C for a name it does not know.
         if (QLocale(value).name() == u"C" && value != u"C" && value != u"POSIX")
             return tr("Unknown locale: %1").arg(value);
         line.localeName = value;
         return QString();
     }},
    {nullptr, "shard", QT_TRANSLATE_NOOP("CommandLine", "Writes only the K-th of N contiguous slices of the list (K from 1 to N)."), "K/N", OptionRole::InOrder,
     [](CommandLine &line, const QString &value) {
         const std::optional<CommandLine::Shard> shard = readShard(value);
         if (!shard)
             return tr("A shard is K/N, K from 1 to N: %1").arg(value);
         line.shard = *shard;
         return QString();
     }},
    {nullptr, "shard-index", QT_TRANSLATE_NOOP("CommandLine", "With --shard-count: writes only slice I of N, I from 0 to N-1, as array jobs number their tasks."), "I", OptionRole::InOrder,
     [](CommandLine &line, const QString &value) {
         bool read = false;
         const qint64 index = value.toLongLong(&read);
         // The read flag is needed because a failed toLongLong returns 0, which is a valid index
         // here. The largest qint64 is refused because adding 1 to it below would overflow.
         if (!read || index < 0 || index == std::numeric_limits<qint64>::max())
             return tr("--shard-index is a whole number from 0: %1").arg(value);
         // Kept counted from 1, as --shard keeps it. It cannot be compared with the count yet,
         // since --shard-count may come later.
         line.shard.index = index + 1;
         return QString();
     }},
    {nullptr, "shard-count", QT_TRANSLATE_NOOP("CommandLine", "With --shard-index: the number N of slices."), "N", OptionRole::InOrder,
     [](CommandLine &line, const QString &value) {
         bool read = false;
         const qint64 count = value.toLongLong(&read);
         // shardSlice divides by this count, so 0 must not get through.
         if (!read || count < 1)
             return tr("--shard-count is a whole number from 1: %1").arg(value);
         line.shard.count = count;
         return QString();
     }},
};
// clang-format on

QCommandLineOption optionOf(const OptionRow &row)
{
    QStringList names;
    if (row.shortName)
        names << QString::fromLatin1(row.shortName);
    names << QString::fromLatin1(row.longName);
    // An empty value name is what tells QCommandLineOption that the option takes no value.
    return {names, tr(row.description),
            row.valueName ? QString::fromLatin1(row.valueName) : QString()};
}

// Finds the row for a short or a long name. Both lead to the same address in the table, so the
// pointer can serve as the option's identity.
const OptionRow *rowNamed(const QString &name)
{
    for (const OptionRow &row : Options) {
        if (name == QLatin1StringView(row.longName)
            || (row.shortName && name == QLatin1StringView(row.shortName)))
            return &row;
    }
    return nullptr;
}

} // namespace

ParsedCommandLine parseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        tr("Writes the list of entries that rules make of templates holding {*}, one per line."));
    // With one dash, letters are short options and the rest after one that takes a value is its
    // value: -d3 is -d with 3. Long names therefore need two dashes.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    for (const OptionRow &row : Options)
        parser.addOption(optionOf(row));
    parser.addPositionalArgument(
        "TEMPLATE", tr("A template: an entry holding {*} where the numbers go."), "[TEMPLATE...]");

    // parse only reports a failure, where process would print and end the program itself. As this
    // comes first, an unknown option is an error even beside --help.
    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    for (const OptionRow &row : Options) {
        // The rows are tried in table order, so help wins where both help and version are given.
        if (row.role == OptionRole::Help && parser.isSet(row.longName)) {
            // The usage line names the program, not the path it was started by.
            QString help = parser.helpText();
            const QString startedAs = QCoreApplication::arguments().value(0);
            // Searching for an empty text finds it at 0, and the replacement would then put the
            // name in front of the help; hence the test for empty.
            if (const qsizetype at = help.indexOf(startedAs); !startedAs.isEmpty() && at >= 0)
                help.replace(at, startedAs.size(), QCoreApplication::applicationName());
            return {ParsedCommandLine::Action::ShowHelp, {}, help + Examples + u'\n'};
        }
        if (row.role == OptionRole::Version && parser.isSet(row.longName))
            return {ParsedCommandLine::Action::ShowVersion,
                    {},
                    QCoreApplication::applicationName() + u' '
                        + QCoreApplication::applicationVersion() + u'\n'};
    }

    CommandLine line;
    line.templates = parser.positionalArguments();
    // The last value of each, before the others read theirs.
    for (const OptionRow &row : Options) {
        // This makes the place of --locale irrelevant: in -r 0,5..3,5 --locale de_DE the range is
        // already read with decimal commas.
        if (row.role == OptionRole::BeforeOthers && parser.isSet(row.longName)) {
            if (const QString problem = row.apply(line, parser.value(row.longName));
                !problem.isEmpty())
                return usageError(problem);
        }
    }
    // The options in the order they were given, each with its own next value.
    std::map<const OptionRow *, qsizetype> taken;
    // optionNames repeats a name for each time it was given, while values lists the values per
    // option, so taken counts how many each row has used. For -r 0..3 -d 2 -r 1..3 -d 3, the first
    // d takes "2" for the rule 0..3 and the second takes "3" for 1..3.
    for (const QString &name : parser.optionNames()) {
        // Never null: the parser accepts only names that were declared from this same table.
        const OptionRow &row = *rowNamed(name);
        // The locale has been applied above and must not be applied again here.
        if (row.role != OptionRole::InOrder && row.role != OptionRole::ShapesRule)
            continue;
        if (row.role == OptionRole::ShapesRule && line.rules.empty())
            return usageError(tr("--%1 belongs to a rule: give -r FROM..TO before it.")
                                  .arg(QLatin1StringView(row.longName)));
        // Short and long names of one option share their values.
        const QString value =
            row.valueName ? parser.values(row.longName).value(taken[&row]++) : QString();
        if (const QString problem = row.apply(line, value); !problem.isEmpty())
            return usageError(problem);
    }
    // The slice numbered from 0 is given in two options, which go together.
    const bool indexGiven = parser.isSet(QStringLiteral("shard-index"));
    // One alone would leave the other at its default of 1: --shard-count 4 by itself would quietly
    // write just the first quarter.
    if (indexGiven != parser.isSet(QStringLiteral("shard-count")))
        return usageError(tr("--shard-index and --shard-count go together: give both."));
    if (indexGiven && parser.isSet(QStringLiteral("shard")))
        return usageError(tr(
            "--shard K/N and --shard-index with --shard-count choose the same slice: give one."));
    // With --shard-index 4 --shard-count 4 the stored index is 5, above 4. The message takes the 1
    // off again, to show the number as typed: from 0 to 3, and 4 given.
    if (indexGiven && line.shard.index > line.shard.count)
        return usageError(tr("--shard-index is from 0 to %1, one less than --shard-count: %2")
                              .arg(line.shard.count - 1)
                              .arg(line.shard.index - 1));
    if (line.templates.isEmpty() && line.templatesFile.isEmpty())
        return usageError(tr("No template: give one as an argument, or --templates FILE."));
    // "-" and no -o at all become the same empty name, so later code has one test for standard
    // output.
    if (line.outputFile == u"-")
        line.outputFile.clear();
    return {ParsedCommandLine::Action::Run, line, {}};
}

// Expects 1 <= index <= count, which the parsing above ensures. Of 10 entries in 4 shards, size is
// 2 and longer is 2, giving the slices (0, 3), (3, 3), (6, 2) and (8, 2). With fewer entries than
// shards, the last slices are empty.
ShardSlice shardSlice(qint64 total, CommandLine::Shard shard)
{
    // The first total % shard.count slices hold one entry more than the others.
    const qint64 size = total / shard.count;
    const qint64 longer = total % shard.count;
    const qint64 before = shard.index - 1;
    // Each longer slice in front of this one shifts its start by one more. For index 3 of 4 above,
    // before is 2, so first is 2 * 2 + min(2, 2) = 6.
    return {size * before + std::min(before, longer), size + (before < longer ? 1 : 0)};
}
