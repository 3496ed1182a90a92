#include "cli/Commands.h"
#include "cli/Source.h"

namespace orv::cli {

// list (--folder DIR | --playlist FILE.m3u): the file list the wizard would build,
// one path a line; the loaders' messages on standard error.
int runList(const QStringList &args, Io &io)
{
    QStringList rest = args;
    SourceOption source;
    QString error;
    if (!TakeSourceOption(rest, source, error))
        return UsageError(io, error);
    if (!rest.isEmpty())
        return UsageError(io, QStringLiteral("unexpected argument: ") + rest.first());
    FileList list;
    if (!LoadSource(source, list, io))
        return 2;
    for (const QString &path : list)
        io.out << path << '\n';
    return 0;
}

} // namespace orv::cli
