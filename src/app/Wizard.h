#pragma once

#include "app/Dialogs.h"
#include "app/StatusWindow.h"
#include "filelist/FileList.h"
#include "platform/Prompts.h"
#include "rename/NameTemplate.h"
#include "run/JobOptions.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <memory>

class QLabel;
class QPushButton;
class QTimer;
class QUrl;

namespace orv {

class HelpWindow;
class CompletePage;
class ReadyPage;
class FieldsPage;
class SummaryPage;
class TagOptionsPage;
class ReportView;
struct Session;
struct UndoResult;

// What the wizard takes from the world it starts in.
struct WizardEnvironment {
    // The command-line arguments after the program name, joined by single blanks.
    QString argumentText;
    // The same arguments one by one; empty: argumentText is the only one.
    QStringList arguments;
    // Folder of the help document and of the program file named in the plug-in entry.
    QString programFolder;
    // INI file of the host's plug-in list.
    QString pluginSettingsPath;
    // INI file where the window keeps its size and place (and the help window's);
    // empty: nothing is remembered.
    QString windowSettingsPath;
    // Folder of the undo journals (shared with the command line).
    QString journalFolder;
};

// frmWizard: the mass-tagging wizard. One page at a time between a header band and a
// footer of five buttons; CurStep holds the state (its values double as help anchors).
class frmWizard : public QWidget {
    Q_OBJECT
public:
    // The states of CurStep.
    enum WizardState : int16_t {
        StateStart = 0,
        StateWelcome = 1,
        StateFiles = 2,
        StateTagOptions = 3,
        StateToV1Page = 4,
        StateV1Page = 5,
        StateToV2Page = 6,
        StateV2Page = 7,
        StateSummary = 8,
        StateToReport = 9,
        StateReport = 10,
        StateReady = 11,
        StateComplete = 12,
    };

    frmWizard(Session &session, Prompts &prompts, Dialogs &dialogs, const WizardEnvironment &environment,
              QWidget *parent = nullptr);
    ~frmWizard() override;

    int16_t CurStep = 0;

    // True when start-up was asked only to register the plug-in entry: the caller ends
    // the program without showing the window.
    bool registerOnly() const { return m_registerOnly; }

    Session &session() const { return m_session; }
    StatusWindow &statusWindow() const { return *m_status; }
    Progress &progress() const { return *m_progress; }
    QTimer &timer() const { return *m_timer1; }

    // The choices of the option pages and the summary page as they stand now.
    JobOptions ReadJobOptions() const;

    // Scripts. SaveScript: true when the file was written. LoadScript: read and applied
    // in full, unreadable (nothing changed), or stopped at a setting the controls cannot
    // take (the controls before it set).
    enum ScriptLoad { ScriptLoaded, ScriptUnreadable, ScriptStopped };
    bool SaveScript(const QString &path);
    // detail: what a refused job file says is wrong with it.
    ScriptLoad LoadScript(const QString &path, QString *detail = nullptr);
    // The file dialogs: each kind starts in the folder it was last left in (kept in the
    // window's settings file), else in the user's music folder.
    enum DialogKind { FolderDialog, PlaylistDialog, ScriptDialog };
    QString dialogStart(DialogKind kind) const;
    void rememberDialogFolder(DialogKind kind, const QString &folder);
    // The script dialogs' initial path: their folder and "*.ovs".
    QString scriptDialogStart() const;

    // Address the help buttons open: the document path, "#", the anchor.
    QString helpDocumentPath() const;
    static QString PageHelpAnchor(int curStep);

    // The journal of the last real run of this window ("" before one), and whether
    // closing now would leave a run that can still be undone from the completion page.
    const QString &lastJournal() const { return m_lastJournal; }
    bool undoPending() const { return m_undoPending; }
    bool running() const { return m_running; }
    ReportView &reportView() const { return *m_reportView; }
    HelpWindow *helpWindow() const { return m_help; }

    // Loads what was dropped on any page: folders, playlists and MP3 files.
    void LoadDropped(const QList<QUrl> &urls);
    // Opens paths as the file list: one folder, playlist or MP3 file as its button would,
    // several as one list in their order. A message says what was loaded and names what
    // could not be. True when the list was filled.
    bool OpenPaths(const QStringList &paths);

signals:
    // The user closed the program (after the closing animation).
    void programEnded();

public slots:
    void cmdNEXT_Click();
    void cmdPREV_Click();
    void cmdHELP_Click();
    void cmdABOUT_Click();
    void cmdCLOSE_Click();
    void cmdPARSHELP1_Click();
    void cmdPARSHELP2_Click();
    void cmdLOADDIR_Click();
    void cmdLOADM3U_Click();
    void cmdVIEWLIST_Click();
    void Timer1_Timer();
    void cmdLOADSCRIPT_Click();
    void cmdSAVESCRIPT_Click();
    void cmdPROCESSUNDO_Click();
    // Undo is on while the last run has something left to undo.
    void UpdateUndoButton();
public:
    // The question Undo asks first.
    static QString UndoQuestion(int files);
private:
    void cmdUNDOPREVIOUS_Click();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class PageArea;

    // Building the window.
    void BuildWindow();
    QWidget *BuildWelcomePage();
    QWidget *BuildFilesPage();
    QWidget *BuildTagOptionsPage();
    QWidget *BuildEditPage(int version);
    QWidget *BuildSummaryPage();
    QWidget *BuildReportPage();
    QWidget *BuildReadyPage();
    QWidget *BuildCompletePage();
    QWidget *NewPage(const QString &objectName, const QString &caption);

    // Start-up.
    void Form_Load();
    void WritePluginEntry();
    void LayPages();
    void FillGenreLists();

    // Flow.
    void NextStep();
    void PreviousStep();
    void ShowStep(int page);
    void FocusFirstField(QWidget *page);
    void ConfirmAndProcess();
    void BuildJobSettings();
    // The summary page's counts of what the job does beyond its templates, of the job as it stands.
    void StartSummaryCount();
    // The playlist the list was loaded from, while it is the source; else empty.
    QString LoadedPlaylist() const;
    // The collisions that kept a run's renames (and, in a real run, its writes) from happening.
    void ShowRenameProblems(const QStringList &problems, bool realRun);
    // The runs of the report and completion pages.
    void RunTest();
    // False when the run could not start (its journal cannot be written); nothing written.
    bool RunProcess();
    void ReadWritingOptions();
    void RollBack();
    // Undoes the run of a journal; a message names the files left alone or not restored.
    // 1: all restored, 0: some left alone or failed, -1: the journal cannot be read.
    // trust: the journal is this window's own run (made a moment ago), taken even
    // without checks of its lines.
    int UndoJournalFile(const QString &path, bool trust = false);
    UndoResult UndoCancellable(const QString &path, bool trust);
    // Shows what an undo of the journal at path did (the same results as UndoJournalFile).
    int ShowUndoResult(const QString &path, const UndoResult &undo);
    // The same for this window's last run, with the completion page's text.
    void ShowUndoneLastRun(const UndoResult &undo);
    // The run's frame: the window takes no input but Cancel while a run goes on.
    void BeginRun();
    void EndRun();
    // Asks before closing while a run goes on or its undo is still possible; true: close.
    bool ConfirmClose();
    void SaveWindowPlace();
    double FontScale() const;
    void RestoreWindowPlace();
    void SetCompleteText(const QString &text);
    // Sets the option controls from options, in the order a script load sets them; the
    // check boxes' handlers run as for a click.
    void SetJobOptions(const JobOptions &options);

    // File page.
    bool LoadPlaylist(const QString &path, bool announce);
    bool LoadFolderAt(const QString &folder);

    void OpenHelp(const QString &anchor, bool aboutFallback);

    // Conditions read from the controls at the moment of a press.
    bool V1NewData() const;
    bool V2NewData() const;
    bool NoTagIncluded() const;
    bool TestChosen() const;

    Session &m_session;
    Prompts &m_prompts;
    Dialogs &m_dialogs;
    WizardEnvironment m_env;
    bool m_registerOnly = false;
    bool m_ending = false;
    bool m_sized = false;
    bool m_placeRestored = false;
    bool m_running = false;
    bool m_closeAfterRun = false;
    bool m_undoPending = false;
    int m_lastWritten = 0;
    QString m_lastJournal;
    // The folder or playlist the list came from, for the journal list.
    QString m_source;
    QString m_playlist; // the playlist last loaded (the source while m_source names it)
    // What the last check that the listed files are all there saw, for the next page's.
    FileCheckMemo m_fileCheck;
    HelpWindow *m_help = nullptr;
    ReportView *m_reportView = nullptr;
    QWidget *m_footer = nullptr;
    QLabel *m_header = nullptr;
    QWidget *m_pageAreaWidget = nullptr; // m_pageArea as a plain widget
    CompletePage *m_completePage = nullptr;

    StatusWindow *m_status = nullptr;
    std::unique_ptr<StatusProgress> m_progress;
    QTimer *m_timer1 = nullptr;

    PageArea *m_pageArea = nullptr;
    QWidget *frameStep[7] = {};
    QWidget *frameID3V1EDIT = nullptr;
    QWidget *frameID3V2EDIT = nullptr;

    QPushButton *cmdNEXT = nullptr;
    QPushButton *cmdPREV = nullptr;
    QPushButton *cmdHELP = nullptr;
    QPushButton *cmdABOUT = nullptr;
    QPushButton *cmdCLOSE = nullptr;

    TagOptionsPage *m_tagOptionsPage = nullptr;

    // The field pages' contents, index 0 for ID3v1 and 1 for ID3v2.
    FieldsPage *m_fieldsPage[2] = {};

    SummaryPage *m_summaryPage = nullptr;
    ReadyPage *m_readyPage = nullptr;
};

} // namespace orv
