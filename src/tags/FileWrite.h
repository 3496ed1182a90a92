#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

struct stat;

namespace orv {

// Size of an ID3v2 tag (header, body and any footer) from its first header bytes; 0 when
// they are not an ID3v2 header.
qint64 Id3v2TagSize(const char *header, qint64 length);

// One end of a file to replace: the ID3v2 tag near its start or the ID3v1 tag at its end.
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

// A staged copy of ours, as a journal records it before the copy goes over its file in
// place: enough to prove later that a leftover under its name is the copy we made, for
// exactly that file.
struct StagedCopy {
    QByteArray path;        // the staged copy (as the file system takes it)
    QByteArray target;      // the file it is copied over
    FileIdentity copy;      // the staged copy once whole (device, inode, size, owner)
    QByteArray digest;      // SHA-256 of its bytes
    FileIdentity targetWas; // the file before the copy (device, inode, size)
};

// The name of the staged copy of a file (base name, inode) in its folder: a fixed-size
// ".orvantis-staged-" and 32 hex digits of a digest of both, so no name is ever cut.
QByteArray StagedCopyName(const QByteArray &base, quint64 inode);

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

// The reason of a failed system call, for people to read ("permission denied", "no space
// left on device", "read-only file system", ...).
QString ErrnoText(int error);

// Optional checks and reports of a write.
struct WriteOptions {
    // When set, the file must still be this one (same device, inode, size and modification
    // time) when the write starts and right before its bytes change; otherwise it is left
    // alone and the write fails with "changed by another program".
    const FileIdentity *expect = nullptr;
    // Whether the bytes to replace must look like the tags they are (an ID3v2 header of
    // head.old bytes, an ID3v1 marker). Undo turns it off: it puts back whatever was there
    // and relies on the identity check instead.
    bool checkTags = true;
    // When set, the bytes the write replaces (head.old bytes at headAt, the last tail.old
    // bytes) must still be these once the file is locked: another program's change to them
    // within the file system's time granularity leaves size and modification time as they
    // were, and undo would put back bytes the file never held.
    const QByteArray *replacedHead = nullptr;
    const QByteArray *replacedTail = nullptr;
    // Whether to wait for another write of ours that holds the file. A write that holds
    // other files' locks meanwhile (a run's batch) must not: two runs at once would each
    // wait for a file the other holds. It fails at once ("another program is writing it").
    bool waitForLock = true;
    // Receives the reason of a failure.
    QString *error = nullptr;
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

// Replaces the ID3v2 tag at offset headAt (head.old bytes; 0 for none) and the last
// tail.old bytes (the ID3v1 tag) in one go, keeping every other byte. name is the file's
// path as the file system takes it. The file is locked (flock) while it is written, so two
// of our writes to one file never interleave; the second finds the file changed.
//  - An ID3v2 tag of unchanged size: both ends written in place (an ID3v1 tag appended or
//    cut off at the end, after room for it was reserved).
//  - A file with other names (hard links) whose size changes: the whole new file is made
//    beside it as a staged copy (".NAME.orvantis-staged-INODE"), flushed, then copied over
//    the file in place, so the other names see the new tags; a kill during that copy is
//    finished from the staged copy by CleanLeftovers.
//  - The same for a file whose owner and group a new file could not be given (a user's
//    write to another user's file in a shared folder), so they stay as they are.
//  - Otherwise: a new file in the same folder (".NAME.orvantis-XXXXXX") holds the new head,
//    a copy of the audio (holes kept) and the new tail; it is flushed to disk and renamed
//    over the file, with the file's permission bits, owner, group and extended
//    attributes. An interruption leaves the old file or the new one, never a mix; on any
//    failure the old file stays as it was and the new file is removed.
// A symbolic link is followed: its target is written and the link stays a link.
bool ReplaceEnds(const QByteArray &name, qint64 headAt, const FileEnd &head, const FileEnd &tail);
bool ReplaceEnds(const QByteArray &name, qint64 headAt, const FileEnd &head, const FileEnd &tail,
                 const WriteOptions &options);

// A write split in two, for a run that writes many files at once. StageEnds does all that
// can go on beside other files' writes: the checks, a write in place whole, or (where the
// file is renamed over) the new file made, given the old one's attributes and flushed; the
// file stays locked. FinishEnds (any thread, any order) makes the last identity check
// and renames the new file over the old one. The folder is left to flush (SyncFolder),
// once for all the files a batch renamed in it. ReplaceEnds is the two in one go.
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
    friend bool FlushStaged(StagedWrite &, QString *);
};
bool StageEnds(const QByteArray &name, qint64 headAt, const FileEnd &head, const FileEnd &tail,
               const WriteOptions &options, StagedWrite &staged);
bool FinishEnds(StagedWrite &staged, const WriteOptions &options);
// The flush a stage with flushLater left to do (true when there is none). On failure the
// staged write is dropped, the file left as it was, and the reason goes to error.
bool FlushStaged(StagedWrite &staged, QString *error);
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

// A write of one file's tags, worked out before anything is written: which ends change,
// into what. A run prepares it, records what undo needs, then commits it.
struct TagWrite {
    QString path;      // the path as listed
    qint64 headAt = 0; // where the ID3v2 tag starts (or a new one goes)
    FileEnd head;      // the ID3v2 tag
    FileEnd tail;      // the ID3v1 tag
    // The bytes the plan replaces (head.old bytes at headAt, tail.old at the end) and the
    // file they were read from, where the load that made the plan kept them: a run then
    // saves them for undo without reading the file again. The write still compares them
    // with the file under its lock.
    struct Replaced {
        bool known = false;
        QByteArray head;
        QByteArray tail;
        FileIdentity from;
    } replaced;
    // False when the file's tags would come out as they are: nothing to write.
    bool changes() const { return head.change || tail.change; }
};

// Puts a prepared write into the file (through ReplaceEnds). A plan that changes nothing
// succeeds without opening the file.
bool CommitTagWrite(const TagWrite &plan);
bool CommitTagWrite(const TagWrite &plan, const WriteOptions &options);
// The first step of a prepared write (StageEnds); FinishEnds does the rest.
bool StageTagWrite(const TagWrite &plan, const WriteOptions &options, StagedWrite &staged);

// What undo needs to put a file back exactly after a planned write: the write that turns
// the new file back into the old one (the bytes the plan replaces, and the sizes of what it
// puts in their place), and the file as it was.
struct UndoWrite {
    qint64 headAt = 0;
    FileEnd head; // bytes: the old ID3v2 tag bytes (padding included); old: the new tag's size
    FileEnd tail; // the same for the ID3v1 tag
    FileIdentity before; // the file when its old bytes were saved
    qint64 newSize = -1; // the file's size once the plan is written
    QByteArray newEnds;  // SHA-256 of the plan's new head and tail bytes
    // SHA-256 of each new end alone (empty where unknown, as in older journals): a write in
    // place puts the two ends in with two writes, and a run killed between them leaves one.
    QByteArray newHead;
    QByteArray newTail;
    bool changes() const { return head.change || tail.change; }
};

// Reads the bytes the plan will replace, and the file's identity, into undo (from the
// plan where it kept them). False (with the reason) when the file cannot be read or is
// not as the plan expects.
bool SaveReplacedBytes(const TagWrite &plan, UndoWrite &undo, QString &error);

// Whether the file's ends are those the plan wrote (size and SHA-256 of the new ends), so
// the file holds our write and nothing else's.
bool HoldsPlannedWrite(const QByteArray &name, const UndoWrite &undo);

// Whether the file holds the saved old bytes at their places with its old size: undone
// already, whatever its times say.
bool HoldsSavedBytes(const QByteArray &name, const UndoWrite &undo);

// Whether the file is a write in place that stopped between its two ends: still the file
// the bytes were saved from, each end holding either its old bytes or its new ones (by
// its own hash). On true, undo is narrowed to the ends that hold new bytes.
bool HoldsPartWrite(const QByteArray &name, UndoWrite &undo);

// Puts the saved bytes back (through ReplaceEnds, without the tag checks) with the saved
// permission bits, owner (where allowed) and modification time, all through the file's
// descriptor; a restore without bytes to put back gives back the rest alone. expect: the
// file must still be this one. A file made read-only is made writable for the write first.
// afterWrite (tests) is called once all is in, to act as another program at that moment.
bool RestoreWrite(const QByteArray &name, const UndoWrite &undo, const FileIdentity *expect, QString &error,
                  const std::function<void()> &beforeSwap = {},
                  const std::function<bool(const StagedCopy &)> &onStaged = {}, WriteLog *log = nullptr,
                  const std::function<void()> &afterWrite = {});

// Finishes the write a kill stopped during the in-place copy of a staged copy, as a
// journal recorded it (copy), for the planned write undo describes (forRestore: the copy
// was undo's, turning the written file back). Only a copy that is exactly the recorded
// one (a regular file of the user running us, not a link, same inode, size and digest)
// is copied, and only over the recorded file when its bytes are those the copy left it
// with: a prefix of the copy, the rest as the file was before it. The copy is then
// removed.
enum class StagedOutcome {
    Gone,     // no staged copy under the name: nothing to finish
    NotThis,  // a file under the name that is not this record's copy
    Finished, // the file holds the staged copy's bytes now
    LeftAlone // the record's copy, but its file is not as the copy left it (error says why)
};
StagedOutcome FinishStagedCopy(const StagedCopy &copy, const UndoWrite &undo, bool forRestore, QString &error);


} // namespace orv
