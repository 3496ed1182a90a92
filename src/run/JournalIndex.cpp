#include "run/JournalIndex.h"

#include "filelist/FileList.h"
#include "platform/PathCodec.h"
#include "run/JournalSeal.h"
#include "run/UndoJournal.h"

#include <QDir>
#include <QSet>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace orv {

namespace {

const QString SourceSuffix = QStringLiteral(".source");

// The start of the run from a name "undo-yyyyMMdd-HHmmss-…" (UTC); invalid otherwise.
QDateTime TimeFromName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^undo-(\\d{8}-\\d{6})"));
    const QRegularExpressionMatch m = pattern.match(name);
    if (!m.hasMatch())
        return {};
    QDateTime t = QDateTime::fromString(m.captured(1), QStringLiteral("yyyyMMdd-HHmmss"));
    if (!t.isValid())
        return {};
    t.setTimeSpec(Qt::UTC);
    return t.toLocalTime();
}

// The longest folder every path lies in ("/" at least), for a journal without a source note.
QString SharedFolder(const QStringList &paths)
{
    if (paths.isEmpty())
        return {};
    QString shared = FolderOf(paths.first());
    for (const QString &p : paths) {
        while (!shared.isEmpty() && !p.startsWith(shared))
            shared = FolderOf(shared.chopped(1));
    }
    if (shared.size() > 1 && shared.endsWith(QLatin1Char('/')))
        shared.chop(1);
    return shared;
}

} // namespace

QString DefaultJournalFolder()
{
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    const QString base = QDir::isAbsolutePath(state) ? state : QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/orvantis");
}

QString NewJournalPath(const QString &folder, QString &error)
{
    if (!EnsurePrivateFolder(folder, error)) {
        error = QStringLiteral("cannot keep undo journals: ") + error;
        return QString();
    }
    const QString stem = folder + QStringLiteral("/undo-")
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss")) + QLatin1Char('-')
        + QString::number(::getpid());
    QString path = stem + QStringLiteral(".jsonl");
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = stem + QLatin1Char('-') + QString::number(n) + QStringLiteral(".jsonl");
    return path;
}

bool WriteJournalSource(const QString &journalPath, const QString &source, QString *error)
{
    // A new private file only, as the journal: never through a link, never over a file.
    const QString path = journalPath + SourceSuffix;
    const int fd = ::open(EncodePath(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    QFile file;
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    // The path's own bytes, so a name that is not UTF-8 comes back unchanged.
    const bool ok = file.write(EncodePath(source)) >= 0 && file.flush();
    if (!ok && error)
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    return ok;
}

void RemoveJournal(const QString &journalPath)
{
    QFile::remove(journalPath);
    QFile::remove(journalPath + SourceSuffix);
}

QList<JournalInfo> ListJournals(const QString &folder)
{
    QList<JournalInfo> list;
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("*.jsonl")}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo &f : files) {
        UndoJournal journal;
        QString error;
        // Listed as it is; whether it is trusted is undo's question.
        if (!ReadUndoJournal(f.absoluteFilePath(), journal, error, true))
            continue;
        JournalInfo info;
        info.path = f.absoluteFilePath();
        QStringList paths;
        for (const JournalEntry &e : std::as_const(journal.entries)) {
            // A file the run stopped in may hold its write: that run has something to undo
            // (a run killed before its first "after" line is still the newest run).
            if (!e.undone && (e.written || !e.finished)) {
                ++info.written;
                info.stopped += e.finished ? 0 : 1;
            }
            paths << e.path;
        }
        QSet<QString> renamed;
        for (const JournalMove &m : std::as_const(journal.moves))
            if (!m.folder && !m.undone)
                renamed.insert(m.origin);
        info.renamed = int(renamed.size());
        if (info.written == 0 && info.renamed == 0)
            continue;
        info.when = TimeFromName(f.fileName());
        if (!info.when.isValid())
            info.when = f.lastModified();
        QFile note(info.path + SourceSuffix);
        if (note.open(QIODevice::ReadOnly))
            info.source = DecodePath(note.readAll());
        if (info.source.isEmpty())
            info.source = SharedFolder(paths);
        list << info;
    }
    // Names tell the second; runs of one second are told apart by when they were last written.
    std::stable_sort(list.begin(), list.end(), [](const JournalInfo &a, const JournalInfo &b) {
        if (a.when != b.when)
            return a.when > b.when;
        return QFileInfo(a.path).lastModified() > QFileInfo(b.path).lastModified();
    });
    return list;
}

QString JournalLine(const JournalInfo &info)
{
    return info.when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral("  ") + DisplayPath(info.source)
        + QStringLiteral("  (")
        + (info.written == 0 && info.renamed > 0 ? QString()
               : info.written == 1                ? QStringLiteral("1 file")
                                                  : QStringLiteral("%1 files").arg(info.written))
        + (info.renamed > 0 ? QStringLiteral("%1%2 renamed").arg(info.written > 0 ? QStringLiteral(", ") : QString()).arg(info.renamed)
                            : QString())
        + (info.stopped > 0 ? QStringLiteral("; the run was stopped") : QString()) + QLatin1Char(')');
}

} // namespace orv
