/*
 * Entry point of orvantis-cli: each argument is decoded from its exact bytes, and dispatch sends
 * the list to the version text, general or per-command help, or a command's handler. dispatch
 * tries its cases in a fixed order: --version alone, then the help forms, then a name FindCommand
 * knows, then a --help among that command's arguments, and only then the handler from handlerOf.
 * Usage mistakes print a message and UsageHint on standard error and give status 2. Both streams
 * are flushed before main returns its code.
 */
#include "cli/Commands.h"
#include "help/HelpText.h"
#include "platform/PathCodec.h"

#include <QCoreApplication>
#include <QLocale>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

using Handler = int (*)(const QStringList &args, orv::cli::Io &io);

// runTags and runList take only their own arguments, so the command name is cut off here; the job
// commands get the whole list, name first.
int tags(const QStringList &args, orv::cli::Io &io) { return orv::cli::runTags(args.mid(1), io); }
int list(const QStringList &args, orv::cli::Io &io) { return orv::cli::runList(args.mid(1), io); }

// The command that runs each documented command (the documentation is in HelpText.cpp).
Handler handlerOf(const QString &command)
{
    static const std::pair<const char *, Handler> handlers[] = {
        {"tags", tags},
        {"list", list},
        {"summary", orv::cli::runJobCommand},
        {"test", orv::cli::runJobCommand},
        {"run", orv::cli::runJobCommand},
        {"undo", orv::cli::runJobCommand},
        {"save-script", orv::cli::runJobCommand},
        {"journals", orv::cli::runJobCommand},
        {"suggest", orv::cli::runJobCommand},
    };
    for (const auto &[name, handler] : handlers)
        if (command == QLatin1String(name))
            return handler;
    return nullptr;
}

bool asksForHelp(const QStringList &args)
{
    // Arguments after "--" are file names, so a later "--help" there does not ask for help.
    for (const QString &arg : args) {
        if (arg == QLatin1String("--"))
            return false;
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h"))
            return true;
    }
    return false;
}

int usageError(orv::cli::Io &io, const QString &message, const QString &command = QString())
{
    io.err << "orvantis-cli: " << message << '\n' << orv::cli::UsageHint(command) << '\n';
    return 2;
}

int dispatch(QStringList args, orv::cli::Io &io)
{
    using namespace orv::cli;
    if (args.isEmpty())
        return usageError(io, QStringLiteral("no command given"));
    const QString first = args.first();
    if (first == QLatin1String("--version") && args.size() == 1) {
        io.out << CliVersion();
        return 0;
    }
    if (first == QLatin1String("--help") || first == QLatin1String("-h") || first == QLatin1String("help")) {
        if (args.size() == 1) {
            io.out << CliGeneralHelp();
            return 0;
        }
        // For example, "help tags" shows the help of tags, "help --help" shows that of help, and
        // "help tags x" has three arguments, so it finds no doc and is refused.
        const QString about = asksForHelp(args.mid(1)) ? QStringLiteral("help") : args.at(1);
        const CommandDoc *doc = args.size() == 2 ? FindCommand(about) : nullptr;
        if (!doc)
            return usageError(io, QStringLiteral("no such command: ") + args.mid(1).join(QLatin1Char(' ')));
        io.out << CliCommandHelp(*doc);
        return 0;
    }
    const CommandDoc *doc = FindCommand(first);
    if (!doc)
        return usageError(io, QStringLiteral("unknown command: ") + first);
    if (asksForHelp(args.mid(1))) {
        io.out << CliCommandHelp(*doc);
        return 0;
    }
    const Handler handler = handlerOf(first);
    // A name that FindCommand documents but this table lacks is refused with status 2.
    if (!handler) {
        io.err << "orvantis-cli: " << first << " is not available in this build\n";
        return 2;
    }
    io.command = first;
    return handler(args, io);
}

} // namespace

int main(int argc, char **argv)
{
    // A reader of the output that goes away ("| head") must not stop a run half way
    // through its files: writes to it fail instead, and the run goes on to its end.
    ::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvantis"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    orv::cli::Io io{out, err, ::isatty(STDIN_FILENO) == 1, ::isatty(STDOUT_FILENO) == 1, QString()};

    // Each argument as its exact bytes (QCoreApplication::arguments() would turn a file
    // name that is not UTF-8 into another name).
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << orv::DecodePath(QByteArray(argv[i]));
    const int code = dispatch(args, io);
    // QTextStream buffers its output, so both streams are flushed before the process exits.
    out.flush();
    err.flush();
    return code;
}
