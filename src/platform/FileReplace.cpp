// The file system half of a tag write. TagLib rewrites a file in place, moving the audio
// through a small buffer whenever the ID3v2 tag changes size: slow on large files, and a
// crash, a kill or a full disk half way leaves a damaged file. The new ends are therefore
// put into the file here: in place when the new head takes exactly the old head's bytes,
// otherwise as a new file written beside the old one and renamed over it once it is
// complete and on disk (or, for a file with other names, copied over it in place from that
// new file, which stays until the copy is on disk so a kill can be finished).
#include "platform/FileReplace.h"

#include "platform/Fd.h"
#include "platform/FileIo.h"
#include "platform/PathCodec.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace orv {

using namespace io;
using Kind = ReplaceError::Kind;

namespace {

// Whether the file system can take the file growing by growth bytes. The file's last
// block usually has room to spare; only what goes past its allocated blocks needs free
// blocks, with one to spare for the file system's own bookkeeping.
bool hasRoomFor(const QByteArray &name, qint64 growth)
{
    struct stat st {};
    struct statvfs fs {};
    if (::stat(name.constData(), &st) != 0 || ::statvfs(name.constData(), &fs) != 0)
        return true; // unknown: the size check after the save still holds
    const qint64 allocated = static_cast<qint64>(st.st_blocks) * 512;
    const qint64 beyond = static_cast<qint64>(st.st_size) + growth - allocated;
    if (beyond <= 0)
        return true;
    const auto blocks = ::geteuid() == 0 ? fs.f_bfree : fs.f_bavail;
    return static_cast<qint64>(blocks) * static_cast<qint64>(fs.f_frsize) >= beyond + static_cast<qint64>(fs.f_bsize);
}

// Reserves room for the file to grow by growth bytes past its end without changing its
// size, so that a full disk fails here, before a byte of the file is moved.
Result reserveGrowth(int fd, qint64 size, qint64 growth, const QByteArray &name)
{
    if (growth <= 0)
        return Result::ok();
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(size), static_cast<off_t>(growth)) == 0)
        return Result::ok();
    if (errno == ENOSPC || errno == EDQUOT)
        return Result::fromErrno();
    // The file system cannot reserve: an estimate.
    return hasRoomFor(name, growth) ? Result::ok() : Result{ENOSPC, false};
}

// Extended attributes (access control lists, security labels, user attributes) go over
// to the new file; a file system or user that cannot take them does not stop the write.
void copyExtendedAttributes(int from, int to)
{
    const ssize_t size = ::flistxattr(from, nullptr, 0);
    if (size <= 0)
        return;
    std::vector<char> names(static_cast<size_t>(size));
    const ssize_t got = ::flistxattr(from, names.data(), names.size());
    if (got <= 0)
        return;
    std::vector<char> value;
    for (const char *n = names.data(); n < names.data() + got; n += std::strlen(n) + 1) {
        const ssize_t length = ::fgetxattr(from, n, nullptr, 0);
        if (length < 0)
            continue;
        value.resize(static_cast<size_t>(length));
        if (::fgetxattr(from, n, value.data(), value.size()) == length)
            ::fsetxattr(to, n, value.data(), value.size(), 0);
    }
}

const QByteArray TempMark = QByteArrayLiteral(".orvantis-");
const QByteArray StagedMark = QByteArrayLiteral(".orvantis-staged-");

// A hidden name beside the file, unique per process: ".<name>.orvantis-XXXXXX", the name
// shortened (by bytes) where the whole would pass the file system's limit. The clean-up
// knows it by its end alone, so a shortened name is still known.
QByteArray tempTemplate(const QByteArray &folder, const QByteArray &base)
{
    const qsizetype room = NAME_MAX - 1 - TempMark.size() - 6;
    return folder + '/' + '.' + base.left(room) + TempMark + "XXXXXX";
}

constexpr int StagedDigits = 32;

// Removes a file when it goes out of scope, unless disarmed.
struct RemoveOnExit {
    QByteArray path;
    bool armed = true;
    ~RemoveOnExit()
    {
        if (armed && !path.isEmpty())
            ::unlink(path.constData());
    }
};

} // namespace

QByteArray StagedCopyName(const QByteArray &base, quint64 inode)
{
    // SHA-256 whatever new records use: the names of copies older runs left must not change.
    const QByteArray key = base + '\0' + QByteArray::number(inode);
    return StagedMark + DigestOfPair(DigestKind::Sha256, key, QByteArray()).toHex().left(StagedDigits);
}

bool IsStagedCopyOf(const QByteArray &leftover, const QByteArray &base, quint64 inode)
{
    if (leftover == StagedCopyName(base, inode))
        return true;
    // Older versions: ".<name, perhaps shortened>.orvantis-staged-<inode>".
    const QByteArray number = QByteArray::number(inode);
    const qsizetype s = leftover.lastIndexOf(StagedMark);
    return s > 1 && leftover.mid(s + StagedMark.size()) == number && base.startsWith(leftover.mid(1, s - 1));
}

QString ErrnoText(int error)
{
    if (error == 0)
        return QStringLiteral("an unknown error");
    const char *text = ::strerrordesc_np(error);
    QString s = text ? QString::fromUtf8(text) : QStringLiteral("error %1").arg(error);
    // "Permission denied" reads "permission denied" inside a sentence; "I/O error" stays.
    if (s.size() > 1 && s.at(0).isUpper() && s.at(1).isLower())
        s[0] = s.at(0).toLower();
    return s;
}

FileIdentity IdentityOfStat(const struct stat &st)
{
    return identityFrom(st);
}

FileIdentity IdentityOf(const QByteArray &name, QString *errorText)
{
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) {
        if (errorText)
            *errorText = ErrnoText(errno);
        return FileIdentity();
    }
    return identityFrom(st);
}

template <>
QString Failure<ReplaceFailure>::text() const
{
    switch (kind) {
    case Kind::None:
        return QString();
    case Kind::System:
        return ErrnoText(code);
    case Kind::Shrunk:
        return QStringLiteral("the file changed size during the write");
    case Kind::NotRegular:
        return QStringLiteral("not a regular file");
    case Kind::Busy:
        return QStringLiteral("another program is writing it");
    case Kind::ChangedBefore:
        return QStringLiteral("changed by another program since its tags were read");
    case Kind::ChangedDuring:
        return QStringLiteral("changed by another program during the write");
    case Kind::ChangedSinceRun:
        return QStringLiteral("changed by another program since the run");
    case Kind::EndsMoved:
        return QStringLiteral("its tags are not where they were read");
    case Kind::WrongSize:
        return QStringLiteral("the file has the wrong size after the write");
    case Kind::NewFileWrongSize:
        return QStringLiteral("the new file has the wrong size");
    case Kind::StagedInTheWay:
        return QStringLiteral("a leftover staged copy is in the way: ") + detail;
    case Kind::StagedNotRecorded:
        return QStringLiteral("its staged copy could not be recorded for undo");
    case Kind::ModeNotBack:
        return QStringLiteral("its permissions could not be set back: ") + ErrnoText(code);
    case Kind::TimeNotBack:
        return QStringLiteral("its modification time could not be set back: ") + ErrnoText(code);
    }
    return QString();
}

// What a staged write holds between its two steps: the file, opened and locked, and the
// new file beside it, its flush started or done, waiting for its rename.
struct StagedWrite::State {
    Fd src;
    Fd out;
    struct stat st {};
    QByteArray target;
    QByteArray folder;
    RemoveOnExit temp;
    bool flushed = true;   // the new file is on disk
    bool metadata = false; // its flush must take its times too (a time was given)
};

StagedWrite::StagedWrite() = default;
StagedWrite::~StagedWrite() = default;
StagedWrite::StagedWrite(StagedWrite &&) noexcept = default;
StagedWrite &StagedWrite::operator=(StagedWrite &&) noexcept = default;

bool StagedWrite::pending() const
{
    return d != nullptr;
}

QByteArray StagedWrite::folder() const
{
    return d ? d->folder : QByteArray();
}

namespace {

bool failWith(const WriteOptions &options, const ReplaceError &why)
{
    if (options.error)
        *options.error = why;
    return false;
}

bool failWith(const WriteOptions &options, Kind kind)
{
    return failWith(options, ReplaceError::of(kind));
}

// A failed read, write or copy as the reason of a failed replacement.
ReplaceError errorOf(const Result &r)
{
    return r.shrunk ? ReplaceError::of(Kind::Shrunk) : ReplaceError::of(Kind::System, r.error);
}

ReplaceError lastErrno()
{
    return errorOf(Result::fromErrno());
}

// The name must still lead to the file that was opened and locked.
bool nameIsStill(const QByteArray &target, const struct stat &opened)
{
    struct stat byName {};
    return ::stat(target.constData(), &byName) == 0 && byName.st_dev == opened.st_dev && byName.st_ino == opened.st_ino;
}

// Right before the file's bytes change: still the same file, nobody wrote to it.
bool unchangedSince(int fd, const QByteArray &target, const struct stat &was, const WriteOptions &options)
{
    if (options.beforeSwap)
        options.beforeSwap();
    struct stat now {};
    return ::fstat(fd, &now) == 0 && now.st_size == was.st_size && now.st_mtim.tv_sec == was.st_mtim.tv_sec
        && now.st_mtim.tv_nsec == was.st_mtim.tv_nsec && nameIsStill(target, was);
}

// The attributes a written file is given through the descriptor its bytes went through:
// undo's whole identity, or the modification time the file had when it was opened.
ReplaceError giveTimes(int fd, const struct stat &was, const WriteOptions &options)
{
    if (options.attributes)
        return giveAttributes(fd, *options.attributes);
    if (options.keepModificationTime && !setModificationTime(fd, identityFrom(was).mtimeNs))
        return ReplaceError::of(Kind::TimeNotBack, errno);
    return ReplaceError();
}

// Opens the file to write (a symbolic link is resolved only when the name is one; the
// folders on the way may be links too, which changes nothing for a new file made beside
// the named one) and locks it.
ReplaceError openLocked(const QByteArray &name, const WriteOptions &options, Fd &src, QByteArray &target,
                        struct stat &st)
{
    target = name;
    src = Fd(::open(target.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
    if (src.get() < 0 && errno == ELOOP) {
        char *resolved = ::realpath(name.constData(), nullptr);
        if (!resolved)
            return lastErrno();
        target = QByteArray(resolved);
        std::free(resolved);
        src = Fd(::open(target.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
    }
    if (src.get() < 0 || ::fstat(src.get(), &st) != 0)
        return lastErrno();
    if (!S_ISREG(st.st_mode))
        return ReplaceError::of(Kind::NotRegular);
    // One writer of ours per file at a time; a second waits here and then finds the file
    // changed (by the name check below), rather than mixing its write into the first.
    if (!options.waitForLock) {
        int locked;
        while ((locked = ::flock(src.get(), LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
        }
        if (locked != 0)
            return errno == EWOULDBLOCK ? ReplaceError::of(Kind::Busy) : lastErrno();
    } else if (!lockFile(src.get())) {
        return lastErrno();
    }
    // The file that was opened and locked must be the one that was read.
    if (::fstat(src.get(), &st) != 0)
        return lastErrno();
    if (!nameIsStill(target, st))
        return ReplaceError::of(Kind::ChangedDuring);
    if (options.expect && !identityFrom(st).sameFileAs(*options.expect))
        return ReplaceError::of(Kind::ChangedBefore);
    return ReplaceError();
}

// Where the bytes go: the old ends' and the new ends' sizes, the middle that stays.
struct Layout {
    qint64 size = 0;    // the file's size now
    qint64 headAt = 0;
    qint64 oldHead = 0; // bytes the head replaces (0 when it stays)
    qint64 oldTail = 0;
    qint64 headSize = 0; // bytes the new head takes
    qint64 tailSize = 0;
    qint64 audioFrom() const { return headAt + oldHead; }
    qint64 audio() const { return size - oldTail - audioFrom(); }
    qint64 newSize() const { return headAt + headSize + audio() + tailSize; }
};

// The caller's checks of the ends to replace, under the lock.
ReplaceError checkEnds(int fd, const Layout &l, const FileEnd &head, const FileEnd &tail, const WriteOptions &options)
{
    if (l.headAt < 0 || l.headAt + l.oldHead + l.oldTail > l.size)
        return ReplaceError::of(Kind::ChangedBefore);
    // The ends must still be those that were read: a file changed since is not ours to cut.
    if (options.checkEnds && !options.checkEnds(fd, l.headAt, head, tail, l.size))
        return ReplaceError::of(Kind::EndsMoved);
    const auto differs = [fd](const QByteArray *expected, qint64 length, qint64 at) {
        return expected && length > 0 && (expected->size() != length || !holdsAt(fd, at, *expected));
    };
    if (differs(options.replacedHead, l.oldHead, l.headAt) || differs(options.replacedTail, l.oldTail, l.size - l.oldTail))
        return ReplaceError::of(Kind::ChangedBefore);
    return ReplaceError();
}

// Both ends written where the old ones were: nothing moves.
bool writeInPlace(int src, const QByteArray &target, const struct stat &st, const Layout &l, const FileEnd &head,
                  const FileEnd &tail, const WriteOptions &options)
{
    // (The reservation may touch the file's times: the check comes first.)
    if (!unchangedSince(src, target, st, options))
        return failWith(options, Kind::ChangedDuring);
    if (const Result r = reserveGrowth(src, l.size, l.newSize() - l.size, target); !r)
        return failWith(options, errorOf(r));
    const qint64 tailAt = l.audioFrom() + l.audio();
    if (options.log) {
        if (head.change)
            options.log->wrote(target, l.headAt, head.bytes);
        if (tail.change)
            options.log->wrote(target, tailAt, tail.bytes);
        if (l.newSize() < l.size)
            options.log->truncated(target, l.newSize());
    }
    // On disk, times included, before the run records the file as written: a power
    // cut then leaves either this or a state undo knows from what the journal holds.
    Result r = writeAll(src, head.bytes.data(), l.headSize, l.headAt);
    if (r)
        r = writeAll(src, tail.bytes.data(), l.tailSize, tailAt);
    if (r && l.newSize() < l.size)
        r = sys(::ftruncate(src, static_cast<off_t>(l.newSize())));
    if (!r)
        return failWith(options, errorOf(r));
    const ReplaceError given = giveTimes(src, st, options);
    if (::fsync(src) != 0)
        return failWith(options, lastErrno());
    if (options.log)
        options.log->synced(target);
    if (given)
        return failWith(options, given);
    struct stat now {};
    if (::fstat(src, &now) != 0 || now.st_size != l.newSize())
        return failWith(options, Kind::WrongSize);
    if (options.written)
        *options.written = identityFrom(now);
    return true;
}

// A file that must keep its inode (other names, or an owner a new file could not be
// given): the new bytes go into it in place, from a staged copy that is whole and on disk
// first, so a kill during the copy can be finished from it.
bool copyInPlace(int src, int out, RemoveOnExit &temp, const QByteArray &target, const QByteArray &folder,
                 const QByteArray &base, const struct stat &st, const Layout &l, const WriteOptions &options)
{
    if (::fdatasync(out) != 0)
        return failWith(options, lastErrno());
    const QByteArray stagedCopy = folder + '/' + StagedCopyName(base, st.st_ino);
    // The journal learns which copy is ours before the copy has its name, so a copy
    // under that name that it does not describe is never taken for ours.
    if (options.onStaged) {
        StagedCopy record;
        struct stat made {};
        if (::fstat(out, &made) != 0)
            return failWith(options, lastErrno());
        record.path = stagedCopy;
        record.target = target;
        record.copy = identityFrom(made);
        record.digestKind = NewDigestKind;
        record.digest = digestOf(out, l.newSize(), record.digestKind);
        record.targetWas = identityFrom(st);
        if (record.digest.isEmpty())
            return failWith(options, lastErrno());
        if (!options.onStaged(record))
            return failWith(options, Kind::StagedNotRecorded);
    }
    // Never over another file of that name: a leftover there is not ours to replace.
    const ReplaceError inTheWay = ReplaceError::of(Kind::StagedInTheWay, 0, DecodePath(stagedCopy));
    if (::renameat2(AT_FDCWD, temp.path.constData(), AT_FDCWD, stagedCopy.constData(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST)
            return failWith(options, inTheWay);
        if (errno != EINVAL && errno != ENOSYS)
            return failWith(options, lastErrno());
        if (::link(temp.path.constData(), stagedCopy.constData()) != 0)
            return failWith(options, errno == EEXIST ? inTheWay : lastErrno());
        ::unlink(temp.path.constData());
    }
    temp.path = stagedCopy;
    syncFolder(folder);
    if (!unchangedSince(src, target, st, options))
        return failWith(options, Kind::ChangedDuring);
    Result r = reserveGrowth(src, l.size, l.newSize() - l.size, target);
    if (r)
        r = copyOver(out, src, l.newSize(), l.size);
    if (!r)
        return failWith(options, errorOf(r)); // the staged copy stays: undo with the journal finishes the write
    const ReplaceError given = giveTimes(src, st, options);
    if (::fsync(src) != 0)
        return failWith(options, lastErrno());
    temp.armed = true;
    ::unlink(stagedCopy.constData());
    temp.armed = false;
    syncFolder(folder);
    if (given)
        return failWith(options, given);
    struct stat now {};
    if (options.written && ::fstat(src, &now) == 0)
        *options.written = identityFrom(now);
    return true;
}

} // namespace

void SyncFolder(const QByteArray &folder)
{
    syncFolder(folder);
}

bool ReplaceEnds(const QByteArray &name, qint64 headAt, const FileEnd &head, const FileEnd &tail,
                 const WriteOptions &options)
{
    StagedWrite staged;
    if (!StageEnds(name, headAt, head, tail, options, staged))
        return false;
    if (!staged.pending())
        return true;
    const QByteArray folder = staged.folder();
    if (!FinishEnds(staged, options))
        return false;
    // Makes the rename itself last. The file is whole under its name already, so a folder
    // that cannot be flushed does not undo the write.
    syncFolder(folder);
    return true;
}

bool StageEnds(const QByteArray &name, qint64 headAt, const FileEnd &head, const FileEnd &tail,
               const WriteOptions &options, StagedWrite &staged)
{
    staged = StagedWrite();
    Fd src;
    QByteArray target;
    struct stat st {};
    if (const ReplaceError e = openLocked(name, options, src, target, st))
        return failWith(options, e);
    Layout l;
    l.size = st.st_size;
    l.headAt = headAt;
    l.oldHead = head.change ? head.old : 0;
    l.oldTail = tail.change ? tail.old : 0;
    l.headSize = head.change ? static_cast<qint64>(head.bytes.size()) : 0;
    l.tailSize = tail.change ? static_cast<qint64>(tail.bytes.size()) : 0;
    if (const ReplaceError e = checkEnds(src.get(), l, head, tail, options))
        return failWith(options, e);
    if (l.headSize == l.oldHead)
        return writeInPlace(src.get(), target, st, l, head, tail, options);

    // The new file, complete, beside the old one.
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash > 0 ? target.left(slash) : QByteArray("/");
    const QByteArray base = target.mid(slash + 1);
    RemoveOnExit temp{tempTemplate(folder, base)};
    Fd out(::mkostemp(temp.path.data(), O_CLOEXEC));
    if (out.get() < 0) {
        temp.armed = false;
        return failWith(options, lastErrno());
    }
    // Held while the copy exists, so a clean-up by another run of ours leaves it alone.
    (void)::flock(out.get(), LOCK_EX | LOCK_NB);
    const qint64 newSize = l.newSize();
    Result r = sys(::ftruncate(out.get(), static_cast<off_t>(newSize)));
    if (r)
        r = copySparse(src.get(), 0, out.get(), 0, headAt);
    if (r)
        r = writeAll(out.get(), head.bytes.data(), l.headSize, headAt);
    if (r)
        r = copySparse(src.get(), l.audioFrom(), out.get(), headAt + l.headSize, l.audio());
    if (r)
        r = writeAll(out.get(), tail.bytes.data(), l.tailSize, headAt + l.headSize + l.audio());
    if (!r)
        return failWith(options, errorOf(r));
    struct stat made {};
    if (::fstat(out.get(), &made) != 0 || made.st_size != newSize)
        return failWith(options, Kind::NewFileWrongSize);

    // A new file takes the old one's place only with its owner and group. Where the user
    // may not give them (another user's file in a shared group folder, a group the user is
    // not in), the bytes go into the file in place, as for a file with other names.
    const uid_t owner = options.attributes ? options.attributes->uid : st.st_uid;
    const gid_t group = options.attributes ? options.attributes->gid : st.st_gid;
    if (st.st_nlink > 1 || !((made.st_uid == owner && made.st_gid == group) || ::fchown(out.get(), owner, group) == 0))
        return copyInPlace(src.get(), out.get(), temp, target, folder, base, st, l, options);

    copyExtendedAttributes(src.get(), out.get());
    if (!options.attributes) {
        // Owner and group (known to be given above); before the mode, since a change of
        // owner clears the set-user-ID bit.
        if (::fchown(out.get(), st.st_uid, st.st_gid) != 0)
            (void)::fchown(out.get(), static_cast<uid_t>(-1), st.st_gid);
        if (::fchmod(out.get(), st.st_mode & 07777) != 0)
            return failWith(options, lastErrno());
    }
    if (const ReplaceError e = giveTimes(out.get(), st, options))
        return failWith(options, e);
    // A given time is metadata, which a flush of the data alone may leave behind.
    const bool metadata = options.attributes || options.keepModificationTime;
    if (options.flushLater)
        (void)::sync_file_range(out.get(), 0, 0, SYNC_FILE_RANGE_WRITE); // start the write-back only
    else if ((metadata ? ::fsync(out.get()) : ::fdatasync(out.get())) != 0)
        return failWith(options, lastErrno());
    staged.d = std::make_unique<StagedWrite::State>();
    StagedWrite::State &state = *staged.d;
    state.src = std::move(src);
    state.out = std::move(out);
    state.st = st;
    state.target = target;
    state.folder = folder;
    state.temp.path = temp.path;
    state.flushed = !options.flushLater;
    state.metadata = metadata;
    temp.armed = false; // the state removes it now
    return true;
}

bool FlushStaged(StagedWrite &staged, ReplaceError *error)
{
    if (!staged.d || staged.d->flushed)
        return true;
    const int out = staged.d->out.get();
    if ((staged.d->metadata ? ::fsync(out) : ::fdatasync(out)) != 0) {
        if (error)
            *error = lastErrno();
        staged = StagedWrite();
        return false;
    }
    staged.d->flushed = true;
    return true;
}

bool FinishEnds(StagedWrite &staged, const WriteOptions &options)
{
    if (!staged.d)
        return true;
    // The state goes when this returns: the new file with it unless it was renamed.
    const std::unique_ptr<StagedWrite::State> state = std::move(staged.d);
    // Only a new file on disk may take the old one's name.
    if (!state->flushed && (state->metadata ? ::fsync(state->out.get()) : ::fdatasync(state->out.get())) != 0)
        return failWith(options, lastErrno());
    // Someone else's write to the file, or a new file renamed over its name, while it was
    // copied would be lost by the rename.
    if (!unchangedSince(state->src.get(), state->target, state->st, options))
        return failWith(options, Kind::ChangedDuring);
    // What the journal records as written is this file, not whatever the name leads to
    // a moment later. (A rename keeps the modification time.)
    struct stat made {};
    if (options.written && ::fstat(state->out.get(), &made) != 0)
        return failWith(options, lastErrno());
    if (::rename(state->temp.path.constData(), state->target.constData()) != 0)
        return failWith(options, lastErrno());
    state->temp.armed = false;
    if (options.written)
        *options.written = identityFrom(made);
    if (options.afterSwap)
        options.afterSwap();
    return true;
}

void CleanLeftovers(const QByteArray &folder, QStringList *messages, QList<QByteArray> *stagedLeft)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return;
    QList<QByteArray> temps, staged;
    const auto isHex = [](const QByteArray &digits) {
        for (const char c : digits)
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
                return false;
        return true;
    };
    while (const dirent *e = ::readdir(dir)) {
        // Our leftovers are hidden names: the folder's other entries cost no copy.
        if (e->d_name[0] != '.')
            continue;
        const QByteArray n(e->d_name);
        if (!n.contains(TempMark))
            continue;
        if (n.startsWith(StagedMark) && n.size() == StagedMark.size() + StagedDigits
            && isHex(n.mid(StagedMark.size()))) {
            staged << n;
            continue;
        }
        const qsizetype s = n.lastIndexOf(StagedMark);
        if (s > 1) {
            const QByteArray digits = n.mid(s + StagedMark.size());
            bool ok = false;
            digits.toULongLong(&ok);
            if (ok && !digits.isEmpty() && digits.at(0) >= '0' && digits.at(0) <= '9')
                staged << n;
            continue;
        }
        const qsizetype t = n.lastIndexOf(TempMark);
        if (t > 1 && n.size() == t + TempMark.size() + 6) {
            bool alnum = true;
            for (const char c : n.mid(t + TempMark.size()))
                alnum = alnum && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
            if (alnum)
                temps << n;
        }
    }
    ::closedir(dir);
    const auto say = [&](const QString &what, const QByteArray &path) {
        if (messages)
            *messages << what + DecodePath(path);
    };
    const uid_t me = ::geteuid();
    bool removed = false;
    for (const QByteArray &n : temps) {
        const QByteArray path = folder + '/' + n;
        // Only a regular file of ours that no write of ours holds: one of another user's
        // (in a folder others may write) is theirs, whatever its name.
        const Fd fd(::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        struct stat st {};
        if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != me
            || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        if (::unlink(path.constData()) == 0) {
            removed = true;
            say(QStringLiteral("removed the temporary file of an interrupted write: "), path);
        }
    }
    for (const QByteArray &n : staged) {
        const QByteArray path = folder + '/' + n;
        struct stat st {};
        if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == me) {
            if (stagedLeft)
                *stagedLeft << n;
        } else {
            say(QStringLiteral("left alone (not a staged copy of ours): "), path);
        }
    }
    // A folder with nothing of ours removed was not changed: nothing to make durable.
    if (removed)
        syncFolder(folder);
}

} // namespace orv
