#include "run/JobEngine.h"

#include "run/JournalIndex.h"
#include "run/Session.h"
#include "run/UndoJournal.h"

#include <QFileInfo>

#include <chrono>
#include <future>

namespace orv {

namespace {

// Passes each write to the journal (when there is one), and each file to the listener,
// counting how it went.
class EngineObserver : public JournalingObserver {
public:
    EngineObserver(UndoJournalWriter *journal, JobListener &listener, RunResult &result)
        : JournalingObserver(journal), m_listener(listener), m_result(result)
    {
    }
    void fileProcessed(int position, const QString &path, const TagRecord &oldRecord, const TagRecord &newRecord,
                       const FileOutcome &outcome) override
    {
        ++m_result.processed;
        if (!outcome.changed && outcome.read && outcome.error.isEmpty())
            ++m_result.unchanged;
        else if (outcome.written)
            ++m_result.written;
        else if (!outcome.error.isEmpty() || !outcome.read)
            ++m_result.failed;
        m_listener.fileDone(position, path, oldRecord, newRecord, outcome);
    }

private:
    JobListener &m_listener;
    RunResult &m_result;
};

// The undo store's rollback after a test run has nothing to put back and nothing to ask.
class QuietPrompts : public Prompts {
public:
    MessageAnswer message(const QString &, MessageIcon, MessageButtons buttons) override
    {
        return buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::No;
    }
};

} // namespace

JobEngine::JobEngine(Session &session, Progress &progress)
    : m_session(session), m_progress(progress)
{
}

RunResult JobEngine::walk(JobListener &listener, bool realRun, UndoJournalWriter *journal)
{
    RunResult result;
    EngineObserver observer(journal, listener, result);
    const RunEnd end = RunFiles(m_session, realRun, m_progress, &observer);
    result.tooLong = end.tooLong;
    result.started = !end.tooLong;
    if (end.tooLong)
        result.error = RunErrorMessage();
    result.failures = end.failures;
    result.stopped = m_progress.cancelled() && result.processed < m_session.fileList.size();
    return result;
}

RunResult JobEngine::test(JobListener &listener)
{
    m_session.keepUndoBytes = true;
    RunResult result = walk(listener, false, nullptr);
    if (!result.failures.isEmpty() && listener.undoAfterFailures(result.failures)) {
        QuietPrompts quiet;
        RollBack(m_session, quiet, m_progress);
        result.undone = true;
        result.undo.started = result.undo.ok = true;
    }
    return result;
}

RunResult JobEngine::run(JobListener &listener, const JournalPlace &place)
{
    RunResult failed;
    QString error;
    const QString path = !place.path.isEmpty() ? QFileInfo(place.path).absoluteFilePath()
                                               : NewJournalPath(place.folder, error);
    if (path.isEmpty()) {
        failed.error = error;
        return failed;
    }
    UndoJournalWriter journal;
    if (!journal.create(path)) {
        failed.error = journal.errorString();
        return failed;
    }
    if (!journal.warning().isEmpty())
        listener.warning(journal.warning() + QStringLiteral("; undo will need to be told to trust it (--trust-journal)"));
    QString noteError;
    if (!place.source.isEmpty() && !WriteJournalSource(path, place.source, &noteError))
        listener.warning(noteError + QStringLiteral(" (the journal list names the files' folder instead)"));
    listener.journalStarted(path);

    // Undo goes through the journal: the session keeps no replaced bytes of its own.
    m_session.keepUndoBytes = false;
    RunResult result = walk(listener, true, &journal);
    m_session.keepUndoBytes = true;
    result.journal = path;
    if (journal.recordedFiles() == 0 && !journal.failed() && place.path.isEmpty()) {
        // Nothing was changed, so there is nothing to undo: no journal is kept of it.
        RemoveJournal(path);
        result.journal.clear();
    }
    if (journal.failed()) {
        result.journalFailed = true;
        result.error = journal.errorString();
    }
    if (!result.failures.isEmpty() && listener.undoAfterFailures(result.failures)) {
        result.undone = true;
        // This run's own journal, made a moment ago; without one the run changed nothing.
        if (!result.journal.isEmpty())
            result.undo = undo(result.journal, true);
        else
            result.undo.started = result.undo.ok = true;
    }
    return result;
}

UndoResult JobEngine::undo(const QString &journalPath, bool trust)
{
    UndoResult r;
    UndoJournal contents;
    // Reading and checking a long journal takes a second or more: it is done on a thread
    // of its own while the progress is shown and kept drawn, so the window does not freeze
    // before the first file.
    m_progress.setCaption(QStringLiteral("Rolling Back Last Operation..."));
    m_progress.setRange(0, 0);
    m_progress.show();
    std::future<bool> reading = std::async(std::launch::async, [&] {
        return ReadUndoJournal(journalPath, contents, r.error, trust);
    });
    while (reading.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
        m_progress.stillWorking();
    if (!reading.get()) {
        m_progress.hide();
        QString again;
        r.trustWouldRead = !trust && ReadUndoJournal(journalPath, contents, again, true);
        return r;
    }
    r.started = true;
    UndoJournalWriter append;
    const bool appending = append.openForAppend(journalPath);
    if (!appending)
        r.messages << append.errorString()
                          + QStringLiteral(" (undo goes on; running it again will find these files changed)");
    r.ok = UndoFromJournal(contents, m_progress, r.messages, appending ? &append : nullptr, nullptr,
                           &r.filesRunWrote, &r.restored);
    return r;
}

} // namespace orv
