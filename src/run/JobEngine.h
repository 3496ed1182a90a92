#pragma once

#include "platform/Progress.h"
#include "run/ProcessRun.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace orv {

struct Session;
class UndoJournalWriter;

// What a front end hears from a job, and the one question it answers. Every call comes
// from the thread that runs the job.
class JobListener {
public:
    virtual ~JobListener() = default;
    // Each file as the run is done with it, in list order.
    virtual void fileDone(int /*position*/, const QString & /*path*/, const TagRecord & /*oldRecord*/,
                          const TagRecord & /*newRecord*/, const FileOutcome & /*outcome*/)
    {
    }
    // The run ended with these failures (path and reason, in list order): true undoes it
    // now. After a test run nothing was written, so an undo puts nothing back.
    virtual bool undoAfterFailures(const QList<QPair<QString, QString>> & /*failures*/) { return false; }
    // Something people should know that is no file's outcome (a journal without checks, a
    // note that could not be written).
    virtual void warning(const QString & /*text*/) {}
    // A real run's journal was made and its path is this; no file is written before.
    virtual void journalStarted(const QString & /*path*/) {}
};

// What an undo of a journal did.
struct UndoResult {
    bool started = false;   // the journal was read; otherwise error says why
    bool ok = false;        // every file was put back or had nothing to put back
    QString error;
    bool trustWouldRead = false; // refused only for want of trust (no checks, another user's)
    QStringList messages;   // one line per file left alone or not restored, and notes
    int filesRunWrote = 0;  // files the run had written
    int restored = 0;       // files this undo put back
    int movedBack = 0;      // files this undo gave their old names back
};

// What a run did.
struct RunResult {
    bool started = false; // the files were walked; otherwise error says why not
    QString error;
    bool tooLong = false; // the list has more entries than a run can count
    int processed = 0, written = 0, unchanged = 0, failed = 0;
    bool stopped = false; // cancelled before the end of the list
    QList<QPair<QString, QString>> failures;
    // The journal a real run kept; empty after a test run, and after a run that changed
    // nothing in the default folder (no journal is kept of it).
    QString journal;
    bool journalFailed = false; // the journal could not be kept whole: errors says why
    bool undone = false;        // the listener asked for undo after failures
    UndoResult undo;
    // Renames: why none was done (collisions, each naming its files), and how many files
    // were renamed (a test run: would be).
    QStringList renameProblems;
    int renamed = 0;
    bool ok() const { return started && failures.isEmpty() && !journalFailed && renameProblems.isEmpty(); }
};

// One engine for a job, used by every front end: the run (test, or real with its undo
// journal), the report of each file, the question after failures, and undo through the
// journal.
class JobEngine {
public:
    JobEngine(Session &session, Progress &progress);

    // Reads every file and builds its new tags; writes nothing.
    RunResult test(JobListener &listener);

    // Where a real run keeps its journal: a given path (a new file), or a new file in a
    // folder; source names what the files were loaded from (a folder or playlist), for the
    // journal list. A journal of a run that changed nothing is removed unless it was given.
    struct JournalPlace {
        QString path;
        QString folder;
        QString source;
    };
    // Writes the job into every file, each recorded in the journal before it is written.
    RunResult run(JobListener &listener, const JournalPlace &place);

    // Puts back what the journal's run wrote. trust: take a journal without checks or of
    // another user (the caller knows where it comes from).
    UndoResult undo(const QString &journalPath, bool trust);

    // Each file's new name as a run builds its tags (used inside the engine).
    class NameCollector;

private:
    RunResult walk(JobListener &listener, bool realRun, UndoJournalWriter *journal, NameCollector *names = nullptr);
    Session &m_session;
    Progress &m_progress;
};

} // namespace orv
