/*
 * Runs the tagging job through `JobEngine`, either as a test or for real, and reports the results
 * on the report view, ready page and complete page. A `WindowListener` collects per-file failures,
 * notes, new names and changed fields during each run. `BeginRun` and `EndRun` surround each run,
 * disabling the pages and footer, allowing cancel and setting `m_running`, which the drop handlers
 * check. A real run records its journal, how many files it wrote, and whether an undo is pending,
 * and these three drive the complete page's Undo button and undo question. Earlier runs can be
 * undone from the journal folder.
 */
#include "app/Wizard.h"
#include "app/ReadyPage.h"
#include "app/GuardCounter.h"
#include "app/SummaryPage.h"

#include "app/CompletePage.h"
#include "app/ReportView.h"
#include "filelist/FileList.h"
#include "platform/PathCodec.h"
#include "run/JobEngine.h"
#include "run/JobGuards.h"
#include "run/JournalIndex.h"
#include "run/ProcessRun.h"
#include "run/Session.h"

#include <QLabel>
#include <QPushButton>

namespace orv {

namespace {

// How many of undo's messages the message box shows.
constexpr int ShownUndoMessages = 10;

// Notes every file that failed, and why, and what changed for the report view; asks the
// user the question after failures.
class WindowListener : public JobListener {
public:
    // `realRun` selects the failure wording. An empty rename root makes new names show relative to
    // each file's own folder.
    WindowListener(Prompts &prompts, bool realRun, const QString &renameRoot = QString())
        : m_prompts(prompts), m_realRun(realRun), m_renameRoot(renameRoot)
    {
    }
    void fileDone(int position, const QString &path, const TagRecord &oldRecord, const TagRecord &newRecord,
                  const FileOutcome &outcome) override
    {
        // Changed rows are appended once per call, in call order, while the other results are
        // keyed by the file's position.
        changed << ReportViewModel::CompareRecords(oldRecord, newRecord);
        guards.add(oldRecord, newRecord, outcome);
        if (outcome.patternMissed)
            notes.insert(position, QStringLiteral("no name pattern matches: left as it is"));
        // A file with a failure reason never gets a new name shown, even if its path changed.
        const QString reason = FailureReason(outcome, m_realRun);
        if (!reason.isEmpty())
            failures.insert(position, reason);
        else if (!outcome.newPath.isEmpty() && outcome.newPath != path) {
            // Below the loaded folder, as the template wrote it; else below the file's own.
            const QString base = !m_renameRoot.isEmpty() && outcome.newPath.startsWith(m_renameRoot + QLatin1Char('/'))
                ? m_renameRoot
                : path.left(path.lastIndexOf(QLatin1Char('/')));
            newNames.insert(position, DisplayPath(outcome.newPath.mid(base.size() + 1)));
        }
    }
    bool undoAfterFailures(const QList<QPair<QString, QString>> &list) override
    {
        // The errors are shown first; the run is undone only if the user then answers Yes.
        m_prompts.message(RunErrorText(list), MessageIcon::Critical, MessageButtons::Ok);
        return m_prompts.message(UndoOfferMessage(), MessageIcon::None, MessageButtons::YesNo) == MessageAnswer::Yes;
    }

    QHash<int, QString> failures;
    QList<ReportViewModel::ChangedRows> changed; // per file, for the report view
    QHash<int, QString> newNames;
    JobGuards guards;
    QHash<int, QString> notes;

private:
    Prompts &m_prompts;
    bool m_realRun;
    QString m_renameRoot;
};

} // namespace

void frmWizard::ShowRenameProblems(const QStringList &problems, bool realRun)
{
    // For example, 13 problems show 10 lines followed by "... and 3 more".
    if (problems.isEmpty())
        return;
    QString text = realRun ? QStringLiteral("The files cannot be renamed as asked, so nothing was written or renamed:")
                           : QStringLiteral("The files cannot be renamed as asked; a run would write and rename nothing:");
    for (int i = 0; i < problems.size() && i < ShownUndoMessages; ++i)
        text += QStringLiteral("\n") + problems.at(i);
    if (problems.size() > ShownUndoMessages)
        text += QStringLiteral("\n... and %1 more").arg(problems.size() - ShownUndoMessages);
    m_prompts.message(text, MessageIcon::Critical, MessageButtons::Ok);
}

void frmWizard::BeginRun()
{
    // The close flag is cleared at the start and checked when the run ends, where a close is
    // queued if it is set.
    m_running = true;
    m_closeAfterRun = false;
    // The run reads the same files: a count still going is no longer needed.
    if (m_summaryPage->counter().running())
        m_summaryPage->counter().stop();
    // The report view follows again once the run has ended.
    m_reportView->model().clear();
    // Disabling the page area and footer keeps the user from changing the session or stepping
    // pages while the job runs.
    m_pageAreaWidget->setEnabled(false);
    m_footer->setEnabled(false);
    m_status->setCancellable(true);
}

void frmWizard::EndRun()
{
    m_status->setCancellable(false);
    m_pageAreaWidget->setEnabled(true);
    m_footer->setEnabled(true);
    m_running = false;
}

void frmWizard::RunTest()
{
    // A test run writes nothing; its names are shown relative to the same rename root a real run
    // uses.
    WindowListener listener(m_prompts, false, m_session.rename.root);
    BeginRun();
    const RunResult result = JobEngine(m_session, *m_progress).test(listener);
    EndRun();
    // A test that never started is reported, but the report view and guard lines are still
    // refreshed from whatever the listener holds.
    if (!result.started)
        m_prompts.message(result.error, MessageIcon::Critical, MessageButtons::Ok);
    ShowRenameProblems(result.renameProblems, false);
    m_reportView->refresh(listener.failures, listener.changed, listener.newNames, listener.notes);
    // Said on the ready page before anything is written.
    m_readyPage->showTestedGuards(listener.guards.lines());
    // The close is queued, so it happens after this handler has returned.
    if (m_closeAfterRun)
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

bool frmWizard::RunProcess()
{
    WindowListener listener(m_prompts, true, m_session.rename.root);
    JobEngine::JournalPlace place;
    place.folder = m_env.journalFolder;
    place.source = m_source;
    BeginRun();
    const RunResult result = JobEngine(m_session, *m_progress).run(listener, place);
    EndRun();
    // A run that did not start for any reason other than being too long wrote no journal and
    // changed nothing, so the method stops and returns false. A run that was too long goes on to
    // show its report.
    if (!result.started && !result.tooLong) {
        m_prompts.message(QStringLiteral("The undo journal cannot be written, so nothing was changed.\n\n")
                              + result.error,
                          MessageIcon::Critical, MessageButtons::Ok);
        return false;
    }
    if (result.tooLong)
        m_prompts.message(result.error, MessageIcon::Critical, MessageButtons::Ok);
    ShowRenameProblems(result.renameProblems, true);
    m_reportView->refresh(listener.failures, listener.changed, listener.newNames, listener.notes);
    m_lastJournal = result.journal;
    m_lastWritten = result.written;
    // Undo is offered only when something was written or renamed and the run did not already undo
    // itself after failures.
    m_undoPending = (result.written > 0 || result.renamed > 0) && !result.undone;
    if (result.journalFailed)
        m_prompts.message(result.error, MessageIcon::Critical, MessageButtons::Ok);

    const int total = static_cast<int>(m_session.fileList.size());
    if (result.stopped)
        SetCompleteText(QStringLiteral("The run was stopped after %1 of %2 files; %3 were written. Please verify them "
                                       "before closing this application or clicking \"Next>>\". \"Undo\" puts their "
                                       "tags back.")
                            .arg(result.processed)
                            .arg(total)
                            .arg(result.written));
    else
        SetCompleteText(CompletePage::FinishedText());
    // What happened, in numbers, under the page's own text.
    m_completePage->appendCounts(result.written, result.unchanged, result.failed,
                                 m_session.rename.active() ? result.renamed : -1);
    UpdateUndoButton();
    // The run undid itself after failures, so the outcome of that undo is shown now.
    if (result.undone && !result.journal.isEmpty())
        ShowUndoneLastRun(result.undo);
    if (m_closeAfterRun)
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    return true;
}

UndoResult frmWizard::UndoCancellable(const QString &path, bool trust)
{
    // Cancel stops an undo between two files; the next undo puts back the rest.
    m_status->setCancellable(true);
    // The journal path and the trust flag are passed to the engine unchanged.
    const UndoResult undo = JobEngine(m_session, *m_progress).undo(path, trust);
    m_status->setCancellable(false);
    return undo;
}

int frmWizard::UndoJournalFile(const QString &path, bool trust)
{
    return ShowUndoResult(path, UndoCancellable(path, trust));
}

// Returns -1 when the undo never started, 0 when it failed part way, and 1 when it succeeded. A
// successful undo that still has messages shows them as information.
int frmWizard::ShowUndoResult(const QString &path, const UndoResult &undo)
{
    if (!undo.started) {
        m_prompts.message(RollBackErrorMessage() + QStringLiteral("\n\n") + DisplayPath(path) + QStringLiteral(": ")
                              + undo.error,
                          MessageIcon::Critical, MessageButtons::Ok);
        return -1;
    }
    if (!undo.ok || !undo.messages.isEmpty()) {
        // Messages are capped at 10 like rename problems, and each is passed through `DisplayPath`
        // before display.
        QStringList shown = undo.messages.mid(0, ShownUndoMessages);
        if (undo.messages.size() > ShownUndoMessages)
            shown << QStringLiteral("... and %1 more.").arg(undo.messages.size() - ShownUndoMessages);
        for (QString &m : shown)
            m = DisplayPath(m);
        m_prompts.message((undo.ok ? QString() : RollBackErrorMessage() + QStringLiteral("\n\n"))
                              + shown.join(QLatin1Char('\n')),
                          undo.ok ? MessageIcon::Information : MessageIcon::Critical, MessageButtons::Ok);
    }
    return undo.ok ? 1 : 0;
}

void frmWizard::ShowUndoneLastRun(const UndoResult &undo)
{
    const int undone = ShowUndoResult(m_lastJournal, undo);
    if (undone < 0)
        return;
    // Files left alone or an undo stopped half way: Undo stays on for another try.
    m_undoPending = undone == 0;
    UpdateUndoButton();
    // The wording depends on the outcome: files renamed back as well, tags only, or a partial undo
    // that asks the user to check.
    if (undone > 0 && undo.movedBack > 0)
        SetCompleteText(QStringLiteral("The tagging was undone: the %1 files this run wrote have their tags as "
                                       "before the run, and the %2 files it renamed their old names. Click "
                                       "\"Next>>\" to re-start the Wizard or \"Close\" to exit...")
                            .arg(undo.restored)
                            .arg(undo.movedBack));
    else if (undone > 0)
        SetCompleteText(QStringLiteral("The tagging was undone: the %1 files this run wrote have their tags as "
                                       "before the run. Click \"Next>>\" to re-start the Wizard or \"Close\" to "
                                       "exit...")
                            .arg(undo.restored));
    else
        SetCompleteText(QStringLiteral("The tagging was undone except for the files the message named; check them "
                                       "and press \"Undo\" again if needed."));
}

void frmWizard::RollBack()
{
    if (m_lastJournal.isEmpty()) {
        // No real run yet in this window (the offer after a test run): nothing is marked
        // written, so this restores nothing, as before.
        orv::RollBack(m_session, m_prompts, *m_progress);
        return;
    }
    // This window's own run: its journal is taken as it is.
    ShowUndoneLastRun(UndoCancellable(m_lastJournal, true));
}

QString frmWizard::UndoQuestion(int files)
{
    // A single file gets singular wording.
    return files == 1 ? QStringLiteral("Put back the tags of the file this run wrote?")
                      : QStringLiteral("Put back the tags of the %1 files this run wrote?").arg(files);
}

void frmWizard::UpdateUndoButton()
{
    // Nothing left to undo: the button says so by being off.
    m_completePage->setUndoEnabled(m_undoPending);
}

void frmWizard::cmdPROCESSUNDO_Click()
{
    // Asked first, with what it will do: an undo writes files too.
    if (!m_lastJournal.isEmpty()
        && m_prompts.message(UndoQuestion(m_lastWritten), MessageIcon::None, MessageButtons::YesNo)
            != MessageAnswer::Yes)
        return;
    RollBack();
}

void frmWizard::SetCompleteText(const QString &text)
{
    m_completePage->setText(text);
}

void frmWizard::cmdUNDOPREVIOUS_Click()
{
    const QList<JournalInfo> journals = ListJournals(m_env.journalFolder);
    if (journals.isEmpty()) {
        m_prompts.message(QStringLiteral("There is no earlier run left to undo."), MessageIcon::Information,
                          MessageButtons::Ok);
        return;
    }
    QStringList lines;
    for (const JournalInfo &info : journals)
        lines << JournalLine(info);
    const int chosen = m_dialogs.chooseItem(this, QStringLiteral("Undo a previous run"),
                                            QStringLiteral("Runs whose tags can still be put back, newest first. "
                                                           "Files changed since a run are left alone."),
                                            lines);
    // A negative answer means the chooser was cancelled.
    if (chosen < 0 || chosen >= journals.size())
        return;
    const int undone = UndoJournalFile(journals.at(chosen).path);
    // Undoing this window's own journal from the list ends the pending undo of the last run.
    if (journals.at(chosen).path == m_lastJournal)
        m_undoPending = false;
    // The success message is shown only for a full undo; failures were already reported by
    // `ShowUndoResult`.
    if (undone > 0)
        m_prompts.message(QStringLiteral("The run of %1 was undone.").arg(JournalLine(journals.at(chosen))),
                          MessageIcon::Information, MessageButtons::Ok);
}

} // namespace orv
