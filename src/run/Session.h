#pragma once

#include "filelist/FileList.h"
#include "macros/MacroCatalogue.h"
#include "macros/MacroValues.h"
#include "macros/RunContext.h"
#include "run/TestReport.h"
#include "tags/FileWrite.h"
#include "tags/TagRecord.h"

#include <QDateTime>
#include <QList>

#include <functional>

namespace orv {

// What undo needs from the last run: per list position (0-based) the file's tags as
// read before anything was written, whether the run's write succeeded, and what puts the
// file back exactly: the bytes the write replaced (only the tags, never the audio) with the
// file's mode and times, and the file as the run (or the last rollback) left it.
struct UndoStore {
    QList<TagRecord> UndoTags;
    QList<bool> UndoWritten;
    QList<UndoWrite> UndoBytes;     // before.valid(): the run changed the file (tags or mode)
    QList<FileIdentity> UndoAfter;  // the file as last left by the run or a rollback
    QList<bool> UndoRestored;       // a rollback put the file back

    // A fresh store for a list of count files: every record cleared, nothing written.
    void reset(int count);
    bool touched(int position) const
    {
        return position >= 0 && position < UndoBytes.size() && UndoBytes.at(position).before.valid();
    }
    int size() const { return static_cast<int>(UndoTags.size()); }
    bool written(int position) const
    {
        return position >= 0 && position < UndoWritten.size() && UndoWritten.at(position);
    }
};

// All the state of one mass-tagging job. The window (or the CLI's command) owns one and
// passes it by reference; two sessions never share anything.
struct Session {
    FileList fileList;
    PatternList patternList;
    MacroCatalogue catalogue; // filled by the owner (BuildMacroCatalogue)
    TagRecord JobSettings;

    RunContext context;
    TagRecord oldRecord;
    TagRecord newRecord;
    MacroValues values;
    // The clock of "%date", "%time" and "%year"; invalid = read anew for every template.
    QDateTime now;

    UndoStore undo;

    // File-writing options of the ready page (only a real run reads them).
    bool ClearReadOnly = false;
    bool ResetReadOnly = false;
    bool ResetArchive = false;

    // Threads that read a run's files ahead of it; 0 reads each file in its turn. On a
    // machine with idle cores 4 readers brought a 2,000-file test run from 52 to 13 ms
    // (bench/README.md, "Read-ahead").
    int readAheadThreads = 4;
    // Called on a reader's thread before it reads a list position (0-based); tests hold
    // reads back with it to force an order of reads and writes.
    std::function<void(int)> beforeReadAhead;
    // Threads that write a batch of a real run's files side by side (the files of a batch
    // are distinct; each is renamed and reported in list order); 1 writes them in turn.
    // Mostly waiting for the disk, so more threads than cores pay.
    int writeThreads = 16;

    // The test report of the last run (a view can show it directly).
    TestReportModel report;

    Session() = default;
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;
};

} // namespace orv
