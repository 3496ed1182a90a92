/*
 * Rewrites a playlist's entries after renames and puts playlists back on undo. RewrittenPlaylist
 * maps each entry line through newPathOf and keeps the BOM, comment and blank lines, and line
 * endings byte for byte. ReplacePlaylist journals the old bytes, the new bytes' SHA-256 and the
 * old modification time, then swaps the bytes through a temporary file. UndoPlaylists restores
 * only a file that still hashes to that digest.
 */
#include "run/PlaylistRewrite.h"

#include "platform/Codec.h"
#include "platform/JsonText.h"
#include "platform/PathCodec.h"
#include "run/UndoJournal.h"
#include "tags/TagWrite.h"

#include <QCryptographicHash>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv {

namespace {

QByteArray digestOf(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// Loops because write may take only part; EINTR retries, and a zero or failed write gives false.
bool writeAllTo(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// The file's bytes replaced through a new file beside it, with its mode (and the given
// modification time, when there is one).
bool replaceBytes(const QString &path, const QByteArray &bytes, QString &error, const struct timespec *mtime = nullptr)
{
    const QByteArray native = EncodePath(path);
    struct stat st {};
    // lstat, so a path that is now a link or anything but a regular file is refused, not followed.
    if (::lstat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        error = QStringLiteral("%1 is no longer a regular file").arg(DisplayPath(path));
        return false;
    }
    const qsizetype slash = native.lastIndexOf('/');
    const QByteArray folder = slash > 0 ? native.left(slash) : QByteArray("/");
    // Hidden temporary file in the same folder, so rename replaces the playlist in one step; the
    // base name is cut to 200 bytes however long the playlist's name is.
    QByteArray temp = folder + "/." + native.mid(slash + 1).left(200) + ".orvplaylist-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        error = ErrnoText(errno);
        return false;
    }
    const struct timespec times[2] = {{0, UTIME_OMIT}, mtime ? *mtime : timespec{0, UTIME_OMIT}};
    // The old permission bits go on first, atime is never touched and mtime only when given, and
    // fsync runs before rename so the name never points at bytes not yet on disk.
    const bool ok = ::fchmod(fd, st.st_mode & 07777) == 0 && writeAllTo(fd, bytes)
        && (!mtime || ::futimens(fd, times) == 0) && ::fsync(fd) == 0;
    const int why = errno;
    ::close(fd);
    if (!ok || ::rename(temp.constData(), native.constData()) != 0) {
        error = ErrnoText(ok ? errno : why);
        ::unlink(temp.constData());
        return false;
    }
    SyncFolder(folder);
    return true;
}

} // namespace

bool RewrittenPlaylist(const QString &playlist, const QByteArray &original, const QHash<QString, QString> &newPathOf,
                       QByteArray &out, QString &error)
{
    QByteArray bytes = original;
    out.clear();
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        out += bytes.left(3);
        bytes.remove(0, 3);
    }
    // The encoding is decided once for the whole file: UTF-8 unless HasRawBytes finds raw bytes in
    // its decoded text, and only then are entries also tried as Windows-1252.
    const bool utf8 = !HasRawBytes(DecodePath(bytes));
    const QString folder = playlist.left(playlist.lastIndexOf(QLatin1Char('/')) + 1);
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = start;
        while (end < bytes.size() && bytes.at(end) != '\r' && bytes.at(end) != '\n')
            ++end;
        const QByteArray line = bytes.mid(start, end - start);
        // The ending is kept as found, \r\n, lone \r or lone \n: "a\r\nb" gives line "a" with
        // ending "\r\n", then "b" with none.
        qsizetype next = end;
        if (next < bytes.size() && bytes.at(next) == '\r')
            ++next;
        if (next < bytes.size() && bytes.at(next) == '\n' && (next == end || bytes.at(end) == '\r'))
            ++next;
        const QByteArray ending = bytes.mid(end, next - end);
        start = next;
        QByteArray replaced = line;
        if (!line.isEmpty() && !line.startsWith('#')) {
            // The entry as the loader read it: the line's exact bytes, or in a
            // Windows-1252 playlist its text.
            const bool absolute = line.startsWith('/');
            // In a UTF-8 file the second candidate is empty and skipped; otherwise the
            // path-decoded text, then the Windows-1252 text, and the first found in newPathOf
            // wins.
            for (const QString &text : {utf8 ? QString::fromUtf8(line) : DecodePath(line),
                                        utf8 ? QString() : FromWindows1252(line)}) {
                if (text.isEmpty())
                    continue;
                const QString entry = absolute ? text : folder + text;
                const auto it = newPathOf.constFind(entry);
                if (it == newPathOf.constEnd())
                    continue;
                // A relative entry stays relative while the new path is under the playlist's
                // folder: with folder /m/, a.mp3 renamed to /m/b.mp3 becomes b.mp3, renamed to
                // /x/b.mp3 it becomes absolute.
                const QString now = absolute || !it->startsWith(folder) ? *it : it->mid(folder.size());
                if (utf8 || HasRawBytes(now)) {
                    replaced = EncodePath(now);
                } else {
                    replaced = ToWindows1252(now);
                    if (FromWindows1252(replaced) != now) {
                        error = QStringLiteral("the playlist is in Windows-1252, which cannot hold the new name %1")
                                    .arg(DisplayPath(*it));
                        return false;
                    }
                }
                break;
            }
        }
        out += replaced + ending;
    }
    return true;
}

bool ReplacePlaylist(const QString &playlist, const QByteArray &oldBytes, const QByteArray &newBytes,
                     UndoJournalWriter *journal, QString &error)
{
    if (journal) {
        // The journal line is written before the file is touched, and a failed record stops the
        // replace.
        QString line = QStringLiteral("{\"type\":\"playlist\",\"position\":0,");
        AppendJsonPath(line, "to", playlist);
        // The old time, so undo can give it back with the bytes (size -1: none known).
        struct stat st {};
        const bool known = ::stat(EncodePath(playlist).constData(), &st) == 0;
        line += QStringLiteral("\"old_raw\":\"%1\",\"new_digest\":\"%2\",\"size\":%3,\"mtime_s\":%4,\"mtime_ns\":%5}")
                    .arg(QString::fromLatin1(oldBytes.toBase64()), QString::fromLatin1(digestOf(newBytes)))
                    .arg(known ? qint64(oldBytes.size()) : -1)
                    .arg(known ? qint64(st.st_mtim.tv_sec) : 0)
                    .arg(known ? qint64(st.st_mtim.tv_nsec) : 0);
        if (!journal->recordLine(line, true)) {
            error = QStringLiteral("the undo journal could not record the playlist");
            return false;
        }
    }
    return replaceBytes(playlist, newBytes, error);
}

bool UndoPlaylists(const UndoJournal &journal, QStringList &messages)
{
    bool ok = true;
    for (const JournalPlaylist &p : journal.playlists) {
        QFile file(p.path);
        QByteArray now;
        if (file.open(QIODevice::ReadOnly))
            now = file.readAll();
        file.close();
        const QByteArray digest = digestOf(now);
        if (now == p.oldBytes)
            continue;
        QString error;
        // Any bytes but the recorded new ones mean the file changed after the run, so it is left
        // alone. Otherwise the old bytes go back with the old mtime, its nanoseconds split as
        // 5000000007 into 5 s and 7 ns.
        if (!p.refused.isEmpty() || digest != p.newDigest) {
            messages << QStringLiteral("left the playlist alone (%1): %2")
                            .arg(p.refused.isEmpty() ? QStringLiteral("changed since the run") : p.refused,
                                 DisplayPath(p.path));
            ok = false;
        } else if (const struct timespec mtime{time_t(p.oldStamp.mtimeNs / 1000000000),
                                               long(p.oldStamp.mtimeNs % 1000000000)};
                   !replaceBytes(p.path, p.oldBytes, error, p.oldStamp.valid() ? &mtime : nullptr)) {
            messages << QStringLiteral("could not put the playlist back (%1): %2").arg(error, DisplayPath(p.path));
            ok = false;
        }
    }
    // False when any playlist was left alone or failed; every one is still tried.
    return ok;
}

} // namespace orv
