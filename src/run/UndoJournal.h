#pragma once

#include "run/ProcessRun.h"
#include "tags/TagWrite.h"
#include "tags/TagRecord.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QPair>
#include <QList>
#include <QString>
#include <QStringList>

namespace orv {

// Size and modification time of a file, to tell whether someone changed it (the inode is
// recorded too, but not compared: an undo through a new file gives the file a new inode
// with its old time, and a later undo of an earlier run must still know it).
struct FileStamp {
    qint64 size = -1;   // -1: the file could not be examined
    qint64 mtimeNs = 0; // nanoseconds since the epoch
    quint64 ino = 0;    // 0: not known (journals of version 1)
    bool valid() const { return size >= 0; }
    friend bool operator==(const FileStamp &a, const FileStamp &b)
    {
        return a.size == b.size && a.mtimeNs == b.mtimeNs;
    }
};
FileStamp StampOf(const QString &path);

// The undo journal of a real run: one JSON object per line, so a run stopped half way can
// still be undone.
//
//   {"format":"orvantis-undo-journal","version":2,"id":ID,"key":K}          first line
//   {"type":"before","position":P,"path":...,"size":S,"mtime_s":..,"mtime_ns":..,"ino":I,
//    "dev":D,"mode":M,"uid":U,"gid":G,"old":{record},"head_at":A,
//    "head":{"change":B,"old":N,"bytes":BASE64},"tail":{...},"new_size":S2,"new_ends":HEX,
//    "link":true (only when the path was a symbolic link)}
//   {"type":"after","position":P,"written":B,"size":S,"mtime_s":..,"mtime_ns":..,"ino":I}
//   {"type":"undone","position":P,"size":S,"mtime_s":..,"mtime_ns":..,"ino":I}   by undo
//   {"type":"undoing","position":P,"size":S,"mtime_s":..,"mtime_ns":..,"ino":I}  by undo
//   {"type":"staged","position":P,"for":"run"|"undo","size":S,"mtime_s":..,"mtime_ns":..,
//    "ino":I,"dev":D,"uid":U,"staged_raw":BASE64,"target_raw":BASE64,"digest":HEX,
//    "target_dev":D,"target_ino":I,"target_size":S}
//   {"type":"folder","position":0,"to":PATH,"size":-1,...}             a folder a rename makes
//   {"type":"move","position":P,"step":K,"origin":..,"from":..,"to":..,"dev":D,"ino":I,
//    "size":..,"mtime_s":..,"mtime_ns":.., and for a swap "swap":true,"other_ino":I2,
//    "other_position":P2,"other_origin":..}                            a rename, before it
//   {"type":"unmoved","position":P,"step":K,...}                        undo moved it back
//   {"type":"playlist","position":0,"to":PATH,"old_raw":BASE64,"new_digest":HEX,...}
//
// "undoing" is on disk before undo changes a file's bytes: a power cut can leave them
// new, old or part restored with any time, and the next undo then knows it began there.
// "staged" names a staged copy (a file with other names whose size changes is copied over
// in place from it) with its identity and digest, and the file before the copy; it is on
// disk before the copy starts, so undo can finish a copy a kill stopped, and takes no
// other file for that copy.
// "before" holds what puts the file back exactly: the bytes the write replaces (the old
// ID3v2 tag with its padding, the old ID3v1 tag), the sizes of what replaces them, and the
// file's size, times, mode and owner; "head"/"tail" without "change" mean the run only
// changes the file's mode. The "before" lines of a batch of files are on disk (fdatasync)
// before any of those files changes. "after" is written once a file's writing steps ended,
// "undone" after undo put the file back (so undo can be repeated). Positions are 0-based
// list positions; stamps are those of the file at that moment. "path_bytes" (base64) holds
// the exact bytes of a path that is not text (see JsonPath). "hash" names the hash of a
// line's digests ("blake2b-256"); a line without it holds SHA-256 ones. Every line ends in
// "mac": its check with the user's journal key K over the journal's ID and the line (see
// JournalSeal.h); journals without one (older ones) are read all the same.
inline constexpr const char *JournalFormatName = "orvantis-undo-journal";
inline constexpr int JournalVersion = 2;

class UndoJournalWriter : public WriteObserver {
public:
    // Creates the journal, private to the user (0600), and writes its first line; the
    // first flushBefore makes it durable, its name in the folder included. Refused, with
    // the reason, when anything (a file, a symbolic link) is at the path already.
    bool create(const QString &path);
    // Opens an existing journal to append "undone" lines.
    bool openForAppend(const QString &path);
    const QString &errorString() const { return m_error; }
    // Set when the journal was made without checks of its lines (no key could be had).
    const QString &warning() const { return m_warning; }
    bool failed() const { return !m_error.isEmpty(); }

    bool beforeWrite(int position, const QString &path, const TagRecord &oldRecord, const UndoWrite &undo) override;
    // Makes every line so far durable (one fdatasync).
    bool flushBefore() override;
    // A staged copy of the run's write (or, forRestore, of undo's), made durable at once.
    // Any thread.
    bool recordStaged(int position, const StagedCopy &copy, bool forRestore);
    bool staged(int position, const StagedCopy &copy) override { return recordStaged(position, copy, false); }
    // Tests: every line and flush goes to the log too.
    void setWriteLog(WriteLog *log) { m_log = log; }
    void afterWrite(int position, const QString &path, bool written, const FileIdentity &now) override;
    // The same, with the file looked at now.
    void afterWrite(int position, const QString &path, bool written);
    bool undone(int position, const FileStamp &stamp);
    // Made durable before undo changes the file's bytes.
    bool undoing(int position, const FileStamp &stamp);
    // A line of another kind (a rename, see RenameStage.h), checked like the others;
    // flush: made durable at once.
    bool recordLine(const QString &line, bool flush);
    // How many files the run recorded before changing them (0: the run changed nothing).
    int recordedFiles() const { return m_recorded; }

private:
    bool writeLine(QByteArray line);
    // A line written as it is made: text pieces as they stand, and bytes as base64.
    struct LinePiece {
        QByteArray text;
        const QByteArray *base64Of = nullptr;
    };
    bool writeLinePieces(const QList<LinePiece> &pieces);
    bool flushLocked();
    QMutex m_lock; // staged copies are recorded from writing threads
    WriteLog *m_log = nullptr;
    QFile m_file;
    QString m_path;
    QByteArray m_key; // the user's journal key: every line gets its check (none: lines as they are)
    QByteArray m_id;  // the journal's id, part of every check
    QString m_error;
    QString m_warning;
    QByteArray m_folderToSync; // the new journal's folder, flushed once with the first lines
    int m_recorded = 0;
};

// A run's observer for a front end: passes every write to the journal, when there is one
// (a real run), and leaves fileProcessed to the front.
class JournalingObserver : public WriteObserver {
public:
    explicit JournalingObserver(UndoJournalWriter *journal) : m_journal(journal) {}
    bool beforeWrite(int position, const QString &path, const TagRecord &oldRecord, const UndoWrite &undo) override
    {
        return !m_journal || m_journal->beforeWrite(position, path, oldRecord, undo);
    }
    bool flushBefore() override { return !m_journal || m_journal->flushBefore(); }
    bool staged(int position, const StagedCopy &copy) override
    {
        return !m_journal || m_journal->staged(position, copy);
    }
    void afterWrite(int position, const QString &path, bool written, const FileIdentity &now) override
    {
        if (m_journal)
            m_journal->afterWrite(position, path, written, now);
    }

private:
    UndoJournalWriter *m_journal;
};

struct JournalEntry {
    int position = 0;
    QString path;
    TagRecord old;
    FileStamp before;
    UndoWrite undo;
    bool finished = false; // an "after" line was seen
    bool written = false;
    FileStamp after;
    bool undone = false; // an "undone" line was seen
    bool undoing = false; // an "undoing" line was seen: an undo began to change the file
    // Staged copies recorded for this file, oldest first (forRestore: made by an undo).
    struct Staged {
        StagedCopy copy;
        bool forRestore = false;
    };
    QList<Staged> staged;
    QString refused;     // why undo must leave the file alone (a line of it failed its check)
    bool wasLink = false; // the path was a symbolic link when the run wrote through it
};

// A rename or a new folder of the run, recorded before it was done (see RenameStage.h).
struct JournalMove {
    bool folder = false; // a folder the run made, at to
    bool swap = false;   // the files at from and to changed places in one step
    int position = 0;
    QString origin;      // where the file was before the run renamed it
    QString from, to;
    quint64 dev = 0, ino = 0; // the file moved (a symbolic link is moved as itself)
    quint64 otherIno = 0;     // swap: the file that was at to
    int otherPosition = -1;
    QString otherOrigin;
    bool undone = false;  // an "unmoved" line was seen
    QString refused;      // its line failed its check
};

// A playlist the run wrote anew with the new names: its old bytes, and the digest
// (SHA-256, hex) of what the run wrote.
struct JournalPlaylist {
    QString path;
    QByteArray oldBytes;
    QByteArray newDigest;
    QString refused;
    FileStamp oldStamp; // its time before the run (not valid in older journals)
};

// A journal as read: entries in the order the run wrote them, and every size and
// modification time it recorded, in journal order (entry index and stamp), so undo can
// tell the state each file was last left in.
struct UndoJournal {
    int version = JournalVersion;
    // Whether the lines carry checks with this user's key: Checked (an entry whose line does
    // not match is refused), None (an older journal), OtherKey (cannot be checked here).
    enum class Seal { None, Checked, OtherKey };
    Seal seal = Seal::None;
    QList<JournalEntry> entries;
    QList<QPair<int, FileStamp>> stamps;
    // Renames and new folders, in the order the run recorded them.
    QList<JournalMove> moves;
    QList<JournalPlaylist> playlists;
    // The same by path as written in the journal: the last stamp recorded per path, and
    // the paths whose last entry was begun and never finished (index into entries).
    QHash<QString, FileStamp> lastStamp;
    QHash<QString, int> unfinished;
    // Where the journal stops being readable (a power cut's cut or zero-filled last line):
    // empty when every line was read. Entries before it are whole and are undone.
    QString damaged;
};

// Parses a journal. False with a message only when the journal as a whole cannot be used
// (empty, no header, another format or version); a damaged line ends the reading there,
// keeps every entry before it and is named in journal.damaged.
bool ParseUndoJournal(const QByteArray &bytes, UndoJournal &journal, QString &error);
// Reads a journal file. Unless trust is set, a journal is refused as a whole (with the
// reason) when it is not owned by the user running this, or its lines carry no checks with
// this user's key: an older version's journal, another user's. Lines that fail their check
// are never trusted, whatever trust says: their entries carry the reason.
bool ReadUndoJournal(const QString &path, UndoJournal &journal, QString &error, bool trust = false);

// Puts back the files the journal says the run changed, last write first: the saved tag
// bytes through the crash-safe write, then the saved mode and modification time, so each
// file is byte-identical to what it was.
// - a file the run finished is restored when its size, modification time and inode are
//   what the journal last recorded for it; otherwise someone else changed it and it is left
//   alone;
// - a file the run stopped in (a "before" line without its "after"), or whose write
//   failed, is restored when it holds exactly the run's new tags, left as it is when it
//   still holds the old ones, and left alone otherwise;
// - our own leftovers in the files' folders are cleaned first (a staged copy the journal
//   recorded finishes its interrupted write, so the file can then be restored).
// Files are told apart by their real path, so a link and its target are one file.
// Every write is bound to the file the run wrote: the device recorded, and the inode the
// journal last recorded (or, under a new inode, exactly the bytes the run wrote); a link at
// the path is resolved once and only its target is written. An entry whose line failed its
// check is left alone. The mode given back never adds a set-user-ID or set-group-ID bit the
// file does not have; from a journal whose lines were not checked only the owner's write
// bit is given back and the owner is left as it is. A file whose write had failed in the run was not changed by it: whatever it
// holds, it is left as it is, with a note, and is no failure.
// Each file left alone and each failure gets a line in messages (path and reason);
// appendTo, when given, receives an "undone" line per restored file. True when nothing
// was left alone or failed and the journal was whole.
// A staged copy a kill left is used only where the journal recorded it (FinishStagedCopy);
// a file whose copy cannot be finished is left alone. log: tests, see WriteLog.
// filesWritten, when given, receives how many files the run wrote: those it finished, and
// those it stopped in that were found holding its write; restoredCount how many this undo
// put back. progress counts the entries up; a stop asked for ends the undo between two
// files (the rest is left for the next undo, and the result is false).
bool UndoFromJournal(const UndoJournal &journal, Progress &progress, QStringList &messages,
                     UndoJournalWriter *appendTo = nullptr, WriteLog *log = nullptr, int *filesWritten = nullptr,
                     int *restoredCount = nullptr);

} // namespace orv
