#include "platform/ReplaceUndo.h"

#include "platform/Fd.h"
#include "platform/FileIo.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv {

using namespace io;

namespace {

// The digest of one end alone.
QByteArray endDigest(DigestKind kind, const QByteArray &bytes)
{
    return DigestOfPair(kind, bytes, QByteArray());
}

// The digest of both new ends. SHA-256 records (older journals) hash the two ends' bytes
// together; newer ones hash the two ends' own digests, so each end's bytes go through the
// hash once.
QByteArray endsDigestOf(DigestKind kind, const QByteArray &headDigest, const QByteArray &tailDigest)
{
    return DigestOfPair(kind, headDigest, tailDigest);
}
QByteArray endsDigestOfBytes(DigestKind kind, const QByteArray &head, const QByteArray &tail)
{
    if (kind == DigestKind::Sha256)
        return DigestOfPair(kind, head, tail);
    return endsDigestOf(kind, endDigest(kind, head), endDigest(kind, tail));
}

// The first offset below length where two files differ (length when none does).
qint64 samePrefix(int a, int b, qint64 length)
{
    std::vector<char> x(static_cast<size_t>(std::min(std::max<qint64>(length, 1), CopyBufferSize)));
    std::vector<char> y(x.size());
    for (qint64 at = 0; at < length;) {
        const qint64 n = std::min(length - at, static_cast<qint64>(x.size()));
        if (!readAll(a, x.data(), n, at) || !readAll(b, y.data(), n, at))
            return at;
        const auto diff = std::mismatch(x.begin(), x.begin() + n, y.begin());
        if (diff.first != x.begin() + n)
            return at + (diff.first - x.begin());
        at += n;
    }
    return length;
}

// Whether length bytes of one file at one offset equal those of another at another.
bool sameBytes(int a, qint64 atA, int b, qint64 atB, qint64 length)
{
    std::vector<char> x(static_cast<size_t>(std::min(std::max<qint64>(length, 1), CopyBufferSize)));
    std::vector<char> y(x.size());
    for (qint64 done = 0; done < length;) {
        const qint64 n = std::min(length - done, static_cast<qint64>(x.size()));
        if (!readAll(a, x.data(), n, atA + done) || !readAll(b, y.data(), n, atB + done)
            || !std::equal(x.begin(), x.begin() + n, y.begin()))
            return false;
        done += n;
    }
    return true;
}

} // namespace

StagedOutcome FinishStagedCopy(const StagedCopy &copy, const UndoWrite &undo, bool forRestore, QString &error)
{
    const Fd staged(::open(copy.path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (staged.get() < 0) {
        if (errno == ENOENT)
            return StagedOutcome::Gone;
        error = ErrnoText(errno);
        return StagedOutcome::NotThis;
    }
    struct stat cs {};
    if (::fstat(staged.get(), &cs) != 0 || !S_ISREG(cs.st_mode) || cs.st_uid != ::geteuid()
        || cs.st_dev != copy.copy.dev || cs.st_ino != copy.copy.ino || cs.st_size != copy.copy.size) {
        error = QStringLiteral("not the staged copy the journal recorded");
        return StagedOutcome::NotThis;
    }
    if (::flock(staged.get(), LOCK_EX | LOCK_NB) != 0) {
        error = QStringLiteral("another write of ours holds it");
        return StagedOutcome::LeftAlone;
    }
    if (digestOf(staged.get(), cs.st_size, copy.digestKind) != copy.digest) {
        error = QStringLiteral("its bytes are not those the journal recorded");
        return StagedOutcome::NotThis;
    }
    Fd target(::open(copy.target.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
    struct stat ts {};
    if (target.get() < 0 || ::fstat(target.get(), &ts) != 0 || !S_ISREG(ts.st_mode) || ts.st_dev != copy.targetWas.dev
        || ts.st_ino != copy.targetWas.ino) {
        error = QStringLiteral("its file is no longer the one it was made for");
        return StagedOutcome::LeftAlone;
    }
    if (!lockFile(target.get()) || ::fstat(target.get(), &ts) != 0) {
        error = ErrnoText(errno);
        return StagedOutcome::LeftAlone;
    }
    // The file before the copy (F) and the copy (G) differ only in their ends: G is F with
    // F's head (at headAt) and tail replaced. Which of the two the journal holds as bytes
    // and which as digests depends on whose write it was.
    const qint64 gSize = cs.st_size, fSize = copy.targetWas.size, size = ts.st_size;
    const qint64 headAt = undo.headAt;
    const qint64 savedHead = undo.head.change ? undo.head.bytes.size() : 0;
    const qint64 newHead = undo.head.change ? undo.head.old : 0;
    const qint64 savedTail = undo.tail.change ? undo.tail.bytes.size() : 0;
    const qint64 newTail = undo.tail.change ? undo.tail.old : 0;
    const qint64 fHead = forRestore ? newHead : savedHead, gHead = forRestore ? savedHead : newHead;
    const qint64 fTail = forRestore ? newTail : savedTail, gTail = forRestore ? savedTail : newTail;
    if (fSize - fHead - fTail != gSize - gHead - gTail || headAt + fHead + fTail > fSize) {
        error = QStringLiteral("the journal's record of it does not fit its file");
        return StagedOutcome::LeftAlone;
    }
    // The copy goes front to back: the file holds the copy's first k bytes and, past
    // them, what it held before (or nothing, where the copy made it longer).
    const qint64 k = samePrefix(target.get(), staged.get(), std::min(size, gSize));
    bool asLeft = (size == gSize && k == gSize) || (k == size && size > fSize && size <= gSize);
    if (!asLeft && size == fSize) {
        asLeft = k >= std::min(headAt, fSize);
        const auto endHolds = [&](qint64 from, qint64 length, const QByteArray &bytes, const QByteArray &digest) {
            // Only the part past k is still the old end; all of it where the copy had not
            // reached it, which its digest can show.
            const qint64 skip = std::max<qint64>(0, k - from);
            if (skip >= length)
                return true;
            if (!forRestore)
                return holdsAt(target.get(), from + skip, bytes.mid(skip));
            if (skip > 0 || digest.isEmpty())
                return true; // a part of a digested end cannot be told: the middle decides
            QByteArray now(length, Qt::Uninitialized);
            return readAll(target.get(), now.data(), length, from)
                && endDigest(undo.digestKind, now) == digest;
        };
        const qint64 midFrom = std::max(k, headAt + fHead), midTo = fSize - fTail;
        asLeft = asLeft && endHolds(headAt, fHead, undo.head.bytes, undo.newHead)
            && (midFrom >= midTo || sameBytes(target.get(), midFrom, staged.get(), midFrom - fHead + gHead, midTo - midFrom))
            && endHolds(fSize - fTail, fTail, undo.tail.bytes, undo.newTail);
    }
    if (!asLeft) {
        error = QStringLiteral("its file changed since the copy was stopped");
        return StagedOutcome::LeftAlone;
    }
    if (!(size == gSize && k == gSize)
        && (!copyOver(staged.get(), target.get(), gSize, size) || ::fsync(target.get()) != 0)) {
        error = ErrnoText(errno);
        return StagedOutcome::LeftAlone;
    }
    ::unlink(copy.path.constData());
    const qsizetype slash = copy.path.lastIndexOf('/');
    syncFolder(slash > 0 ? copy.path.left(slash) : QByteArray("/"));
    return StagedOutcome::Finished;
}

ReplaceError SaveReplacedEnds(const QByteArray &name, qint64 headAt, const FileEnd &newHead, const FileEnd &newTail,
                              const ReplacedEnds &kept, UndoWrite &undo)
{
    undo = UndoWrite();
    const qint64 oldHead = newHead.change ? newHead.old : 0;
    const qint64 oldTail = newTail.change ? newTail.old : 0;
    QByteArray head, tail;
    // The replaced ends must lie inside the file as it was seen.
    const auto fits = [&](qint64 size) { return headAt >= 0 && headAt + oldHead + oldTail <= size; };
    if (kept.known && kept.from.valid() && kept.head.size() == oldHead && kept.tail.size() == oldTail) {
        // The caller's own bytes: the file is not read again. Should it have changed since,
        // the write finds it so (its identity, then these bytes, under its lock).
        undo.before = kept.from;
        if (!fits(kept.from.size))
            return ReplaceError::of(ReplaceError::Kind::ChangedBefore);
        head = kept.head;
        tail = kept.tail;
    } else {
        const Fd fd(::open(name.constData(), O_RDONLY | O_CLOEXEC));
        struct stat st {};
        if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0)
            return ReplaceError::of(ReplaceError::Kind::System, errno);
        undo.before = identityFrom(st);
        if (!fits(st.st_size))
            return ReplaceError::of(ReplaceError::Kind::ChangedBefore);
        head = QByteArray(oldHead, Qt::Uninitialized);
        tail = QByteArray(oldTail, Qt::Uninitialized);
        Result r = readAll(fd.get(), head.data(), oldHead, headAt);
        if (r)
            r = readAll(fd.get(), tail.data(), oldTail, st.st_size - oldTail);
        if (!r)
            return r.shrunk ? ReplaceError::of(ReplaceError::Kind::Shrunk) : ReplaceError::of(ReplaceError::Kind::System, r.error);
    }
    const qint64 size = undo.before.size;
    undo.headAt = headAt;
    undo.head = FileEnd{newHead.change, head, newHead.change ? qint64(newHead.bytes.size()) : 0};
    undo.tail = FileEnd{newTail.change, tail, newTail.change ? qint64(newTail.bytes.size()) : 0};
    undo.newSize = size - oldHead - oldTail + undo.head.old + undo.tail.old;
    undo.digestKind = NewDigestKind;
    const QByteArray headDigest = endDigest(undo.digestKind, newHead.change ? newHead.bytes : QByteArray());
    const QByteArray tailDigest = endDigest(undo.digestKind, newTail.change ? newTail.bytes : QByteArray());
    undo.newEnds = endsDigestOf(undo.digestKind, headDigest, tailDigest);
    if (newHead.change)
        undo.newHead = headDigest;
    if (newTail.change)
        undo.newTail = tailDigest;
    return ReplaceError();
}

bool HoldsPlannedWrite(const QByteArray &name, const UndoWrite &undo)
{
    const Fd fd(::open(name.constData(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || st.st_size != undo.newSize)
        return false;
    QByteArray head(undo.head.old, Qt::Uninitialized), tail(undo.tail.old, Qt::Uninitialized);
    return readAll(fd.get(), head.data(), undo.head.old, undo.headAt)
        && readAll(fd.get(), tail.data(), undo.tail.old, st.st_size - undo.tail.old)
        && endsDigestOfBytes(undo.digestKind, head, tail) == undo.newEnds;
}

bool HoldsSavedBytes(const QByteArray &name, const UndoWrite &undo)
{
    const Fd fd(::open(name.constData(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || st.st_size != undo.before.size)
        return false;
    const qint64 headSize = undo.head.bytes.size(), tailSize = undo.tail.bytes.size();
    QByteArray head(headSize, Qt::Uninitialized), tail(tailSize, Qt::Uninitialized);
    return readAll(fd.get(), head.data(), headSize, undo.headAt)
        && readAll(fd.get(), tail.data(), tailSize, st.st_size - tailSize) && head == undo.head.bytes
        && tail == undo.tail.bytes;
}

bool HoldsPartWrite(const QByteArray &name, UndoWrite &undo)
{
    // Only a write in place has two steps that a kill can come between: its head keeps
    // its size, and the file its inode.
    if (!undo.changes() || (undo.head.change && (undo.newHead.isEmpty() || undo.head.old != undo.head.bytes.size()))
        || (undo.tail.change && undo.newTail.isEmpty()))
        return false;
    const Fd fd(::open(name.constData(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || st.st_dev != undo.before.dev || st.st_ino != undo.before.ino)
        return false;
    bool headNew = false;
    if (undo.head.change) {
        QByteArray head(undo.head.old, Qt::Uninitialized);
        if (!readAll(fd.get(), head.data(), head.size(), undo.headAt))
            return false;
        headNew = endDigest(undo.digestKind, head) == undo.newHead;
        if (!headNew && head != undo.head.bytes)
            return false;
    }
    // The tail decides the size: the old tail with the old size, or the new one with the new.
    bool tailNew = false;
    if (undo.tail.change) {
        const qint64 oldSize = undo.before.size;
        const auto endIs = [&](qint64 length, const auto &matches) {
            QByteArray tail(length, Qt::Uninitialized);
            return length <= st.st_size && readAll(fd.get(), tail.data(), length, st.st_size - length) && matches(tail);
        };
        // A power cut can keep a file's new length without the bytes written into it: an
        // appended tag then reads as zeros, and is undone like the tag itself.
        const auto newOrZeros = [&](const QByteArray &t) {
            return endDigest(undo.digestKind, t) == undo.newTail
                || (undo.newSize > oldSize && t.count('\0') == t.size()
                    && (undo.tail.bytes.isEmpty() || t.size() <= undo.newSize - oldSize));
        };
        if (st.st_size == undo.newSize && endIs(undo.tail.old, newOrZeros))
            tailNew = true;
        else if (st.st_size != oldSize
                 || !endIs(undo.tail.bytes.size(), [&](const QByteArray &t) { return t == undo.tail.bytes; }))
            return false;
    } else if (st.st_size != undo.newSize) {
        return false;
    }
    if (!headNew && !tailNew)
        return false; // the old bytes: nothing of the write is in the file
    undo.head.change = undo.head.change && headNew;
    undo.tail.change = undo.tail.change && tailNew;
    return true;
}

bool RestoreWrite(const QByteArray &name, const UndoWrite &undo, const FileIdentity *expect, ReplaceError &error,
                  const std::function<void()> &beforeSwap, const std::function<bool(const StagedCopy &)> &onStaged,
                  WriteLog *log, const std::function<void()> &afterWrite)
{
    // Everything but the bytes goes through this descriptor (or the write's own): a file
    // put at the name by another program meanwhile gets no mode, owner or time of ours.
    const Fd fd(::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
        error = ReplaceError::of(ReplaceError::Kind::System, errno);
        return false;
    }
    const FileIdentity now = identityFrom(st);
    if (!S_ISREG(st.st_mode)) {
        error = ReplaceError::of(ReplaceError::Kind::NotRegular);
        return false;
    }
    if (expect && !now.sameFileAs(*expect)) {
        error = ReplaceError::of(ReplaceError::Kind::ChangedSinceRun);
        return false;
    }
    const FileIdentity &was = undo.before;
    if (undo.changes()) {
        // A file the run made read-only takes the old bytes all the same.
        const bool madeWritable = !(now.mode & S_IWUSR);
        if (madeWritable && ::fchmod(fd.get(), now.mode | S_IWUSR) != 0) {
            error = ReplaceError::of(ReplaceError::Kind::System, errno);
            return false;
        }
        WriteOptions options;
        options.expect = expect;
        options.error = &error;
        options.beforeSwap = beforeSwap;
        options.onStaged = onStaged;
        options.log = log;
        options.attributes = &was;
        if (!ReplaceEnds(name, undo.headAt, undo.head, undo.tail, options)) {
            // (The old mode back, unless the write gave the file its own already.)
            struct stat after {};
            if (madeWritable && ::fstat(fd.get(), &after) == 0 && (after.st_mode & 07777) == (now.mode | S_IWUSR))
                ::fchmod(fd.get(), now.mode);
            return false;
        }
    } else {
        // The bytes are back already (an undo stopped after them): the rest, on disk
        // before undo records the file as restored.
        error = giveAttributes(fd.get(), was);
        if (error)
            return false;
        if (::fsync(fd.get()) != 0) {
            error = ReplaceError::of(ReplaceError::Kind::System, errno);
            return false;
        }
    }
    if (log)
        log->synced(name);
    if (afterWrite)
        afterWrite();
    return true;
}

} // namespace orv
