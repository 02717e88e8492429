#pragma once

#include "command_line.h"

// Makes the list the command line asks for and writes it (or its count) to standard output or
// the output file. Refusals and failures go to standard error. Returns the exit status: 0 when
// everything was written, 1 when a rule or the writing was refused or failed.
int runCommandLine(const CommandLine &line);

// What says that standard output would not take what was written to it, for reason.
QString outputFailed(const QString &reason);
