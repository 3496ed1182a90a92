#pragma once

// Crash-safe replacement of the two ends of a file (a block of bytes near its start and
// its last bytes), keeping every other byte: the file system half of a tag write, which
// knows nothing of tags. What the ends hold is the caller's business; here a file is
// opened, checked to be the one that was read, locked, written in place or through a new
// file renamed over it (or a staged copy copied over it), flushed in the right order, and
// a kill's leftovers are known again later.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "platform/Digest.h"
#include "platform/Failure.h"

#include <functional>
#include <memory>

struct stat;

namespace orv {

// One end of a file to replace.
struct FileEnd {
    bool change = false; // false: the end stays as it is
    QByteArray bytes; // what takes the old bytes' place (empty: removed)
    qint64 old = 0; // bytes it replaces
};

// What a file was at one moment: enough to tell whether it is still the same file with
// the same bytes (device, inode, size, modification time) and to give it back its mode,
// owner and time after an undo.
struct FileIdentity {
    quint64 dev = 0;
    quint64 ino = 0;
    qint64 size = -1; // -1: the file could not be examined
    qint64 mtimeNs = 0;
    quint32 mode = 0; // permission bits (07777)
    quint32 uid = 0;
    quint32 gid = 0;
    quint64 nlink = 0;
    bool valid() const { return size >= 0; }
    // Same file, same size, same modification time.
    bool sameFileAs(const FileIdentity &o) const
    {
        return valid() && o.valid() && dev == o.dev && ino == o.ino && size == o.size && mtimeNs == o.mtimeNs;
    }
};
// The identity of a path (a symbolic link is followed); errorText gets the reason on failure.
FileIdentity IdentityOf(const QByteArray &name, QString *errorText = nullptr);
// The identity a stat or lstat of a file gave.
FileIdentity IdentityOfStat(const struct stat &st);

// The reason of a failed system call, for people to read ("permission denied", "no space
// left on device", "read-only file system", ...).
QString ErrnoText(int error);

// Why a replacement failed.
enum class ReplaceFailure {
    None,
    System,          // a system call failed (code: its errno)
    Shrunk,          // the file got shorter while its bytes were read
    NotRegular,      // not a regular file
    Busy,            // another write of ours holds the file
    ChangedBefore,   // not the file, or not the bytes, the caller read
    ChangedDuring,   // another program changed or replaced it during the write
    ChangedSinceRun, // undo: not the file the run left
    EndsMoved,       // the ends to replace do not hold what the caller says they do
    WrongSize,       // the file has the wrong size after the write
    NewFileWrongSize, // the new file came out with the wrong size
    StagedInTheWay,  // a leftover staged copy holds the staged copy's name (detail: its path)
    StagedNotRecorded, // the caller could not record the staged copy
    ModeNotBack,     // permission bits could not be given back (code: errno)
    TimeNotBack,     // modification time could not be given back (code: errno)
};
using ReplaceError = Failure<ReplaceFailure>;
template <>
QString Failure<ReplaceFailure>::text() const;

// Records of the writes that change files, in the order they are made; a test replays
// them as a power cut would have left them. Only writes in place and the journal report.
class WriteLog {
public:
    virtual ~WriteLog() = default;
    // at < 0: appended at the end.
    virtual void wrote(const QByteArray &path, qint64 at, const QByteArray &bytes) = 0;
    virtual void truncated(const QByteArray &path, qint64 size) = 0;
    virtual void synced(const QByteArray &path) = 0;
};

// A staged copy of ours, as a journal records it before the copy goes over its file in
// place: enough to prove later that a leftover under its name is the copy we made, for
// exactly that file.
struct StagedCopy {
    QByteArray path;        // the staged copy (as the file system takes it)
    QByteArray target;      // the file it is copied over
    FileIdentity copy;      // the staged copy once whole (device, inode, size, owner)
    QByteArray digest;      // of its bytes
    DigestKind digestKind = DigestKind::Sha256;
    FileIdentity targetWas; // the file before the copy (device, inode, size)
};

// The name of the staged copy of a file (base name, inode) in its folder: a fixed-size
// ".orvantis-staged-" and 32 hex digits of a digest of both, so no name is ever cut.
QByteArray StagedCopyName(const QByteArray &base, quint64 inode);

// Whether the ends to replace hold what the caller expects, asked of the open file under
// its lock: fd, where the head starts, the two ends as given to the write, the file's size.
using EndsCheck = std::function<bool(int fd, qint64 headAt, const FileEnd &head, const FileEnd &tail, qint64 size)>;

// Optional checks and reports of a write.
struct WriteOptions {
    // When set, the file must still be this one (same device, inode, size and modification
    // time) when the write starts and right before its bytes change; otherwise it is left
    // alone and the write fails with ChangedBefore or ChangedDuring.
    const FileIdentity *expect = nullptr;
    // When set, asked before anything is written (EndsMoved when it says no). A tag write
    // checks that the ends are the tags it read; undo leaves it unset: it puts back whatever
    // was there and relies on the identity check instead.
    EndsCheck checkEnds;
    // When set, the bytes the write replaces (head.old bytes at headAt, the last tail.old
    // bytes) must still be these once the file is locked: another program's change to them
    // within the file system's time granularity leaves size and modification time as they
    // were, and undo would put back bytes the file never held.
    const QByteArray *replacedHead = nullptr;
    const QByteArray *replacedTail = nullptr;
    // Whether to wait for another write of ours that holds the file. A write that holds
    // other files' locks meanwhile (a run's batch) must not: two runs at once would each
    // wait for a file the other holds. It fails at once (Busy).
    bool waitForLock = true;
    // The file as written keeps the modification time it had when it was opened (set
    // through the descriptor its bytes went through, and flushed with them).
    bool keepModificationTime = false;
    // Receives the reason of a failure.
    ReplaceError *error = nullptr;
    // Called right before the last identity check, with the new bytes ready: lets a test
    // act as another program changing the file at the worst moment.
    std::function<void()> beforeSwap;
    // A staged new file's flush is left to FlushStaged (its write-back is only started):
    // a run that stages many files flushes them together, so they share the file system's
    // journal commits.
    bool flushLater = false;
    // Called with a staged copy (a file with other names) once it is whole and on disk,
    // before anything of it goes into the file; a false answer stops the write there.
    // Where it is not set the copy is not recorded, and a kill during the copy is left
    // to be repaired by hand.
    std::function<bool(const StagedCopy &)> onStaged;
    // Receives the identity of the file as written, from the descriptor the bytes went
    // through (before the rename that puts a new file in place): what a later look at
    // the name would give only if nobody replaced it meanwhile.
    FileIdentity *written = nullptr;
    // Called right after a new file was renamed over the old one: lets a test act as
    // another program replacing it at once.
    std::function<void()> afterSwap;
    // Tests: every write in place is reported here.
    WriteLog *log = nullptr;
    // When set, the file as written gets this identity's permission bits, owner and group
    // (where the user may give them) and modification time through the descriptor its
    // bytes went through (a new file before its rename), never through its name: a file
    // another program puts at the name meanwhile gets none of them. Undo sets it.
    const FileIdentity *attributes = nullptr;
};

// Replaces the head at offset headAt (head.old bytes; 0 for none) and the last tail.old
// bytes in one go, keeping every other byte. name is the file's path as the file system
// takes it. The file is locked (flock) while it is written, so two of our writes to one
// file never interleave; the second finds the file changed.
//  - A head of unchanged size: both ends written in place (a tail appended or cut off at
//    the end, after room for it was reserved).
//  - A file with other names (hard links) whose size changes: the whole new file is made
//    beside it as a staged copy (StagedCopyName), flushed, then copied over the file in
//    place, so the other names see the new bytes; a kill during that copy is finished
//    from the staged copy by an undo that recorded it (FinishStagedCopy).
//  - The same for a file whose owner and group a new file could not be given (a user's
//    write to another user's file in a shared folder), so they stay as they are.
//  - Otherwise: a new file in the same folder (".NAME.orvantis-XXXXXX") holds the new head,
//    a copy of the middle (holes kept) and the new tail; it is flushed to disk and renamed
//    over the file, with the file's permission bits, owner, group and extended
//    attributes. An interruption leaves the old file or the new one, never a mix; on any
//    failure the old file stays as it was and the new file is removed.
// A symbolic link is followed: its target is written and the link stays a link.
bool ReplaceEnds(const QByteArray &name, qint64 headAt, const FileEnd &head, const FileEnd &tail,
                 const WriteOptions &options = WriteOptions());

// A replacement split in two, for a run that writes many files at once. StageEnds does
// all that can go on beside other files' writes: the checks, a write in place whole, or
// (where the file is renamed over) the new file made, given the old one's attributes and
// its flush started or done; the file stays locked. FlushStaged finishes a flush left to
// it, FinishEnds (any thread, any order) makes the last identity check and renames the
// new file over the old one. The folder is left to flush (SyncFolder), once for all the
// files a batch renamed in it. ReplaceEnds is the steps in one go.
class StagedWrite {
public:
    StagedWrite();
    ~StagedWrite(); // a write staged and not finished leaves the file as it was
    StagedWrite(StagedWrite &&) noexcept;
    StagedWrite &operator=(StagedWrite &&) noexcept;
    // A rename is left to do.
    bool pending() const;
    // The folder the rename is made in (empty when none is pending).
    QByteArray folder() const;

    struct State;

private:
    std::unique_ptr<State> d;
    friend bool StageEnds(const QByteArray &, qint64, const FileEnd &, const FileEnd &, const WriteOptions &,
                          StagedWrite &);
    friend bool FinishEnds(StagedWrite &, const WriteOptions &);
    friend bool FlushStaged(StagedWrite &, ReplaceError *);
};
bool StageEnds(const QByteArray &name, qint64 headAt, const FileEnd &head, const FileEnd &tail,
               const WriteOptions &options, StagedWrite &staged);
bool FinishEnds(StagedWrite &staged, const WriteOptions &options);
// The flush a stage with flushLater left to do (true when there is none). On failure the
// staged write is dropped, the file left as it was, and the reason goes to error.
bool FlushStaged(StagedWrite &staged, ReplaceError *error);
// Makes the entries of a folder durable (renames into it); a folder that cannot be opened
// is left as it is.
void SyncFolder(const QByteArray &folder);

// Our own leftovers in a folder (name as the file system takes it): temporary files of a
// write that was killed (".NAME.orvantis-XXXXXX"; regular files the user running us owns,
// that no write of ours still holds) are removed. Staged copies (StagedCopyName, and the
// ".NAME.orvantis-staged-INODE" of older versions) are never touched here: only an undo
// whose journal recorded one may finish its write (FinishStagedCopy). Those owned by the
// user running us go to stagedLeft (names in the folder), the others get a line in
// messages. Each thing done gets a line in messages. Never touches anything else.
void CleanLeftovers(const QByteArray &folder, QStringList *messages = nullptr,
                    QList<QByteArray> *stagedLeft = nullptr);

// Whether a leftover's name (in a file's folder) is a staged copy of that file (base
// name, inode), in the current or an older form.
bool IsStagedCopyOf(const QByteArray &leftover, const QByteArray &base, quint64 inode);

} // namespace orv
