#pragma once

#include "filelist/FileList.h"
#include "macros/MacroCatalogue.h"
#include "macros/MacroEnvironment.h"
#include "macros/MacroValues.h"
#include "macros/RunContext.h"
#include "rename/RenameOptions.h"
#include "patterns/NamePattern.h"
#include "run/TestReport.h"
#include "tags/TagWrite.h"
#include "tags/TagRecord.h"

#include <QDateTime>
#include <QHash>
#include <QList>

#include <functional>

namespace orv {

// What undo needs from the last run: per list position (0-based) the file's tags as
// read before anything was written (where the session keeps them) and whether the run's
// write succeeded; for each file the run changed, what puts it back exactly: the bytes the
// write replaced (only the tags, never the audio) with the file's mode and times, and the
// file as the run (or the last rollback) left it. Only changed files take room, so a run
// over files that need nothing builds next to nothing.
struct UndoStore {
    struct Change {
        UndoWrite bytes;     // bytes.before.valid(): the run changed the file (tags or mode)
        FileIdentity after;  // the file as last left by the run or a rollback
        bool restored = false; // a rollback put the file back
    };

    QList<TagRecord> UndoTags; // the old records, kept in list order as the run reads them
    QList<bool> UndoWritten;

    // A fresh store for a list of count files: nothing read, nothing written.
    void reset(int count, bool keepOldRecords = true);
    // Keeps the record read at this position (and cleared ones for any positions before it
    // that were never read), unless the store keeps none.
    void setOldRecord(int position, TagRecord record);
    // The old record of a position, or nullptr where none is kept.
    const TagRecord *oldRecord(int position) const
    {
        return position >= 0 && position < UndoTags.size() ? &UndoTags.at(position) : nullptr;
    }
    // The undo record of a changed file, made on first use.
    Change &change(int position) { return m_changes[position]; }
    const Change *changeAt(int position) const
    {
        const auto it = m_changes.constFind(position);
        return it == m_changes.constEnd() ? nullptr : &*it;
    }
    void forget(int position) { m_changes.remove(position); }
    bool touched(int position) const
    {
        const Change *c = changeAt(position);
        return c && c->bytes.before.valid();
    }

    int size() const { return m_count; }
    bool written(int position) const
    {
        return position >= 0 && position < UndoWritten.size() && UndoWritten.at(position);
    }

private:
    int m_count = 0;
    bool m_keepOldRecords = true;
    QHash<int, Change> m_changes;
};

// All the state of one mass-tagging job. The window (or the CLI's command) owns one and
// passes it by reference; two sessions never share anything.
struct Session {
    FileList fileList;
    PatternList patternList;
    MacroCatalogue catalogue; // filled by the owner (BuildMacroCatalogue)
    TagRecord JobSettings;
    // Name patterns, tried in order on each file's path: the first that matches fills the
    // fields it reads (where the job has no template for them) and the "%{name}" of the
    // templates. A file that none matches is left as it is. Empty: no patterns.
    QList<NamePattern> namePatterns;

    // The run's positions and the macro values of the file at its turn (the last file's
    // once the run is over).
    RunContext context;
    MacroValues values;
    // The clock of "%date", "%time" and "%year"; invalid = read anew for every template.
    QDateTime now;

    UndoStore undo;
    // Whether undo's bytes of each changed file stay in the undo store after its batch is
    // written (for RollBack). A run undone through its journal keeps none: its memory then
    // does not grow with the tags it replaces.
    bool keepUndoBytes = true;
    // Whether the run keeps its test report and every file's old record for a view to show.
    // A front that is handed each file's records as the file is done and shows nothing
    // later (the CLI) turns it off: the run then holds no copy of any record.
    bool keepReport = true;

    // File-writing options of the ready page (only a real run reads them).
    bool ClearReadOnly = false;
    bool ResetReadOnly = false;
    bool ResetArchive = false;
    // A written file keeps its modification time.
    bool KeepModificationTime = false;

    // Threads that read a run's files ahead of it, so opening and parsing files overlaps;
    // 0 reads each file in its turn.
    int readAheadThreads = 4;
    // Called on a reader's thread before it reads a list position (0-based); tests hold
    // reads back with it to force an order of reads and writes.
    std::function<void(int)> beforeReadAhead;
    // Tests: called on a writing thread right after a new file was renamed over a listed
    // file (0-based list position), to act as another program replacing it at once; and
    // a log of every write in place, replayed as a power cut would leave it.
    std::function<void(int)> afterRename;
    WriteLog *writeLog = nullptr;
    // Threads that write a batch of a real run's files side by side (the files of a batch
    // are distinct; each is renamed and reported in list order); 1 writes them in turn.
    // Mostly waiting for the disk, so more threads than cores pay.
    int writeThreads = 16;

    // Renames after the tags: none unless a name template is set.
    RenameOptions rename;
    // Called in every run for each file once its new tags are built, with what its
    // templates read; read: its tags were read and the job takes it.
    std::function<void(int position, bool read, const TagRecord &newRecord, const MacroEnvironment &env)>
        afterNewRecord;

    // The test report of the last run (a view can show it directly).
    TestReportModel report;

    Session() = default;
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;
};

} // namespace orv
