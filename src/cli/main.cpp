#include "cli/Commands.h"
#include "platform/PathCodec.h"

#include <QCoreApplication>
#include <QLocale>
#include <cstdio>
#include <unistd.h>

namespace {

void usage(QTextStream &err)
{
    err << "usage: orvantis-cli COMMAND ...\n"
           "  tags [--json] FILE...\n"
           "  list [--json] (--folder DIR | --playlist FILE.m3u)\n"
           "  summary [JOB]\n"
           "  test [JOB] SOURCE [--json]\n"
           "  run [JOB] SOURCE [--json] [--yes] [--journal FILE]\n"
           "  undo JOURNAL\n"
           "  save-script FILE.ovs [JOB]\n"
           "Paths in text output show bytes that are not UTF-8 as U+FFFD; in JSON, \"path\" is the\n"
           "text and a path that is not UTF-8 also has \"path_bytes\", its exact bytes in base64.\n";
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvantis"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    orv::cli::Io io{out, err, ::isatty(STDIN_FILENO) == 1, ::isatty(STDOUT_FILENO) == 1};

    // Each argument as its exact bytes (QCoreApplication::arguments() would turn a file
    // name that is not UTF-8 into another name).
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << orv::DecodePath(QByteArray(argv[i]));
    if (args.isEmpty()) {
        usage(err);
        return 2;
    }
    const QString command = args.first();
    int code = 2;
    if (command == QLatin1String("tags"))
        code = orv::cli::runTags(args.mid(1), io);
    else if (command == QLatin1String("list"))
        code = orv::cli::runList(args.mid(1), io);
    else if (command == QLatin1String("summary") || command == QLatin1String("test")
             || command == QLatin1String("run") || command == QLatin1String("undo")
             || command == QLatin1String("save-script"))
        code = orv::cli::runJobCommand(args, io);
    else
        usage(err);
    out.flush();
    err.flush();
    return code;
}
