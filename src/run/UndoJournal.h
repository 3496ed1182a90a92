#pragma once

#include "run/ProcessRun.h"
#include "tags/TagRecord.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QPair>
#include <QList>
#include <QString>
#include <QStringList>

namespace orv {

// Size and modification time of a file, to tell whether someone changed it.
struct FileStamp {
    qint64 size = -1;   // -1: the file could not be examined
    qint64 mtimeNs = 0; // nanoseconds since the epoch
    bool valid() const { return size >= 0; }
    friend bool operator==(const FileStamp &, const FileStamp &) = default;
};
FileStamp StampOf(const QString &path);

// The undo journal of a real run: one JSON object per line, flushed line by line, so a
// run stopped half way can still be undone.
//
//   {"format":"orvantis-undo-journal","version":1}                      first line
//   {"type":"before","position":P,"path":...,"size":S,"mtime":M,"old":{record}}
//   {"type":"after","position":P,"written":true,"size":S,"mtime":M}
//   {"type":"undone","position":P,"size":S,"mtime":M}                   appended by undo
//
// "before" is written before a file is touched, "after" once its writing steps ended,
// "undone" after undo put the file's old tags back (so undo can be repeated). Positions
// are 0-based list positions; size and mtime are those of the file at that moment.
// A record holds every field of the tag record (texts without their blank padding).
inline constexpr const char *JournalFormatName = "orvantis-undo-journal";
inline constexpr int JournalVersion = 1;

class UndoJournalWriter : public WriteObserver {
public:
    // Creates the journal (never over an existing file) and writes its first line.
    bool create(const QString &path);
    // Opens an existing journal to append "undone" lines.
    bool openForAppend(const QString &path);
    const QString &errorString() const { return m_error; }
    bool failed() const { return !m_error.isEmpty(); }

    bool beforeWrite(int position, const QString &path, const TagRecord &oldRecord) override;
    void afterWrite(int position, const QString &path, bool written) override;
    bool undone(int position, const FileStamp &stamp);

private:
    bool writeLine(const QByteArray &line);
    QFile m_file;
    QString m_error;
};

struct JournalEntry {
    int position = 0;
    QString path;
    TagRecord old;
    FileStamp before;
    bool finished = false; // an "after" line was seen
    bool written = false;
    FileStamp after;
    bool undone = false; // an "undone" line was seen
};

// A journal as read: entries in the order the run wrote them, and every size and
// modification time it recorded, in journal order (entry index and stamp), so undo can
// tell the state each file was last left in.
struct UndoJournal {
    QList<JournalEntry> entries;
    QList<QPair<int, FileStamp>> stamps;
    // The same by path as written in the journal: the last stamp recorded per path, and
    // the paths whose last entry was begun and never finished (index into entries).
    QHash<QString, FileStamp> lastStamp;
    QHash<QString, int> unfinished;
};

// Parses a journal. False with a message for anything but a complete journal of this
// format and version (truncated, corrupt, other version); then journal is unspecified.
bool ParseUndoJournal(const QByteArray &bytes, UndoJournal &journal, QString &error);
bool ReadUndoJournal(const QString &path, UndoJournal &journal, QString &error);

// Puts back the old tags of the files the journal says the run changed, last write first,
// with the rules of RollBack (attributes cleared, then the old record written):
// - a file marked written is restored when its size and modification time are what the
//   journal last recorded for it; otherwise someone else changed it and it is left alone;
// - a file whose write failed but changed it (part of the tags saved) is restored under
//   the same check, so undo leaves no file half new;
// - the file the run stopped in (a "before" line without its "after") is restored when it
//   differs from its state before the run; it is left alone when it is still as it was.
// Files are told apart by their real path, so a link and its target are one file.
// Each file left alone and each failure gets a line in messages; appendTo, when given,
// receives an "undone" line per restored file. True when nothing was left alone or failed.
bool UndoFromJournal(const UndoJournal &journal, Progress &progress, QStringList &messages,
                     UndoJournalWriter *appendTo = nullptr);

} // namespace orv
