/*
 * Reads the command's SOURCE option and loads a file list through the wizard's folder and playlist
 * loaders, writing every message to the error stream. TakeSourceOption takes the option out of the
 * argument list. LoadSource then checks the path and calls the matching loader, with StreamPrompts
 * answering the loaders' questions. LoadPaths sorts plain arguments into folders, playlists and
 * files and reuses LoadSource for the first two. Failures return false or the exit code 2.
 */
#include "cli/Source.h"

#include "help/HelpText.h"

#include <QDir>
#include <QFileInfo>
#include "platform/PathCodec.h"
#include "platform/PathFile.h"

namespace orv::cli {

namespace {

QString absolute(const QString &path)
{
    return AbsolutePath(path);
}

} // namespace

int UsageError(Io &io, const QString &message)
{
    // The message comes first, then the usage hint for the running command. The returned 2 is
    // meant to be the exit code.
    io.err << message << '\n' << UsageHint(io.command) << '\n';
    return 2;
}

MessageAnswer StreamPrompts::message(const QString &text, MessageIcon, MessageButtons buttons)
{
    m_stream << text << '\n';
    // Flushes so each message shows up at once, in order with any later output.
    m_stream.flush();
    // Only a plain Ok box gets Ok. Every other set of buttons is answered No.
    return buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::No;
}

bool TakeSourceOption(QStringList &args, SourceOption &source, QString &error)
{
    const QString usage = QStringLiteral("give exactly one of --folder DIR or --playlist FILE.m3u");
    SourceOption found;
    QStringList rest;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        SourceOption::Kind kind = SourceOption::Kind::None;
        if (arg == QLatin1String("--folder"))
            kind = SourceOption::Kind::Folder;
        else if (arg == QLatin1String("--playlist"))
            kind = SourceOption::Kind::Playlist;
        if (kind == SourceOption::Kind::None) {
            rest << arg;
            continue;
        }
        if (found.kind != SourceOption::Kind::None) {
            error = usage;
            return false;
        }
        // The value is taken as the next argument, even one that starts with "--". For example,
        // "--folder --json" uses "--json" as the folder.
        if (i + 1 >= args.size() || args.at(i + 1).isEmpty()) {
            error = arg + QStringLiteral(" needs a path");
            return false;
        }
        found.kind = kind;
        found.path = args.at(++i);
    }
    if (found.kind == SourceOption::Kind::None) {
        error = usage;
        return false;
    }
    // source and args change only on success. For example, ["--json","--folder","a"] gives Folder
    // "a" and leaves ["--json"].
    source = found;
    args = rest;
    return true;
}

bool LoadSource(const SourceOption &source, FileList &list, Io &io)
{
    StreamPrompts prompts(io.err);
    Progress progress;
    const PatternList patterns = StartupPatternList();
    switch (source.kind) {
    case SourceOption::Kind::Folder:
        if (!IsFolder(source.path)) {
            io.err << "not a folder: " << DisplayPath(source.path) << '\n';
            return false;
        }
        return LoadFolder(absolute(source.path), patterns, list, prompts, progress);
    case SourceOption::Kind::Playlist:
        return LoadPlaylist(absolute(source.path), true, patterns, list, prompts, progress);
    case SourceOption::Kind::None:
        break;
    }
    io.err << "give exactly one of --folder DIR or --playlist FILE.m3u\n";
    return false;
}

bool LoadPaths(const QStringList &paths, FileList &list, Io &io)
{
    for (const QString &path : paths) {
        const QFileInfo info(path);
        const QString suffix = info.suffix().toLower();
        FileList part;
        if (IsFolder(path)) {
            if (!LoadSource(SourceOption{SourceOption::Kind::Folder, path}, part, io))
                return false;
        } else if (info.isFile() && (suffix == QLatin1String("m3u") || suffix == QLatin1String("m3u8"))) {
            if (!LoadSource(SourceOption{SourceOption::Kind::Playlist, path}, part, io))
                return false;
        } else if (info.isFile()) {
            part.append(absolute(path));
        } else {
            io.err << (info.exists() ? "not a file, folder or playlist: " : "no such file or folder: ")
                   << DisplayPath(path) << '\n';
            return false;
        }
        // Each argument loads into its own list, which is then appended. On an earlier return, the
        // parts already appended stay in list.
        list.append(part);
    }
    // The size limit is checked only after every argument has been loaded.
    if (list.size() > MaxListEntries) {
        io.err << "more than " << MaxListEntries << " files: a run cannot count them\n";
        return false;
    }
    return true;
}

bool LoadSource(QStringList &args, FileList &list, Io &io)
{
    SourceOption source;
    QString error;
    if (!TakeSourceOption(args, source, error)) {
        // UsageError prints the message and the hint; its exit code is not used here, only false
        // is returned.
        UsageError(io, error);
        return false;
    }
    return LoadSource(source, list, io);
}

} // namespace orv::cli
