#include "cli/Commands.h"

#include <QCoreApplication>
#include <QLocale>
#include <cstdio>
#include <unistd.h>

namespace {

void usage(QTextStream &err)
{
    err << "usage: orvantis-cli COMMAND ...\n"
           "  tags [--json] FILE...\n"
           "  list (--folder DIR | --playlist FILE.m3u)\n"
           "  summary [JOB]\n"
           "  test [JOB] SOURCE [--json]\n"
           "  run [JOB] SOURCE [--json] [--yes] [--journal FILE]\n"
           "  undo JOURNAL | undo --last\n"
           "  journals\n"
           "  save-script FILE.ovs [JOB]\n";
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvantis"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    orv::cli::Io io{out, err, ::isatty(STDIN_FILENO) == 1, ::isatty(STDOUT_FILENO) == 1};

    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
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
             || command == QLatin1String("run") || command == QLatin1String("undo") || command == QLatin1String("journals")
             || command == QLatin1String("save-script"))
        code = orv::cli::runJobCommand(args, io);
    else
        usage(err);
    out.flush();
    err.flush();
    return code;
}
