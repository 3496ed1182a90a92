#pragma once

#include "platform/Progress.h"
#include "platform/Prompts.h"
#include "tags/TagRecord.h"

#include <QString>

namespace orv {

struct Session;

// How one file of a run went.
struct FileOutcome {
    bool read = false;    // its tags were read
    bool changed = true;  // its tags would come out different (false: nothing to write)
    bool written = false; // the write succeeded (never in a test run)
    QString error;        // why a read or write failed, for people to read; empty when none
};

// Told about every file of a run, so a caller can keep a journal that survives a crash
// or report each file as it goes. beforeWrite is called before the file is touched
// (attributes included); a false answer skips the file's writing steps (the file counts
// as an error and is not marked written). afterWrite follows the last writing step of
// the file. fileProcessed ends every file's turn, in test runs too.
class WriteObserver {
public:
    virtual ~WriteObserver() = default;
    virtual bool beforeWrite(int /*position*/, const QString & /*path*/, const TagRecord & /*oldRecord*/)
    {
        return true;
    }
    virtual void afterWrite(int /*position*/, const QString & /*path*/, bool /*written*/) {}
    virtual void fileProcessed(int /*position*/, const QString & /*path*/, const TagRecord & /*oldRecord*/,
                               const TagRecord & /*newRecord*/, const FileOutcome & /*outcome*/)
    {
    }
};

// Walks the session's file list: reads each file's tags, keeps them for undo, builds the
// new record, adds it to the report and, in a real run, writes it and applies the
// writing options. Failures are counted, reported once at the end with an offer to
// undo. Returns true when no failure was counted.
bool ProcessRun(Session &session, bool realRun, Prompts &prompts, Progress &progress,
                WriteObserver *observer = nullptr);

// Writes the saved tags back into every file the last run marked as written.
// Returns true when every restore succeeded.
bool RollBack(Session &session, Prompts &prompts, Progress &progress);

// Message texts of the run and the rollback.
QString RunErrorMessage();      // "An error occured during the operation."
QString UndoOfferMessage();     // "Do you want to attempt to undo the previous tagging operation?"
QString RollBackErrorMessage(); // "An error occured restoring the tags. Please run UNDO again ..."

} // namespace orv
