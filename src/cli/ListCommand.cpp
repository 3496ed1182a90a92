#include "cli/Commands.h"
#include "cli/RecordFormat.h"
#include "cli/Source.h"
#include "platform/PathCodec.h"

namespace orv::cli {

// list [--json] (--folder DIR | --playlist FILE.m3u): the file list the wizard would build,
// one path a line, for people to read (bytes that are not UTF-8 as U+FFFD, control
// characters as visible symbols); with --json one object per line,
// {"position":N,"path":P} with "path_bytes" when the path is not UTF-8, which keeps every
// path exact. The loaders' messages go to standard error.
int runList(const QStringList &args, Io &io)
{
    QStringList rest = args;
    SourceOption source;
    QString error;
    if (!TakeSourceOption(rest, source, error))
        return UsageError(io, error);
    const bool json = rest.removeAll(QStringLiteral("--json")) > 0;
    if (!rest.isEmpty())
        return UsageError(io, QStringLiteral("unexpected argument: ") + DisplayPath(rest.first()));
    FileList list;
    if (!LoadSource(source, list, io))
        return 2;
    qsizetype position = 0;
    for (const QString &path : list) {
        if (!json) {
            io.out << DisplayPath(path) << '\n';
            continue;
        }
        QString line = QStringLiteral("{\"position\":") + QString::number(++position) + QLatin1Char(',');
        AppendJsonPath(line, "path", path);
        line.chop(1);
        io.out << line << "}\n";
    }
    return 0;
}

} // namespace orv::cli
