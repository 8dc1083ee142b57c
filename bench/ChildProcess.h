#pragma once

#include "Measurement.h"

#include <QString>
#include <QStringList>
#include <optional>

// Runs a program to its end in a fresh child process, its standard output and error going to
// `logPath`, and measures it. A child that cannot start or exits other than with 0 is a failed
// sample.
//
// The peak memory must be the program's own. A child's ru_maxrss starts from the resident size
// of the process it was forked from, and getrusage(RUSAGE_CHILDREN) keeps the highest of all
// children so far; so a small watcher (this program started again, see runAsWatcher) forks the
// program, waits for it with wait4 and reports its figures.
Sample runChild(const QStringList &command, const QString &logPath);

// The path of this program, to start it again as a child.
QString ownExecutable();

// When main's arguments ask for the watcher, runs it and returns the exit status for main.
std::optional<int> runAsWatcher(int argc, char *argv[]);
