#pragma once

#include "core/rule.h"
#include "export/results_export.h"

#include <QString>
#include <QStringList>

#include <vector>

// What the console program is asked to do, read from its arguments.
struct CommandLine
{
    QStringList templates; // given as arguments
    QString templatesFile; // one template per line; "-" is standard input; empty for none
    std::vector<ChangeRuleTexts> rules; // applied in order, each filling the next token
    QString outputFile; // empty for standard output
    LineEnding ending = NativeLineEnding;
    bool countOnly = false;
    QString localeName = QStringLiteral("C"); // the locale From, To and digits are read in
    // Write only the index-th of count contiguous slices of the list.
    struct Shard
    {
        qint64 index = 1;
        qint64 count = 1;
    };
    Shard shard;

#if defined(Q_OS_WIN)
    static constexpr LineEnding NativeLineEnding = LineEnding::CrLf;
#else
    static constexpr LineEnding NativeLineEnding = LineEnding::Lf;
#endif
};

struct ParsedCommandLine
{
    enum class Action { Run, ShowHelp, ShowVersion, UsageError };
    Action action = Action::Run;
    CommandLine line;
    QString text; // the help, the version, or what is wrong with the arguments
};

// Reads the arguments, the program's name first. Options that shape a rule belong to the rule
// opened last by -r, so their order matters.
ParsedCommandLine parseCommandLine(const QStringList &arguments);

// The slice [first, first + count) of a list of total entries that a shard writes: the
// shards' slices are contiguous, in order, their sizes differing by at most one.
struct ShardSlice
{
    qint64 first = 0;
    qint64 count = 0;
};
ShardSlice shardSlice(qint64 total, CommandLine::Shard shard);
