#pragma once

#include "platform/Progress.h"
#include "platform/Prompts.h"
#include "tags/TagWrite.h"
#include "tags/TagRecord.h"

#include <QList>
#include <QPair>
#include <QString>

namespace orv {

struct Session;

// How one file of a run went.
struct FileOutcome {
    bool read = false;    // its tags were read
    bool changed = true;  // its tags would come out different (false: nothing to write)
    bool written = false; // the write succeeded (never in a test run)
    QString error;        // why a read or write failed, for people to read; empty when none
    QString v2Converted;  // what the write converts of the ID3v2 tag ("2.3→2.4, 3 frames mapped")
    QString newPath;      // the file's new name, where the job renames it
    // With name patterns: the one that matched the file's path (index into the session's
    // list), or -1; a file none matches is left as it is (patternMissed).
    int pattern = -1;
    bool patternMissed = false;
};

// Why a file of a run failed, for people to read: the run's own reason, else what the
// outcome shows; empty when the file did not fail.
QString FailureReason(const FileOutcome &outcome, bool realRun);

// Told about every file of a run, so a caller can keep a journal that survives a crash
// or report each file as it goes. A real run works in batches: for each file of a batch
// that the run will change (its tags, or its mode through a writing option) beforeWrite
// receives what undo needs; then flushBefore makes the batch's records durable, once;
// only then are the batch's files written. A false answer from beforeWrite skips that
// file's writing steps, from flushBefore the whole batch's (the files count as errors and
// are not marked written). afterWrite follows the last writing step of a recorded file.
// While one batch is being written the next is planned, so its beforeWrite calls may come
// before the afterWrite calls of the batch in flight; all calls come from the run's thread.
// fileProcessed ends every file's turn, in list order, in test runs too. A file whose tags
// would come out as they are and whose mode stays is not recorded and not opened for
// writing (outcome.changed false).
class WriteObserver {
public:
    virtual ~WriteObserver() = default;
    virtual bool beforeWrite(int /*position*/, const QString & /*path*/, const TagRecord & /*oldRecord*/,
                             const UndoWrite & /*undo*/)
    {
        return true;
    }
    virtual bool flushBefore() { return true; }
    // A file with other names whose size changes is copied over in place from a staged
    // copy: this receives the copy's record before the copy starts, from a writing
    // thread (any number at once). True once it is kept durably; false stops that write.
    virtual bool staged(int /*position*/, const StagedCopy & /*copy*/) { return true; }
    // now: the file as the run wrote it (taken from the descriptor it wrote through), or
    // where it did not write it, as the run found it after its last step.
    virtual void afterWrite(int /*position*/, const QString & /*path*/, bool /*written*/, const FileIdentity & /*now*/)
    {
    }
    virtual void fileProcessed(int /*position*/, const QString & /*path*/, const TagRecord & /*oldRecord*/,
                               const TagRecord & /*newRecord*/, const FileOutcome & /*outcome*/)
    {
    }
};

// How a run ended: the list was too long to walk, or the files that failed (path and
// reason, in list order; empty when none did).
struct RunEnd {
    bool tooLong = false;
    QList<QPair<QString, QString>> failures;
};

// Walks the session's file list: reads each file's tags, keeps them for undo, builds the
// new record, adds it to the report and, in a real run, writes it and applies the
// writing options. Says nothing: the caller reports the end.
RunEnd RunFiles(Session &session, bool realRun, Progress &progress, WriteObserver *observer = nullptr);

// RunFiles, then its end as the window first showed it: failures reported once with an
// offer to undo (through the session's own undo store, RollBack). Returns true when no
// failure was counted.
bool ProcessRun(Session &session, bool realRun, Prompts &prompts, Progress &progress,
                WriteObserver *observer = nullptr);

// Puts back every file the last run changed: the saved tag bytes, mode and modification
// time, last write first. A file changed since the run is left alone. Each file left alone
// or not restored gets a line (path and reason) in the error message. Returns true when
// every restore succeeded.
bool RollBack(Session &session, Prompts &prompts, Progress &progress);

// The run's closing message: the fixed text first, then the failed files (the first few
// with their reasons) and their count.
QString RunErrorText(const QList<QPair<QString, QString>> &failures);
// The same for a rollback.
QString RollBackErrorText(const QList<QPair<QString, QString>> &failures);

// Message texts of the run and the rollback.
QString RunErrorMessage();      // "An error occured during the operation."
QString UndoOfferMessage();     // "Do you want to attempt to undo the previous tagging operation?"
QString RollBackErrorMessage(); // "An error occured restoring the tags. Please run UNDO again ..."

} // namespace orv
