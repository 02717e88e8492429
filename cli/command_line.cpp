#include "command_line.h"

#include "core/numeric_text.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHash>
#include <QLocale>

#include <algorithm>
#include <optional>

namespace {

const char *const Context = "CommandLine";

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
const QString Examples = QStringLiteral(R"(
Each -r FROM..TO opens a rule: it replaces the first {*} of every entry by each number from
FROM up to, not including, TO, in steps of 1. The options after it shape that rule. With
several rules, each fills the next {*}. FROM and TO are read in the C locale (a point before
the decimals), whatever the user's locale, unless --locale names another.

Examples:
  pimbrake-cli %1http://photos{*}.example.com/img{*}.jpg%1 -r 0..3 -d 2 -r 1..3 -d 3
      the six addresses photos00 img001 to photos02 img002
  pimbrake-cli %1https://shop.example/item?price={*}%1 -r 0.5..3.5 --pattern 0.00 --suffix EUR
      price=0.50EUR, price=1.50EUR, price=2.50EUR
  pimbrake-cli %1http://www.example.com/photos/img{*}.jpg%1 -r 0..100000000 -d 8 --shard 2/4 -o part2.txt
      the second quarter of 100,000,000 addresses, into part2.txt

Exit status: 0 when the list was written, 1 when a rule or the writing was refused or failed
(nothing is written then), 2 for arguments that cannot be read.)")
                             .arg(ExampleQuote);

// FROM..TO at the first "..": a minus sign, decimals and exponents stay with their number.
std::optional<ChangeRuleTexts> readRange(const QString &range)
{
    const qsizetype dots = range.indexOf(QStringLiteral(".."));
    if (dots < 0)
        return std::nullopt;
    return ChangeRuleTexts{.From = range.left(dots), .To = range.mid(dots + 2)};
}

std::optional<CommandLine::Shard> readShard(const QString &text)
{
    const qsizetype slash = text.indexOf(u'/');
    if (slash < 0)
        return std::nullopt;
    bool indexRead = false;
    bool countRead = false;
    const CommandLine::Shard shard{QStringView(text).left(slash).toLongLong(&indexRead),
                                   QStringView(text).mid(slash + 1).toLongLong(&countRead)};
    if (!indexRead || !countRead || shard.index < 1 || shard.index > shard.count)
        return std::nullopt;
    return shard;
}

ParsedCommandLine usageError(const QString &text)
{
    return {ParsedCommandLine::Action::UsageError, {}, text};
}

} // namespace

ParsedCommandLine parseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        tr("Writes the list of entries that rules make of templates holding {*}, one per line."));
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    const QCommandLineOption help({"h", "help"}, tr("Shows this help."));
    const QCommandLineOption version("version", tr("Shows the version."));
    const QCommandLineOption templates("templates",
                                       tr("Reads templates, one per line, from FILE (- for "
                                          "standard input), after those given as arguments."),
                                       "FILE");
    const QCommandLineOption rule(
        {"r", "rule"}, tr("Opens a rule: the numbers from FROM up to, not including, TO."),
        "FROM..TO");
    const QCommandLineOption pattern(
        "pattern",
        tr("How the rule writes its numbers: 000 pads to three digits, #,##0 groups thousands."),
        "P");
    const QCommandLineOption digits(
        {"d", "digits"}, tr("The rule's numbers get N digits at least: the pattern of N zeros."),
        "N");
    const QCommandLineOption prefix("prefix", tr("Text in front of each number of the rule."), "S");
    const QCommandLineOption suffix("suffix", tr("Text behind each number of the rule."), "S");
    const QCommandLineOption output(
        {"o", "output"},
        tr("Writes to FILE, which is replaced only once all of it is written and on the disk."),
        "FILE");
    const QCommandLineOption crlf("crlf", tr("Ends lines in CR LF (the default on Windows)."));
    const QCommandLineOption lf("lf", tr("Ends lines in LF (the default elsewhere)."));
    const QCommandLineOption count("count", tr("Prints how many entries the rules make (of the "
                                               "shard, with --shard), and writes none."));
    const QCommandLineOption locale(
        "locale", tr("Reads FROM, TO and N in the locale NAME, such as de_DE (C by default)."),
        "NAME");
    const QCommandLineOption shard(
        "shard", tr("Writes only the K-th of N contiguous slices of the list (K from 1 to N)."),
        "K/N");
    for (const QCommandLineOption &option :
         {help, version, templates, rule, pattern, digits, prefix, suffix, output, crlf, lf, count,
          locale, shard})
        parser.addOption(option);
    parser.addPositionalArgument(
        "TEMPLATE", tr("A template: an entry holding {*} where the numbers go."), "[TEMPLATE...]");

    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    if (parser.isSet(help))
        return {ParsedCommandLine::Action::ShowHelp, {}, parser.helpText() + Examples + u'\n'};
    if (parser.isSet(version))
        return {ParsedCommandLine::Action::ShowVersion,
                {},
                QCoreApplication::applicationName() + u' ' + QCoreApplication::applicationVersion()
                    + u'\n'};

    CommandLine line;
    line.templates = parser.positionalArguments();
    if (parser.isSet(locale)) {
        line.localeName = parser.value(locale);
        // QLocale falls back on C for a name it does not know.
        const QString known = QLocale(line.localeName).name();
        if (known == u"C" && line.localeName != u"C" && line.localeName != u"POSIX")
            return usageError(tr("Unknown locale: %1").arg(line.localeName));
    }
    const QLocale numbers(line.localeName);

    // The options in the order they were given, each with its own next value.
    QHash<QString, qsizetype> taken;
    const auto nextValue = [&parser, &taken](const QString &name) {
        return parser.values(name).value(taken[name]++);
    };
    const auto isOneOf = [](const QString &name, const QCommandLineOption &option) {
        return option.names().contains(name);
    };
    for (const QString &name : parser.optionNames()) {
        const bool takesValue = !isOneOf(name, crlf) && !isOneOf(name, lf) && !isOneOf(name, count);
        // Short and long names of one option share their values.
        QString key = name;
        for (const QCommandLineOption &option : {templates, rule, digits, output})
            if (isOneOf(name, option))
                key = option.names().constLast();
        const QString value = takesValue ? nextValue(key) : QString();
        if (isOneOf(name, rule)) {
            const std::optional<ChangeRuleTexts> texts = readRange(value);
            if (!texts)
                return usageError(tr("A rule is FROM..TO, such as 0..100: %1").arg(value));
            line.rules.push_back(*texts);
            continue;
        }
        if (isOneOf(name, pattern) || isOneOf(name, digits) || isOneOf(name, prefix)
            || isOneOf(name, suffix)) {
            if (line.rules.empty())
                return usageError(
                    tr("--%1 belongs to a rule: give -r FROM..TO before it.").arg(key));
            ChangeRuleTexts &texts = line.rules.back();
            if (isOneOf(name, digits)) {
                const std::optional<DigitCount> digitCount = ParseDigitCount(value, numbers);
                if (!digitCount)
                    return usageError(
                        tr("The digits are a whole number from 0 to 255: %1").arg(value));
                texts.Pattern = ZeroPattern(*digitCount);
            } else if (isOneOf(name, pattern)) {
                texts.Pattern = value;
            } else if (isOneOf(name, prefix)) {
                texts.Prefix = value;
            } else {
                texts.Suffix = value;
            }
            continue;
        }
        if (isOneOf(name, templates))
            line.templatesFile = value;
        else if (isOneOf(name, output))
            line.outputFile = value;
        else if (isOneOf(name, crlf))
            line.ending = LineEnding::CrLf;
        else if (isOneOf(name, lf))
            line.ending = LineEnding::Lf;
        else if (isOneOf(name, count))
            line.countOnly = true;
        else if (isOneOf(name, shard)) {
            const std::optional<CommandLine::Shard> read = readShard(value);
            if (!read)
                return usageError(tr("A shard is K/N, K from 1 to N: %1").arg(value));
            line.shard = *read;
        }
    }
    if (line.templates.isEmpty() && line.templatesFile.isEmpty())
        return usageError(tr("No template: give one as an argument, or --templates FILE."));
    if (line.outputFile == u"-")
        line.outputFile.clear();
    return {ParsedCommandLine::Action::Run, line, {}};
}

ShardSlice shardSlice(qint64 total, CommandLine::Shard shard)
{
    // The first total % shard.count slices hold one entry more than the others.
    const qint64 size = total / shard.count;
    const qint64 longer = total % shard.count;
    const qint64 before = shard.index - 1;
    return {size * before + std::min(before, longer), size + (before < longer ? 1 : 0)};
}
