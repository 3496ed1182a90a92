#include "app/Wizard.h"

#include "app/ReportView.h"
#include "filelist/FileList.h"
#include "platform/PathCodec.h"
#include "run/JournalIndex.h"
#include "run/ProcessRun.h"
#include "run/Session.h"
#include "run/UndoJournal.h"

#include <QLabel>
#include <QPushButton>

namespace orv {

namespace {

// How many of undo's messages the message box shows.
constexpr int ShownUndoMessages = 10;

// Keeps the journal of a real run and notes every file that failed, and why.
class RunObserver : public JournalingObserver {
public:
    RunObserver(UndoJournalWriter *journal, bool realRun) : JournalingObserver(journal), m_realRun(realRun) {}
    void fileProcessed(int position, const QString &, const TagRecord &oldRecord, const TagRecord &newRecord,
                       const FileOutcome &outcome) override
    {
        ++processed;
        changed << ReportViewModel::CompareRecords(oldRecord, newRecord);
        written += outcome.written ? 1 : 0;
        const QString reason = FailureReason(outcome, m_realRun);
        if (!reason.isEmpty())
            failures.insert(position, reason);
    }

    int processed = 0;
    int written = 0;
    QHash<int, QString> failures;
    QList<ReportViewModel::ChangedRows> changed; // per file, for the report view

private:
    bool m_realRun;
};

// The run's messages as the window shows them (the error message names the failed files
// itself); after a real run the undo offer is answered here and the undo itself goes
// through the journal once the run has ended.
class RunPrompts : public Prompts {
public:
    RunPrompts(Prompts &prompts, bool realRun) : m_prompts(prompts), m_realRun(realRun) {}
    bool undoWanted = false;
    MessageAnswer message(const QString &text, MessageIcon icon, MessageButtons buttons) override
    {
        if (m_realRun && text == UndoOfferMessage()) {
            undoWanted = m_prompts.message(text, icon, buttons) == MessageAnswer::Yes;
            return MessageAnswer::No;
        }
        return m_prompts.message(text, icon, buttons);
    }

private:
    Prompts &m_prompts;
    bool m_realRun;
};

} // namespace

void frmWizard::BeginRun()
{
    m_running = true;
    m_closeAfterRun = false;
    // The report view follows again once the run has ended.
    m_reportView->model().clear();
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
    RunObserver observer(nullptr, false);
    RunPrompts prompts(m_prompts, false);
    BeginRun();
    ProcessRun(m_session, false, prompts, *m_progress, &observer);
    EndRun();
    m_reportView->refresh(observer.failures, observer.changed);
    if (m_closeAfterRun)
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

bool frmWizard::RunProcess()
{
    QString error;
    const QString path = NewJournalPath(m_env.journalFolder, error);
    UndoJournalWriter journal;
    if (path.isEmpty() || !journal.create(path)) {
        m_prompts.message(QStringLiteral("The undo journal cannot be written, so nothing was changed.\n\n")
                              + (path.isEmpty() ? error : journal.errorString()),
                          MessageIcon::Critical, MessageButtons::Ok);
        return false;
    }
    if (!m_source.isEmpty())
        WriteJournalSource(path, m_source);
    m_lastJournal = path;

    RunObserver observer(&journal, true);
    RunPrompts prompts(m_prompts, true);
    BeginRun();
    const bool stopped = [&] {
        ProcessRun(m_session, true, prompts, *m_progress, &observer);
        return m_status->cancelRequested();
    }();
    EndRun();
    m_reportView->refresh(observer.failures, observer.changed);
    if (journal.recordedFiles() == 0 && !journal.failed()) {
        // Nothing was changed, so there is nothing to undo: no journal is kept of it.
        RemoveJournal(path);
        m_lastJournal.clear();
    }
    m_lastWritten = observer.written;
    m_undoPending = observer.written > 0;
    if (journal.failed())
        m_prompts.message(journal.errorString(), MessageIcon::Critical, MessageButtons::Ok);

    const int total = static_cast<int>(m_session.fileList.size());
    if (stopped)
        SetCompleteText(QStringLiteral("The run was stopped after %1 of %2 files; %3 were written. Please verify them "
                                       "before closing this application or clicking \"Next>>\". \"Undo\" puts their "
                                       "tags back.")
                            .arg(observer.processed)
                            .arg(total)
                            .arg(observer.written));
    else
        SetCompleteText(QStringLiteral("The tagging process is complete. Please verify the process before closing this "
                                       "application or clicking \"Next>>\". The process can only be \"Undone\" at "
                                       "this point."));
    if (prompts.undoWanted)
        RollBack();
    if (m_closeAfterRun)
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    return true;
}

int frmWizard::UndoJournalFile(const QString &path, bool trust)
{
    UndoJournal contents;
    QString error;
    if (!ReadUndoJournal(path, contents, error, trust)) {
        m_prompts.message(RollBackErrorMessage() + QStringLiteral("\n\n") + DisplayPath(path) + QStringLiteral(": ")
                              + error,
                          MessageIcon::Critical, MessageButtons::Ok);
        return -1;
    }
    UndoJournalWriter append;
    const bool appending = append.openForAppend(path);
    QStringList messages;
    const bool ok = UndoFromJournal(contents, *m_progress, messages, appending ? &append : nullptr);
    if (!appending)
        messages << append.errorString();
    if (!ok || !messages.isEmpty()) {
        QStringList shown = messages.mid(0, ShownUndoMessages);
        if (messages.size() > ShownUndoMessages)
            shown << QStringLiteral("... and %1 more.").arg(messages.size() - ShownUndoMessages);
        for (QString &m : shown)
            m = DisplayPath(m);
        m_prompts.message((ok ? QString() : RollBackErrorMessage() + QStringLiteral("\n\n")) + shown.join(QLatin1Char('\n')),
                          ok ? MessageIcon::Information : MessageIcon::Critical, MessageButtons::Ok);
    }
    return ok ? 1 : 0;
}

void frmWizard::RollBack()
{
    if (m_lastJournal.isEmpty()) {
        // No real run yet in this window (the offer after a test run): nothing is marked
        // written, so this restores nothing, as before.
        orv::RollBack(m_session, m_prompts, *m_progress);
        return;
    }
    const int undone = UndoJournalFile(m_lastJournal, true);
    if (undone < 0)
        return;
    m_undoPending = false;
    if (undone > 0)
        SetCompleteText(QStringLiteral("The tagging was undone: the files this run wrote have their tags as before "
                                       "the run. Click \"Next>>\" to re-start the Wizard or \"Close\" to exit..."));
    else
        SetCompleteText(QStringLiteral("The tagging was undone except for the files the message named; check them "
                                       "and press \"Undo\" again if needed."));
}

void frmWizard::cmdPROCESSUNDO_Click()
{
    RollBack();
}

void frmWizard::SetCompleteText(const QString &text)
{
    if (lblCOMPLETE)
        lblCOMPLETE->setText(text);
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
    if (chosen < 0 || chosen >= journals.size())
        return;
    const int undone = UndoJournalFile(journals.at(chosen).path);
    if (journals.at(chosen).path == m_lastJournal)
        m_undoPending = false;
    if (undone > 0)
        m_prompts.message(QStringLiteral("The run of %1 was undone.").arg(JournalLine(journals.at(chosen))),
                          MessageIcon::Information, MessageButtons::Ok);
}

} // namespace orv
