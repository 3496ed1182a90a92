/*
 * Checks a list of rename targets and puts their moves in an order where no name is taken before
 * it is free. A first pass refuses names outside their root, files listed with two names, and
 * names claimed twice, exactly or differing only in case. A second pass checks each move against
 * the disk (symbolic links, names that already exist, folders on the way) and lists the folders to
 * create. Only when neither pass finds a problem does it link each move to the move that frees its
 * new name and turn the chains and circles this gives into RenameSteps.
 */
#include "rename/RenamePlan.h"

#include "platform/PathCodec.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace orv {

namespace {

QString folderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // A path with no slash after its first character gives "/": "/a" and "a" both have "/" as
    // their folder.
    return slash > 0 ? path.left(slash) : QStringLiteral("/");
}

bool lstatOf(const QString &path, struct stat &st)
{
    return ::lstat(EncodePath(path).constData(), &st) == 0;
}

QByteArray linkTarget(const QString &path)
{
    QByteArray target(4096, '\0');
    const ssize_t n = ::readlink(EncodePath(path).constData(), target.data(), target.size());
    // readlink fills at most 4096 bytes and adds no terminator, hence the cut at n; a failure or
    // an empty target gives an empty array.
    return n > 0 ? target.left(n) : QByteArray();
}

} // namespace

RenamePlan PlanRenames(const QList<RenameTarget> &targets, const QString &tempTag)
{
    RenamePlan plan;
    plan.targets = targets;
    struct Move {
        int position;
        QString from, to, root, relative;
    };
    QList<Move> moves;
    QHash<QString, QString> toOfFrom;   // a file listed twice goes one way
    QHash<QString, QString> fromOfTo;   // a name taken once
    QHash<QString, QString> fromOfFolded;
    for (const RenameTarget &t : targets) {
        if (t.relative.isEmpty())
            continue;
        const QString to = t.to();
        // An empty root refuses the target, and so does any part of the relative name that is
        // empty, "." or "..".
        bool inside = !t.root.isEmpty();
        for (const QString &part : t.relative.split(QLatin1Char('/')))
            inside = inside && !part.isEmpty() && part != QLatin1String(".") && part != QLatin1String("..");
        if (!inside) {
            plan.problems << QStringLiteral("%1: its new name %2 leads outside %3")
                                 .arg(DisplayPath(t.from), t.relative, DisplayPath(t.root));
            continue;
        }
        const auto listed = toOfFrom.constFind(t.from);
        if (listed != toOfFrom.constEnd()) {
            // The same file listed twice with the same new name is kept once and not reported.
            if (*listed != to)
                plan.problems << QStringLiteral("%1 is listed twice and would get two names: %2 and %3")
                                     .arg(DisplayPath(t.from), DisplayPath(*listed), DisplayPath(to));
            continue;
        }
        toOfFrom.insert(t.from, to);
        const auto taken = fromOfTo.constFind(to);
        if (taken != fromOfTo.constEnd()) {
            plan.problems << QStringLiteral("%1 and %2 would both be named %3")
                                 .arg(DisplayPath(*taken), DisplayPath(t.from), DisplayPath(to));
            continue;
        }
        // A target that keeps its name still claims it, so no other file may be renamed onto it.
        fromOfTo.insert(to, t.from);
        // Folded names catch "a.mp3" and "A.mp3" given to two files; a single file renamed only in
        // case meets no other entry and passes.
        const QString folded = to.toCaseFolded();
        const auto alike = fromOfFolded.constFind(folded);
        if (alike != fromOfFolded.constEnd()) {
            plan.problems << QStringLiteral("%1 and %2 would get names that differ only in case (%3), one name "
                                            "where case is not told apart")
                                 .arg(DisplayPath(*alike), DisplayPath(t.from), DisplayPath(to));
            continue;
        }
        fromOfFolded.insert(folded, t.from);
        if (to != t.from)
            moves.append({t.position, t.from, to, t.root, t.relative});
    }

    // The names that the job frees.
    QSet<QString> sources;
    for (const Move &m : std::as_const(moves))
        sources.insert(m.from);
    // What each folder on the way is: 0 missing, 1 a real folder, 2 a problem.
    QHash<QString, int> folders;
    QSet<QString> planned;
    // A symbolic link moves as itself: it must still lead to its file afterwards.
    QSet<QString> movingFiles; // the files the job moves, by their resolved paths
    for (const Move &m : std::as_const(moves)) {
        struct stat st {};
        // Resolved paths of the moving regular files, taken before any move, to find links that
        // lead to them.
        if (lstatOf(m.from, st) && !S_ISLNK(st.st_mode))
            movingFiles.insert(QFileInfo(m.from).canonicalFilePath());
    }
    for (const Move &m : std::as_const(moves)) {
        struct stat at {}, was {};
        if (lstatOf(m.from, was) && S_ISLNK(was.st_mode)) {
            const QByteArray target = linkTarget(m.from);
            const QString resolved = QFileInfo(m.from).canonicalFilePath();
            // A relative target is read from the link's own folder, so such a link may move only
            // within that folder.
            if (!target.startsWith('/') && folderOf(m.to) != folderOf(m.from)) {
                plan.problems << QStringLiteral("%1: it is a symbolic link whose target is given from its own "
                                                "folder, so in %2 it would lead nowhere")
                                     .arg(DisplayPath(m.from), DisplayPath(folderOf(m.to)));
                continue;
            }
            if (!resolved.isEmpty() && movingFiles.contains(resolved)) {
                plan.problems << QStringLiteral("%1: it is a symbolic link to %2, which this job renames too, "
                                                "so it would lead nowhere")
                                     .arg(DisplayPath(m.from), DisplayPath(resolved));
                continue;
            }
        }
        // An existing name passes when another move of this job frees it, or when it is the same
        // inode as the source and differs from it in case alone.
        if (lstatOf(m.to, at) && !sources.contains(m.to)) {
            // A name that differs only in case finds the file itself where case is not
            // told apart: that rename goes through a temporary name.
            const bool itself = lstatOf(m.from, was) && was.st_dev == at.st_dev && was.st_ino == at.st_ino
                && m.to.compare(m.from, Qt::CaseInsensitive) == 0;
            if (!itself) {
                plan.problems << QStringLiteral("%1: its new name %2 exists and is no file of this job")
                                     .arg(DisplayPath(m.from), DisplayPath(m.to));
                continue;
            }
        }
        const QStringList parts = m.relative.split(QLatin1Char('/'));
        QString folder = m.root;
        bool missing = false;
        // Walks each folder of the new name below the root, every part but the last, caching each
        // folder's state so it is checked and reported once.
        for (qsizetype k = 0; k + 1 < parts.size(); ++k) {
            folder += QLatin1Char('/') + parts.at(k);
            auto known = folders.find(folder);
            if (known == folders.end()) {
                int state = 0;
                struct stat st {};
                // Below a missing folder nothing is looked up: the folders under it all stay 0 and
                // will be made.
                if (!missing && lstatOf(folder, st)) {
                    if (S_ISLNK(st.st_mode)) {
                        plan.problems << QStringLiteral("%1: the folder %2 of its new name is a symbolic link, and "
                                                        "files are never moved through one")
                                             .arg(DisplayPath(m.from), DisplayPath(folder));
                        state = 2;
                    } else if (!S_ISDIR(st.st_mode)) {
                        plan.problems << QStringLiteral("%1: the folder %2 of its new name is a file")
                                             .arg(DisplayPath(m.from), DisplayPath(folder));
                        state = 2;
                    } else {
                        state = 1;
                    }
                }
                known = folders.insert(folder, state);
            }
            // A problem folder stops the walk; later files through it stop here without a second
            // report.
            if (*known == 2)
                break;
            if (*known == 0) {
                missing = true;
                if (!planned.contains(folder)) {
                    planned.insert(folder);
                    // newFolders lists parents before their children, each once, in the order the
                    // walk goes down.
                    plan.newFolders << folder;
                }
            }
        }
    }
    // With any problem the plan comes back without steps.
    if (!plan.problems.isEmpty())
        return plan;

    // Each move waits for the move out of its new name, if any: chains and circles.
    const int n = int(moves.size());
    plan.moving = n;
    QHash<QString, int> moveFrom;
    for (int i = 0; i < n; ++i)
        moveFrom.insert(moves.at(i).from, i);
    std::vector<int> next(size_t(n), -1);
    std::vector<bool> hasIn(size_t(n), false);
    for (int i = 0; i < n; ++i) {
        // next[i] is the move whose source is i's new name, the one move i must wait for; new
        // names and sources are unique, so each move waits for at most one and is waited for by at
        // most one, and the moves form separate chains and circles.
        next[size_t(i)] = moveFrom.value(moves.at(i).to, -1);
        if (next.at(size_t(i)) >= 0)
            hasIn[size_t(next.at(size_t(i)))] = true;
    }
    const auto step = [&](int i, const QString &from, const QString &to) {
        RenameStep s;
        s.position = moves.at(i).position;
        s.origin = moves.at(i).from;
        s.from = from;
        s.to = to;
        s.root = moves.at(i).root;
        plan.steps << s;
    };
    std::vector<bool> done(size_t(n), false);
    // A chain: its last move first, so each name is free when it is taken.
    for (int i = 0; i < n; ++i) {
        // A chain starts at a move that no other move waits for.
        if (hasIn.at(size_t(i)))
            continue;
        QList<int> chain;
        for (int k = i; k >= 0; k = next.at(size_t(k)))
            chain << k;
        // Example: A→B and B→C give the chain [A→B, B→C], run as B→C, then A→B.
        for (qsizetype c = chain.size() - 1; c >= 0; --c) {
            const int k = chain.at(c);
            step(k, moves.at(k).from, moves.at(k).to);
            done[size_t(k)] = true;
        }
    }
    // What is left are circles.
    for (int i = 0; i < n; ++i) {
        if (done.at(size_t(i)))
            continue;
        QList<int> circle;
        for (int k = i; !done.at(size_t(k)); k = next.at(size_t(k))) {
            circle << k;
            done[size_t(k)] = true;
        }
        // A circle of two becomes one Swap step that carries both files; a circle of one cannot
        // occur, since unchanged names make no moves.
        if (circle.size() == 2) {
            RenameStep s;
            s.kind = RenameStep::Swap;
            s.position = moves.at(circle.at(0)).position;
            s.origin = s.from = moves.at(circle.at(0)).from;
            s.to = moves.at(circle.at(0)).to;
            s.root = moves.at(circle.at(0)).root;
            s.otherPosition = moves.at(circle.at(1)).position;
            s.otherOrigin = moves.at(circle.at(1)).from;
            plan.steps << s;
            continue;
        }
        // The first file steps aside, the others follow each other, the first comes last.
        const Move &first = moves.at(circle.at(0));
        // The temporary name sits in the first file's own folder and carries the tag and that
        // file's position.
        const QString temp = folderOf(first.from) + QStringLiteral("/.orvrename-%1-%2").arg(tempTag).arg(first.position);
        step(circle.at(0), first.from, temp);
        // Example: A→B, B→C, C→A form the circle [A→B, B→C, C→A], run as A→temp, C→A, B→C, temp→B;
        // each step keeps the file's first name as its origin.
        for (qsizetype c = circle.size() - 1; c >= 1; --c) {
            const int k = circle.at(c);
            step(k, moves.at(k).from, moves.at(k).to);
        }
        step(circle.at(0), temp, first.to);
    }
    return plan;
}

} // namespace orv
