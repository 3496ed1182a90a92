/*
 * Carries out a rename plan and reverses it from an undo journal. RunRenames first stats every
 * file the plan moves, writes one journal line per new folder and per step, and flushes the
 * journal before anything on disk changes. Only then does it make folders and rename through
 * folder descriptors opened below each step's root, recording extra lines for each detour through
 * a temporary name. UndoRenames walks the journal's moves newest first, finding each file by
 * device and inode rather than by name, appends an "unmoved" line per finished step, then points
 * the journal's tag entries at wherever each file now is. RemoveRunFolders takes away the folders
 * the run made once they are empty.
 */
#include "run/RenameStage.h"

#include "platform/JsonText.h"
#include "platform/PathCodec.h"
#include "run/UndoJournal.h"
#include "tags/TagWrite.h"

#include <QHash>
#include <QSet>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv {

namespace {

#ifndef RENAME_NOREPLACE
// The kernel's renameat2 flag values, for headers that do not define them.
#define RENAME_NOREPLACE (1 << 0)
#endif
#ifndef RENAME_EXCHANGE
#define RENAME_EXCHANGE (1 << 1)
#endif

// Thin wrapper over renameat2. RENAME_NOREPLACE fails with EEXIST instead of replacing a name, and
// RENAME_EXCHANGE swaps two names atomically. A file system lacking either answers EINVAL, which
// the callers take as the cue for a fallback.
int renameFlags(int fromFd, const QByteArray &from, int toFd, const QByteArray &to, unsigned flags)
{
    return ::renameat2(fromFd, from.constData(), toFd, to.constData(), flags);
}

QString folderOf(const QString &path)
{
    // "/music/a.mp3" gives "/music"; a slash at index 0, or none at all, gives "/".
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash > 0 ? path.left(slash) : QStringLiteral("/");
}

QByteArray nameOf(const QString &path)
{
    // The last path component in the platform encoding; a path with no slash is returned whole.
    return EncodePath(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
}

// Open folders by path: a folder below a root is reached one name at a time without
// following a symbolic link, so a link planted on the way cannot send a file elsewhere.
class Folders {
public:
    ~Folders() { closeAll(); }
    int open(const QString &folder, const QString &root, QString &error)
    {
        // A folder opened before returns its cached descriptor, which the caller must not close.
        const auto known = m_fds.constFind(folder);
        if (known != m_fds.constEnd())
            return *known;
        int fd = -1;
        // Under a root, only the root itself is opened following links. Example: root "/m" and
        // folder "/m/a/b" open "/m", then "a" and "b" below it with O_NOFOLLOW. When the folder is
        // the root, nothing lies below, and the root's descriptor is the result.
        if (!root.isEmpty() && (folder == root || folder.startsWith(root + QLatin1Char('/')))) {
            fd = ::open(EncodePath(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            const QString below = folder.mid(root.size() + 1);
            for (const QString &part : below.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
                if (fd < 0)
                    break;
                const int next = ::openat(fd, EncodePath(part).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                // close may overwrite errno, so openat's value is saved and put back for the
                // message below.
                const int why = errno;
                ::close(fd);
                fd = next;
                errno = why;
            }
        } else {
            fd = ::open(EncodePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        }
        if (fd < 0) {
            // ELOOP from O_NOFOLLOW, or ENOTDIR, means a part of the path is a link or not a
            // folder.
            error = QStringLiteral("cannot open the folder %1: %2")
                        .arg(DisplayPath(folder), errno == ELOOP || errno == ENOTDIR
                                 ? QStringLiteral("a symbolic link or a file is on the way")
                                 : ErrnoText(errno));
            return -1;
        }
        m_fds.insert(folder, fd);
        // m_used outlives closeAll, so folders whose descriptors trim dropped are still synced at
        // the end.
        m_used.insert(folder);
        return fd;
    }
    // Keeps the open folders few; called between two steps, never while one holds a folder.
    void trim()
    {
        // Dropping every descriptor is harmless here: the next open walks down from the root
        // again.
        if (m_fds.size() > 256)
            closeAll();
    }
    // Makes every rename so far last: each folder used is flushed once.
    void syncAll()
    {
        for (const QString &f : std::as_const(m_used))
            SyncFolder(EncodePath(f));
    }

private:
    void closeAll()
    {
        for (const int fd : std::as_const(m_fds))
            ::close(fd);
        m_fds.clear();
    }
    QHash<QString, int> m_fds;
    QSet<QString> m_used;
};

QString lineStart(const char *type, int position, qint64 step)
{
    // Starts a journal line as an unfinished JSON object ending in a comma; step is the line's
    // order number in the run.
    QString line = QStringLiteral("{\"type\":\"%1\",\"position\":%2,\"step\":%3,").arg(QLatin1String(type)).arg(position).arg(step);
    return line;
}

void putStamp(QString &line, const struct stat *st)
{
    // A null stat writes size -1 and zeroes, as folder and "unmoved" lines do. Inode and device go
    // in as quoted strings.
    line += QStringLiteral("\"size\":%1,\"mtime_s\":%2,\"mtime_ns\":%3,\"ino\":\"%4\",\"dev\":\"%5\"")
                .arg(st ? qint64(st->st_size) : -1)
                .arg(st ? qint64(st->st_mtim.tv_sec) : 0)
                .arg(st ? qint64(st->st_mtim.tv_nsec) : 0)
                .arg(st ? quint64(st->st_ino) : 0)
                .arg(st ? quint64(st->st_dev) : 0);
}

QString moveLine(qint64 step, const RenameStep &s, const QString &from, const QString &to, const struct stat &st,
                 const struct stat *other)
{
    QString line = lineStart("move", s.position, step);
    // AppendJsonPath leaves a trailing comma, as lineStart does, so putStamp can follow it
    // directly.
    AppendJsonPath(line, "origin", s.origin);
    AppendJsonPath(line, "from", from);
    AppendJsonPath(line, "to", to);
    putStamp(line, &st);
    if (other) {
        line += QStringLiteral(",\"swap\":true,\"other_ino\":\"%1\",\"other_position\":%2,")
                    .arg(quint64(other->st_ino))
                    .arg(s.otherPosition);
        AppendJsonPath(line, "other_origin", s.otherOrigin);
        // Drops the comma AppendJsonPath left, so the closing brace follows a value.
        line.chop(1);
    }
    return line + QLatin1Char('}');
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

QString tempBeside(const QString &path)
{
    // A random 64-bit number as 16 hex digits, in the same folder as path, so a rename to it stays
    // on the same file system.
    return folderOf(path) + QStringLiteral("/.orvrename-%1").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
}

} // namespace

RenameOutcome RunRenames(const RenamePlan &plan, UndoJournalWriter *journal)
{
    RenameOutcome out;
    // An empty plan records nothing and renames nothing.
    if (plan.steps.isEmpty())
        return out;
    qint64 step = 0;
    // step grows with each line, even one the journal refuses, so each line's step is its order in
    // the run: with two new folders, the first move line has step 2. Without a journal every line
    // counts as recorded.
    const auto record = [&](const QString &line, bool flush) {
        ++out.recorded;
        ++step;
        return !journal || journal->recordLine(line, flush);
    };
    // What each file is before anything moves: the journal binds each step to it.
    QHash<QString, struct stat> before;
    // Each origin, and a swap's other origin, is lstat'ed once. A path that cannot be stat'ed
    // stays out of the map, which marks its step as gone.
    for (const RenameStep &s : plan.steps)
        for (const QString &p : {s.origin, s.kind == RenameStep::Swap ? s.otherOrigin : QString()}) {
            struct stat st {};
            if (!p.isEmpty() && !before.contains(p) && ::lstat(EncodePath(p).constData(), &st) == 0)
                before.insert(p, st);
        }
    bool recorded = true;
    // Folder lines carry position 0 and no stamp. Once one line fails, no further line is
    // attempted.
    for (const QString &f : plan.newFolders) {
        QString line = lineStart("folder", 0, step);
        AppendJsonPath(line, "to", f);
        putStamp(line, nullptr);
        recorded = recorded && record(line + QLatin1Char('}'), false);
    }
    // known[i] marks the steps that got a journal line; only those are renamed below.
    QList<bool> known(plan.steps.size(), false);
    for (qsizetype i = 0; i < plan.steps.size() && recorded; ++i) {
        const RenameStep &s = plan.steps.at(i);
        const auto it = before.constFind(s.origin);
        const auto other = before.constFind(s.otherOrigin);
        if (it == before.constEnd() || (s.kind == RenameStep::Swap && other == before.constEnd()))
            continue; // a file gone before the renames: named below
        known[i] = true;
        recorded = record(moveLine(step, s, s.from, s.to, *it, s.kind == RenameStep::Swap ? &*other : nullptr), false);
    }
    // Nothing on disk changes unless every line was accepted and flushed; otherwise a single
    // failure, filed under the first step's origin, ends the run.
    if (!recorded || (journal && !journal->flushBefore())) {
        out.failures.append({plan.steps.first().origin,
                             QStringLiteral("no file was renamed: the undo journal could not record the renames")});
        return out;
    }

    Folders folders;
    QString error;
    // Folders: each made below its root one name at a time.
    QSet<QString> roots;
    for (const RenameStep &s : plan.steps)
        roots.insert(s.root);
    for (const QString &f : plan.newFolders) {
        folders.trim();
        QString root;
        // A new folder takes as root a root it lies below, and its parent is reached through that
        // root. So a parent that is itself new must come earlier in newFolders.
        for (const QString &r : std::as_const(roots))
            if (f.startsWith(r + QLatin1Char('/')))
                root = r;
        const int parent = folders.open(folderOf(f), root, error);
        // EEXIST counts as success. A folder that cannot be made is reported, and the steps into
        // it then fail when their folder does not open.
        if (parent < 0 || (::mkdirat(parent, nameOf(f).constData(), 0777) != 0 && errno != EEXIST)) {
            if (parent >= 0)
                error = QStringLiteral("cannot make the folder %1: %2").arg(DisplayPath(f), ErrnoText(errno));
            out.failures.append({f, error});
        }
    }

    const auto fail = [&](const RenameStep &s, const QString &why) {
        out.failures.append({s.origin, QStringLiteral("not renamed to %1: %2").arg(DisplayPath(s.to), why)});
    };
    // Each step is tried on its own: a failed step is reported and the loop goes on.
    for (qsizetype i = 0; i < plan.steps.size(); ++i) {
        const RenameStep &s = plan.steps.at(i);
        folders.trim();
        if (!known.at(i)) {
            fail(s, QStringLiteral("it was gone before the renames began"));
            continue;
        }
        const int fromFd = folders.open(folderOf(s.from), s.root, error);
        const int toFd = fromFd < 0 ? -1 : folders.open(folderOf(s.to), s.root, error);
        if (fromFd < 0 || toFd < 0) {
            fail(s, error);
            continue;
        }
        const QByteArray fromName = nameOf(s.from), toName = nameOf(s.to);
        if (s.kind == RenameStep::Swap) {
            // One atomic exchange moves both files, so it counts 2.
            if (renameFlags(fromFd, fromName, toFd, toName, RENAME_EXCHANGE) == 0) {
                out.renamed += 2;
                continue;
            }
            // Only EINVAL, meaning no exchange support, leads to the fallback; other errors fail
            // the step.
            if (errno != EINVAL) {
                fail(s, ErrnoText(errno));
                continue;
            }
            // No exchange on this file system: through a temporary name, each step
            // recorded first.
            const QString temp = tempBeside(s.from);
            // a is this step's file and b the other one, each as a plain move. All three lines are
            // recorded, the last with a flush, before any of the three renames happens.
            RenameStep a = s, b = s;
            a.kind = b.kind = RenameStep::Move;
            b.position = s.otherPosition;
            b.origin = s.otherOrigin;
            const struct stat &sa = before.value(s.origin), &sb = before.value(s.otherOrigin);
            if (!record(moveLine(step, a, s.from, temp, sa, nullptr), false)
                || !record(moveLine(step, b, s.to, s.from, sb, nullptr), false)
                || !record(moveLine(step, a, temp, s.to, sa, nullptr), true)) {
                fail(s, QStringLiteral("the undo journal could not record the rename"));
                continue;
            }
            const QByteArray tempName = nameOf(temp);
            // If a later rename fails after earlier ones succeeded, a file can be left under the
            // temporary name; the lines already recorded let undo move it back.
            if (renameFlags(fromFd, fromName, fromFd, tempName, RENAME_NOREPLACE) != 0
                || renameFlags(toFd, toName, fromFd, fromName, RENAME_NOREPLACE) != 0
                || renameFlags(fromFd, tempName, toFd, toName, RENAME_NOREPLACE) != 0) {
                fail(s, ErrnoText(errno) + QStringLiteral(" (undo puts back what moved)"));
                continue;
            }
            out.renamed += 2;
            continue;
        }
        int r = renameFlags(fromFd, fromName, toFd, toName, RENAME_NOREPLACE);
        if (r != 0 && errno == EINVAL) {
            // No RENAME_NOREPLACE on this file system: the name is looked at first.
            struct stat st {};
            if (::fstatat(toFd, toName.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
                // A name found there is reported as EEXIST, so the case check below still sees it.
                errno = EEXIST;
            } else {
                r = ::renameat(fromFd, fromName.constData(), toFd, toName.constData());
            }
        }
        // Example: "Song.mp3" to "song.mp3" on a file system that ignores case finds the target
        // taken by the same inode. That rename then goes through a temporary name, both lines
        // recorded and flushed first.
        if (r != 0 && errno == EEXIST) {
            // Where case is not told apart, a name that differs only in case is the file
            // itself: it goes through a temporary name.
            struct stat a {}, b {};
            if (::fstatat(fromFd, fromName.constData(), &a, AT_SYMLINK_NOFOLLOW) == 0
                && ::fstatat(toFd, toName.constData(), &b, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(a, b)
                && s.from.compare(s.to, Qt::CaseInsensitive) == 0) {
                const QString temp = tempBeside(s.from);
                const QByteArray tempName = nameOf(temp);
                if (!record(moveLine(step, s, s.from, temp, a, nullptr), false)
                    || !record(moveLine(step, s, temp, s.to, a, nullptr), true)) {
                    fail(s, QStringLiteral("the undo journal could not record the rename"));
                    continue;
                }
                r = renameFlags(fromFd, fromName, fromFd, tempName, RENAME_NOREPLACE);
                if (r == 0)
                    r = renameFlags(fromFd, tempName, toFd, toName, RENAME_NOREPLACE);
            } else {
                // The fstatat calls above may have changed errno, so EEXIST is set again for the
                // message.
                errno = EEXIST;
            }
        }
        if (r != 0) {
            fail(s, errno == EEXIST ? QStringLiteral("the name was taken meanwhile") : ErrnoText(errno));
            continue;
        }
        // A step to a temporary name is half of a circle: the file counts once it is home.
        if (!s.to.contains(QLatin1String("/.orvrename-")))
            ++out.renamed;
    }
    // Reached whenever the journal was recorded, even when steps failed, so each rename that did
    // happen is made durable.
    folders.syncAll();
    return out;
}

bool UndoRenames(UndoJournal &journal, QStringList &messages, UndoJournalWriter *appendTo, int *movedBack)
{
    bool ok = true;
    int back = 0;
    QSet<QString> touched;
    const auto statOf = [](const QString &path, struct stat &st) {
        return ::lstat(EncodePath(path).constData(), &st) == 0;
    };
    const auto isFile = [](const struct stat &st, quint64 dev, quint64 ino) {
        return quint64(st.st_dev) == dev && quint64(st.st_ino) == ino;
    };
    // Every name each file is given in the journal: a step a kill kept from happening
    // finds its file under an earlier one.
    QHash<QString, QStringList> namesOf;
    // Folder moves are left out. A swap gives its other file the same two names, in reverse.
    for (const JournalMove &m : std::as_const(journal.moves))
        if (!m.folder) {
            namesOf[m.origin] << m.from << m.to;
            if (m.swap)
                namesOf[m.otherOrigin] << m.to << m.from;
        }
    // True when any journal name of the file's origin holds the device and inode of this line.
    const auto foundElsewhere = [&](const JournalMove &m) {
        struct stat st {};
        for (const QString &name : namesOf.value(m.origin))
            if (::lstat(EncodePath(name).constData(), &st) == 0 && quint64(st.st_dev) == m.dev
                && quint64(st.st_ino) == m.ino)
                return true;
        return false;
    };
    // Newest first, so a file moved in several steps goes back through them in reverse order.
    for (qsizetype k = journal.moves.size() - 1; k >= 0; --k) {
        const JournalMove &m = journal.moves.at(k);
        if (m.folder)
            continue;
        // A step marked refused is reported and kept, without touching the disk.
        if (!m.refused.isEmpty()) {
            messages << QStringLiteral("left under its new name (%1): %2").arg(m.refused, DisplayPath(m.to));
            ok = false;
            continue;
        }
        struct stat atTo {}, atFrom {};
        const bool toThere = statOf(m.to, atTo), fromThere = statOf(m.from, atFrom);
        bool moved = false;
        if (m.swap) {
            // Swaps back only when each name holds the other's file, as the swap left them. Undo
            // uses whole paths from the current folder, not Folders.
            if (toThere && fromThere && isFile(atTo, m.dev, m.ino) && isFile(atFrom, m.dev, m.otherIno)) {
                if (renameFlags(AT_FDCWD, EncodePath(m.to), AT_FDCWD, EncodePath(m.from), RENAME_EXCHANGE) != 0) {
                    messages << QStringLiteral("could not swap back %1 and %2: %3")
                                    .arg(DisplayPath(m.to), DisplayPath(m.from), ErrnoText(errno));
                    ok = false;
                    continue;
                }
                touched.insert(folderOf(m.from));
                touched.insert(folderOf(m.to));
                moved = true;
            } else if (!(fromThere && isFile(atFrom, m.dev, m.ino))) {
                messages << QStringLiteral("left alone (not found as the run left it): %1 and %2")
                                .arg(DisplayPath(m.from), DisplayPath(m.to));
                ok = false;
                continue;
            }
        } else if (fromThere && isFile(atFrom, m.dev, m.ino)) {
            // Back already, or never moved (where case is not told apart, both names may
            // find it).
        } else if (toThere && isFile(atTo, m.dev, m.ino)) {
            // A taken old name is reported rather than replaced.
            if (fromThere) {
                messages << QStringLiteral("left under its new name %1: its old name %2 is taken")
                                .arg(DisplayPath(m.to), DisplayPath(m.from));
                ok = false;
                continue;
            }
            if (renameFlags(AT_FDCWD, EncodePath(m.to), AT_FDCWD, EncodePath(m.from), RENAME_NOREPLACE) != 0) {
                messages << QStringLiteral("left under its new name %1: %2").arg(DisplayPath(m.to), ErrnoText(errno));
                ok = false;
                continue;
            }
            touched.insert(folderOf(m.from));
            moved = true;
        } else if (!m.swap && foundElsewhere(m)) {
            // The step never happened: an earlier one of the file's is undone in its turn.
        } else {
            // Neither name holds the file: someone else moved or removed it.
            if (!m.undone) {
                messages << QStringLiteral("left alone (found under neither %1 nor %2)")
                                .arg(DisplayPath(m.from), DisplayPath(m.to));
                ok = false;
            }
            continue;
        }
        // Counted once a file has its old name (a circle's file steps back twice).
        back += !moved ? 0 : m.swap ? 2 : m.from == m.origin ? 1 : 0;
        // A step a kill kept from happening is done with too: the file has its old name.
        if (!m.undone) {
            // Written also when the file was already back or the step never happened; k is the
            // step number.
            if (appendTo) {
                QString line = lineStart("unmoved", m.position, k);
                putStamp(line, nullptr);
                appendTo->recordLine(line + QLatin1Char('}'), false);
            }
        }
    }
    // Each folder a file went back to is flushed once (a power cut before it leaves the
    // journal without its "unmoved" lines, and the next undo moves the file again).
    for (const QString &f : std::as_const(touched))
        SyncFolder(EncodePath(f));
    // Flushed only after the syncs above, so the "unmoved" lines never become durable before the
    // moves they mark.
    if (appendTo)
        appendTo->flushBefore();

    // Where each renamed file is now, for its tags: its old name, or the name a rename
    // that could not be undone left it under.
    struct Where {
        quint64 dev = 0, ino = 0;
        QStringList names;
    };
    QHash<QString, Where> files;
    for (const JournalMove &m : std::as_const(journal.moves)) {
        if (m.folder)
            continue;
        // dev comes from each line and the inode from the file's first line; names collects every
        // name the file had, a swap adding the other file's.
        Where &w = files[m.origin];
        w.dev = m.dev;
        if (w.names.isEmpty())
            w.ino = m.ino;
        w.names << m.from << m.to;
        if (m.swap) {
            Where &o = files[m.otherOrigin];
            o.dev = m.dev;
            if (o.names.isEmpty())
                o.ino = m.otherIno;
            o.names << m.to << m.from;
        }
    }
    // Tag entries keyed by origin path stay where the origin still holds the file. Otherwise they
    // move to the first recorded name that does, and stay unchanged when none does.
    for (JournalEntry &e : journal.entries) {
        const auto it = files.constFind(e.path);
        if (it == files.constEnd())
            continue;
        struct stat st {};
        if (statOf(e.path, st) && isFile(st, it->dev, it->ino))
            continue;
        for (const QString &name : it->names)
            if (statOf(name, st) && isFile(st, it->dev, it->ino)) {
                e.path = name;
                break;
            }
    }
    // movedBack is optional; when given, it receives the count of files back under their old
    // names.
    if (movedBack)
        *movedBack = back;
    return ok;
}

void RemoveRunFolders(const UndoJournal &journal, QStringList &messages)
{
    // Newest first, so a folder made inside another new folder goes before its parent.
    for (qsizetype k = journal.moves.size() - 1; k >= 0; --k) {
        const JournalMove &m = journal.moves.at(k);
        // Refused folder lines are skipped. A folder already gone (ENOENT) is not reported.
        if (!m.folder || !m.refused.isEmpty())
            continue;
        // rmdir takes only an empty folder, and never follows a link at its name.
        if (::rmdir(EncodePath(m.to).constData()) != 0 && errno != ENOENT)
            messages << QStringLiteral("kept the folder the run made (%1): %2")
                            .arg(errno == ENOTEMPTY || errno == EEXIST ? QStringLiteral("not empty") : ErrnoText(errno),
                                 DisplayPath(m.to));
    }
}

} // namespace orv
