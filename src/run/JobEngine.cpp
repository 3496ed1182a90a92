#include "run/JobEngine.h"

#include "run/JournalIndex.h"
#include "platform/PathCodec.h"
#include "rename/RenamePlan.h"
#include "platform/PathFile.h"
#include "run/PlaylistRewrite.h"
#include "run/RenameStage.h"
#include "run/Session.h"
#include "run/UndoJournal.h"

#include <QDateTime>
#include <QFileInfo>

#include <chrono>
#include <future>
#include <optional>

namespace orv {

namespace {

} // namespace

// Each file's new name, made from its new tags as the run builds them.
class JobEngine::NameCollector {
public:
    explicit NameCollector(Session &session) : m_session(session)
    {
        const RenameOptions &options = session.rename;
        targets.resize(session.fileList.size());
        session.afterNewRecord = [this, &options](int position, bool read, const TagRecord &record,
                                                  const MacroEnvironment &env) {
            RenameTarget &t = targets[position];
            t.position = position;
            t.from = m_session.fileList.at(position);
            const qsizetype slash = t.from.lastIndexOf(QLatin1Char('/'));
            const bool below = !options.root.isEmpty() && t.from.startsWith(options.root + QLatin1Char('/'));
            t.root = below ? options.root : t.from.left(std::max<qsizetype>(slash, 0));
            t.relative.clear();
            t.note.clear();
            if (!read) {
                t.note = QStringLiteral("not renamed: its tags could not be read");
                return;
            }
            QString error;
            t.relative = options.name.expand(record, ExtensionOfName(t.from.mid(slash + 1)), env, options.rules, &error);
            if (t.relative.isEmpty())
                problems << QStringLiteral("%1: %2").arg(DisplayPath(t.from), error);
        };
    }
    ~NameCollector() { m_session.afterNewRecord = nullptr; }
    // A file that failed keeps its name.
    void keepName(int position, const QString &why)
    {
        if (position >= 0 && position < targets.size() && !targets.at(position).relative.isEmpty()) {
            targets[position].relative.clear();
            targets[position].note = QStringLiteral("not renamed: ") + why;
        }
    }
    RenamePlan plan() const
    {
        RenamePlan p = PlanRenames(targets, QString::number(QDateTime::currentMSecsSinceEpoch(), 36));
        p.problems = problems + p.problems;
        return p;
    }
    QList<RenameTarget> targets;
    QStringList problems;

private:
    Session &m_session;
};

namespace {

// The renamed files' new paths by their old ones, but for the files named in failed.
QHash<QString, QString> newPaths(const RenamePlan &plan, const QList<QPair<QString, QString>> &failed = {})
{
    QSet<QString> kept;
    for (const auto &f : failed)
        kept.insert(f.first);
    QHash<QString, QString> paths;
    for (const RenameTarget &t : plan.targets)
        if (!t.relative.isEmpty() && t.to() != t.from && !kept.contains(t.from))
            paths.insert(t.from, t.to());
    return paths;
}

// The playlist to write anew with the plan's names: its bytes now and then. False with
// the reason when it cannot be read or cannot hold a new name.
bool playlistAfter(const QString &playlist, const RenamePlan &plan, QByteArray &before, QByteArray &after,
                   QString &error, const QList<QPair<QString, QString>> &failed = {})
{
    if (!ReadWholeFile(playlist, before, qint64(256) << 20)) {
        error = QStringLiteral("the playlist %1 cannot be read to be written anew").arg(DisplayPath(playlist));
        return false;
    }
    return RewrittenPlaylist(playlist, before, newPaths(plan, failed), after, error);
}

// Passes each write to the journal (when there is one), and each file to the listener,
// counting how it went, with its new name where the job renames it.
class EngineObserver : public JournalingObserver {
public:
    EngineObserver(UndoJournalWriter *journal, JobListener &listener, RunResult &result,
                   JobEngine::NameCollector *names, bool realRun)
        : JournalingObserver(journal), m_listener(listener), m_result(result), m_names(names), m_realRun(realRun)
    {
    }
    void fileProcessed(int position, const QString &path, const TagRecord &oldRecord, const TagRecord &newRecord,
                       const FileOutcome &outcome) override
    {
        if (m_names) {
            const QString failure = FailureReason(outcome, m_realRun);
            if (!failure.isEmpty())
                m_names->keepName(position, failure);
            FileOutcome named = outcome;
            if (position < m_names->targets.size())
                named.newPath = m_names->targets.at(position).to();
            count(position, path, oldRecord, newRecord, named);
            return;
        }
        count(position, path, oldRecord, newRecord, outcome);
    }

private:
    void count(int position, const QString &path, const TagRecord &oldRecord, const TagRecord &newRecord,
               const FileOutcome &outcome)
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

    JobListener &m_listener;
    RunResult &m_result;
    JobEngine::NameCollector *m_names;
    bool m_realRun;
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

RunResult JobEngine::walk(JobListener &listener, bool realRun, UndoJournalWriter *journal, NameCollector *names)
{
    RunResult result;
    EngineObserver observer(journal, listener, result, names, realRun);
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
    std::optional<NameCollector> names;
    if (m_session.rename.active())
        names.emplace(m_session);
    RunResult result = walk(listener, false, nullptr, names ? &*names : nullptr);
    if (names && result.started) {
        const RenamePlan plan = names->plan();
        result.renameProblems = plan.problems;
        result.renamed = plan.moving;
        QByteArray before, after;
        QString error;
        if (plan.ok() && !m_session.rename.playlist.isEmpty()
            && !playlistAfter(m_session.rename.playlist, plan, before, after, error))
            result.renameProblems << error;
    }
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
    // Renames are checked before anything is written: a name two files would take, or
    // one that is taken, stops the whole run.
    if (m_session.rename.active()) {
        JobListener quiet;
        NameCollector names(m_session);
        const RunResult check = walk(quiet, false, nullptr, &names);
        if (!check.started || check.stopped)
            return check;
        RenamePlan plan = names.plan();
        QByteArray before, after;
        QString playlistError;
        if (plan.ok() && !m_session.rename.playlist.isEmpty()
            && !playlistAfter(m_session.rename.playlist, plan, before, after, playlistError))
            plan.problems << playlistError;
        if (!plan.ok()) {
            failed.started = true;
            failed.renameProblems = plan.problems;
            failed.error = QStringLiteral("nothing was written: the files cannot be renamed as asked");
            return failed;
        }
    }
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
    std::optional<NameCollector> names;
    if (m_session.rename.active())
        names.emplace(m_session);
    RunResult result = walk(listener, true, &journal, names ? &*names : nullptr);
    m_session.keepUndoBytes = true;
    result.journal = path;
    int renameLines = 0;
    if (names && result.started && !result.stopped && !journal.failed()) {
        // The names again from the tags as written: the same, unless a file changed since
        // the check, which is then caught here.
        const RenamePlan plan = names->plan();
        if (!plan.ok()) {
            result.renameProblems = plan.problems;
        } else {
            const RenameOutcome moved = RunRenames(plan, &journal);
            result.renamed = moved.renamed;
            result.failures += moved.failures;
            renameLines = moved.recorded;
            // The playlist names the files where they went (those that could not move
            // keep their entries).
            QByteArray before, after;
            QString error;
            const QString &playlist = m_session.rename.playlist;
            if (!playlist.isEmpty() && moved.renamed > 0
                && (!playlistAfter(playlist, plan, before, after, error, moved.failures)
                    || (after != before && !ReplacePlaylist(playlist, before, after, &journal, error))))
                result.failures.append({playlist, QStringLiteral("not written anew: ") + error});
        }
    } else if (names && result.stopped) {
        listener.warning(QStringLiteral("no file was renamed: the run was stopped"));
    }
    if (journal.recordedFiles() == 0 && renameLines == 0 && !journal.failed() && place.path.isEmpty()) {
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
    // Names first: the tags are then put back where each file is.
    const bool namesBack = UndoRenames(contents, r.messages, appending ? &append : nullptr, &r.movedBack)
        & UndoPlaylists(contents, r.messages);
    r.ok = UndoFromJournal(contents, m_progress, r.messages, appending ? &append : nullptr, nullptr,
                           &r.filesRunWrote, &r.restored);
    r.ok = r.ok && namesBack;
    RemoveRunFolders(contents, r.messages);
    return r;
}

} // namespace orv
