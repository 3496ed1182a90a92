#include "cli/Commands.h"
#include "cli/RecordFormat.h"
#include "platform/PathCodec.h"
#include "tags/TagAccess.h"

namespace orv::cli {

// tags [--json] FILE...: each file's tags as ReadTagRecord reads them. Text: the path, then
// the ID3v1 and ID3v2 blocks of the test report, two spaces of indent per level. JSON: one
// object per file and line. A file that cannot be read is named on standard error (and in
// JSON has "read": false); the others are still shown, and the exit status is then 2.
int runTags(const QStringList &args, Io &io)
{
    bool json = false;
    bool optionsEnded = false;
    QStringList files;
    for (const QString &arg : args) {
        if (!optionsEnded && arg == QLatin1String("--json")) {
            json = true;
        } else if (!optionsEnded && arg == QLatin1String("--")) {
            optionsEnded = true;
        } else if (!optionsEnded && arg.startsWith(QLatin1Char('-')) && arg.size() > 1) {
            return UsageError(io, QStringLiteral("tags: unknown option ") + arg
                                      + QStringLiteral("\nusage: orvantis-cli tags [--json] FILE..."));
        } else {
            files << arg;
        }
    }
    if (files.isEmpty())
        return UsageError(io, QStringLiteral("usage: orvantis-cli tags [--json] FILE..."));

    int status = 0;
    for (const QString &path : files) {
        TagRecord record;
        ClearTagRecord(record);
        const bool read = ReadTagRecord(path, record);
        if (!read) {
            io.err << "cannot read tags (missing, or not an MP3 file): " << DisplayPath(path) << '\n';
            status = 2;
        }
        if (json) {
            QString line = QStringLiteral("{");
            AppendJsonPath(line, "path", path);
            appendJsonField(line, "read", read);
            line += QLatin1String("\"record\":");
            appendRecordJson(line, record);
            io.out << line << "}\n";
        } else if (read) {
            io.out << DisplayPath(path) << '\n';
            for (const QString &line : recordToText(record, 2))
                io.out << line << '\n';
        }
        io.out.flush();
        // Nobody reads the output any more (a closed pipe): the other files are not read.
        if (io.out.status() != QTextStream::Ok)
            break;
    }
    return status;
}

} // namespace orv::cli
