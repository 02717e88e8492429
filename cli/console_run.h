#pragma once

#include "command_line.h"

// Makes the list the command line asks for and writes it (or its count) to standard output or
// the output file. Refusals and failures go to standard error. Returns the exit status: 0 when
// everything was written, 1 when a rule or the writing was refused or failed.
int runCommandLine(const CommandLine &line);

// Says message on standard error, behind the program's name as every message of it is; false
// where standard error would not take it.
bool say(const QString &message);

// What says that standard output would not take what was written to it, for reason.
QString outputFailed(const QString &reason);
