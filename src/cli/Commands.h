#pragma once

#include <QStringList>
#include <QTextStream>

namespace orv::cli {

// Where a command writes: standard output for results, standard error for messages.
struct Io {
    QTextStream &out;
    QTextStream &err;
    bool stdinIsTerminal = false;
    bool stdoutIsTerminal = false;
    QString command; // the command being run, for the hint under a usage error
};

// A usage error: the message and a hint at the command's help on standard error; returns 2.
int UsageError(Io &io, const QString &message);

// Exit codes: 0 done, 1 the run saw an error, 2 bad usage or unusable input.
int runTags(const QStringList &args, Io &io);
int runList(const QStringList &args, Io &io);
// summary, test, run, undo, save-script: args[0] is the command name.
int runJobCommand(const QStringList &args, Io &io);

} // namespace orv::cli
