#include "app/Wizard.h"
#include "app/ReadyPage.h"
#include "app/FieldsPage.h"
#include "app/SummaryPage.h"
#include "app/TagOptionsPage.h"
#include "app/NamePatternPanel.h"
#include "app/HelpWindow.h"
#include "platform/PathCodec.h"
#include "platform/PathFile.h"
#include "run/JournalIndex.h"
#include "app/Artwork.h"

#include <QLabel>
#include <QResizeEvent>

#include <QSettings>
#include <QShortcut>
#include "app/WizardParts.h"

#include "app/AppIdentity.h"
#include "app/Artwork.h"
#include "app/FileListWindow.h"
#include "app/GuardCounter.h"
#include "app/HelpWindow.h"
#include "app/PluginEntry.h"
#include "filelist/FileList.h"
#include "macros/MacroCatalogue.h"
#include "run/ProcessRun.h"
#include "run/Session.h"
#include "script/ScriptRecord.h"
#include "tags/TagAccess.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <exception>
#include <functional>
#include <limits>
#include <sys/stat.h>


namespace orv {

frmWizard::frmWizard(Session &session, Prompts &prompts, Dialogs &dialogs, const WizardEnvironment &environment,
                     QWidget *parent)
    : QWidget(parent), m_session(session), m_prompts(prompts), m_dialogs(dialogs), m_env(environment)
{
    setObjectName(QStringLiteral("frmWizard"));
    setWindowIcon(AppIcon());
    if (m_env.journalFolder.isEmpty())
        m_env.journalFolder = DefaultJournalFolder();
    // The desktop's font and palette: nothing is forced here.
    setAcceptDrops(true);

    m_status = new StatusWindow(this);
    m_progress = std::make_unique<StatusProgress>(*m_status, *this);
    m_timer1 = new QTimer(this);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setSingleShot(true);
    m_timer1->setInterval(200);
    connect(m_timer1, &QTimer::timeout, this, &frmWizard::Timer1_Timer);

    BuildWindow();
    Form_Load();
    // Files dropped on a text field load like files dropped anywhere else, rather than
    // becoming the field's text.
    for (QLineEdit *field : findChildren<QLineEdit *>())
        field->installEventFilter(this);

    // Return presses Next wherever the focus is (a window, not a dialog, has no default
    // button of its own); F1 opens help for the page.
    for (const QKeySequence &key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        auto *next = new QShortcut(key, this);
        connect(next, &QShortcut::activated, this, [this] {
            if (cmdNEXT->isEnabled() && cmdNEXT->isVisible() && !m_running)
                cmdNEXT->click();
        });
    }
    auto *help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, this, [this] {
        if (!m_running)
            cmdHELP_Click();
    });
}

frmWizard::~frmWizard() = default;


// ---------------------------------------------------------------------------------------
// Start-up

void frmWizard::Form_Load()
{
    IgnoreFailure([this] { WritePluginEntry(); });
    IgnoreFailure([this] { setWindowTitle(WindowCaption()); });
    IgnoreFailure([this] { LayPages(); });
    IgnoreFailure([this] { resize(Twips(6400), Twips(5300)); });
    IgnoreFailure([this] { RestoreWindowPlace(); });
    IgnoreFailure([this] { m_session.patternList.append(QStringLiteral("*.mp3")); });
    IgnoreFailure([this] { BuildMacroCatalogue(m_session.catalogue); });
    IgnoreFailure([this] { FillGenreLists(); });
    IgnoreFailure([this] {
        for (FieldsPage *fields : m_fieldsPage)
            fields->fillMacros(m_session.catalogue.Descriptions);
    });
    CurStep = StateStart;
    if (!m_env.argumentText.isEmpty()) {
        if (m_env.argumentText == QLatin1String("-register")) {
            IgnoreFailure([this] { WritePluginEntry(); });
            m_registerOnly = true;
            return;
        }
        m_timer1->start();
    }
    NextStep();
}

void frmWizard::WritePluginEntry()
{
    orv::WritePluginEntry(m_env.pluginSettingsPath, m_env.programFolder);
}

void frmWizard::LayPages()
{
    const QRect r = frameStep[0]->geometry();
    for (int i = 1; i < 7; ++i)
        frameStep[i]->setGeometry(r);
    frameID3V1EDIT->setGeometry(r);
    frameID3V2EDIT->setGeometry(r);
}

void frmWizard::FillGenreLists()
{
    const QString all = GenreList();
    const QStringList pieces = all.isEmpty() ? QStringList() : all.split(QLatin1Char('|'));
    for (FieldsPage *fields : m_fieldsPage)
        fields->fillGenres(pieces);
}

void frmWizard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_sized)
        return;
    m_sized = true;
    // The first size is the outer size, frame included, when the window system tells us
    // the frame; it is also the smallest, unless the desktop's font needs more room.
    const QSize frame = frameGeometry().size() - geometry().size();
    const QSize least = (QSize(Twips(6400), Twips(5300)) * FontScale() - frame).expandedTo(minimumSizeHint());
    setMinimumSize(least);
    if (!m_placeRestored)
        resize(least);
}

namespace {

const QString GeometryKey = QStringLiteral("window/geometry");

} // namespace

void frmWizard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The banner is drawn for the width the window has now.
    if (m_header && m_header->pixmap().width() / qMax(1.0, m_header->pixmap().devicePixelRatio()) != width())
        m_header->setPixmap(HeaderBanner(QSize(width(), Twips(660)), devicePixelRatioF()));
}

double frmWizard::FontScale() const
{
    // The pages were drawn for an 8-point font; a larger desktop font gets a window as
    // much larger, so that every text still fits.
    QFont classic(QStringLiteral("DejaVu Sans"));
    classic.setPointSizeF(8);
    const double ratio = double(fontMetrics().height()) / QFontMetrics(classic).height();
    return qMax(1.0, ratio);
}

void frmWizard::RestoreWindowPlace()
{
    if (m_env.windowSettingsPath.isEmpty())
        return;
    QSettings settings(m_env.windowSettingsPath, QSettings::IniFormat);
    const QByteArray geometry = settings.value(GeometryKey).toByteArray();
    m_placeRestored = !geometry.isEmpty() && restoreGeometry(geometry);
}

void frmWizard::SaveWindowPlace()
{
    if (m_env.windowSettingsPath.isEmpty())
        return;
    QSettings settings(m_env.windowSettingsPath, QSettings::IniFormat);
    settings.setValue(GeometryKey, saveGeometry());
}

bool frmWizard::ConfirmClose()
{
    if (m_running) {
        // The close box during a run: stop after the current file, then ask.
        m_status->requestCancel();
        m_closeAfterRun = true;
        return false;
    }
    if (!m_undoPending)
        return true;
    const QString text =
        QStringLiteral("The last run wrote %1 file(s). Once the Wizard is closed, it can still be undone with \"Undo "
                       "a previous run...\" on the Welcome page.\n\nClose the Wizard now?")
            .arg(m_lastWritten);
    return m_prompts.message(text, MessageIcon::None, MessageButtons::YesNo) == MessageAnswer::Yes;
}

void frmWizard::Timer1_Timer()
{
    m_timer1->stop();
    // The whole argument text is one path when it names something (a name with blanks
    // that the shell split); otherwise each argument is a path of its own.
    const QString &text = m_env.argumentText;
    struct stat st {};
    const bool whole = StatPath(text, st);
    if (whole && S_ISREG(st.st_mode) && st.st_size == 0)
        return; // an empty file names no playlist
    const QStringList paths =
        whole || m_env.arguments.size() < 2 ? QStringList{text} : m_env.arguments;
    m_progress->setBusy(true);
    if (OpenPaths(paths))
        CurStep = StateFiles;
    m_progress->setBusy(false);
}

void frmWizard::cmdCLOSE_Click()
{
    if (!ConfirmClose())
        return;
    m_progress->setCaption(QStringLiteral("Closing...Please Wait..."));
    m_progress->show();
    m_progress->setRange(1, 300);
    // A window is drawn only once the window system has put it on screen; until then
    // every redraw would be dropped. Only that is waited for, not any input.
    QElapsedTimer mapped;
    mapped.start();
    while (m_status->windowHandle() && !m_status->windowHandle()->isExposed() && mapped.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    // Every step drawn at once: the animation is as long as its 300 redraws, which the
    // progress calls would collapse (they draw a long loop a few times a second).
    for (int v = 1; v <= 300; ++v) {
        m_status->bar()->setValue(v);
        m_status->repaint();
    }
    m_progress->hide();
    m_ending = true;
    SaveWindowPlace();
    close();
    emit programEnded();
}

bool frmWizard::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        if (static_cast<QDropEvent *>(event)->mimeData()->hasUrls()) {
            event->ignore(); // on to the window
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void frmWizard::closeEvent(QCloseEvent *event)
{
    // Closing through the frame asks as Close does (the journal stays either way).
    if (!m_ending && !ConfirmClose()) {
        event->ignore();
        return;
    }
    m_status->hide();
    if (m_help)
        m_help->close();
    if (!m_ending)
        SaveWindowPlace();
    event->accept();
    if (!m_ending) {
        m_ending = true;
        emit programEnded();
    }
}


// ---------------------------------------------------------------------------------------
// Flow

bool frmWizard::V1NewData() const
{
    return m_tagOptionsPage->v1NewData();
}

bool frmWizard::V2NewData() const
{
    return m_tagOptionsPage->v2NewData();
}

bool frmWizard::NoTagIncluded() const
{
    return m_tagOptionsPage->noTagIncluded();
}

bool frmWizard::TestChosen() const
{
    return m_summaryPage->testChosen();
}

void frmWizard::ShowStep(int page)
{
    // The count belongs to the summary page: it is not finished once the page is left.
    if (page != 4 && m_summaryPage && m_summaryPage->counter().running())
        m_summaryPage->counter().stop();
    for (QWidget *frame : frameStep)
        frame->hide();
    frameID3V1EDIT->hide();
    frameID3V2EDIT->hide();
    QWidget *shown = nullptr;
    if (page >= 1 && page <= 7)
        shown = frameStep[page - 1];
    else if (page == 11)
        shown = frameID3V1EDIT;
    else if (page == 12)
        shown = frameID3V2EDIT;
    if (!shown)
        return;
    if (page == 3)
        m_tagOptionsPage->setPlaylistLoaded(!LoadedPlaylist().isEmpty());
    shown->show();
    FocusFirstField(shown);
}

void frmWizard::FocusFirstField(QWidget *page)
{
    // The keyboard starts in the page, not on the footer: on its first text field, else
    // on its first control that takes focus. A field the page only offers beside its
    // choices (the name template) is not where the page starts.
    QWidget *first = nullptr;
    for (QWidget *w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain()) {
        if (!page->isAncestorOf(w) || !w->isVisibleTo(page) || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus))
            continue;
        if (qobject_cast<QLineEdit *>(w) && !w->property("besideChoices").toBool()) {
            first = w;
            break;
        }
        if (!first)
            first = w;
    }
    if (first)
        first->setFocus(Qt::TabFocusReason);
}

void frmWizard::cmdNEXT_Click()
{
    NextStep();
}

void frmWizard::cmdPREV_Click()
{
    PreviousStep();
}

void frmWizard::NextStep()
{
    if (!AllFilesExist(m_session.fileList, *m_progress, &m_fileCheck)) {
        m_prompts.message(QStringLiteral("The program has detected that a file has been\r\n"
                                         "Renamed, Deleted or Moved. The Wizard cannot \r\n"
                                         "continue until all files in the list are correctly located..."),
                          MessageIcon::Critical, MessageButtons::Ok);
        ClearList(m_session.fileList);
        CurStep = StateWelcome;
    }
    // Each rule sees the value the one before it left, so a rule that only changes
    // CurStep hands the press on to the later rules.
    if (CurStep == StateStart) {
        ShowStep(1);
        CurStep = StateWelcome;
        cmdPREV->setEnabled(false);
        return;
    }
    if (CurStep == StateWelcome) {
        ShowStep(2);
        CurStep = StateFiles;
        cmdPREV->setEnabled(true);
        if (m_session.fileList.isEmpty())
            cmdNEXT->setEnabled(false);
        return;
    }
    if (CurStep == StateFiles) {
        cmdPREV->setEnabled(true);
        ShowStep(3);
        CurStep = StateTagOptions;
        return;
    }
    if (CurStep == StateTagOptions) {
        if (!m_tagOptionsPage->renameAccepted(m_prompts))
            return;
        if (NoTagIncluded())
            CurStep = StateV2Page;
        if (CurStep == StateTagOptions)
            CurStep = V1NewData() ? StateToV1Page : StateV1Page;
    }
    if (CurStep == StateToV1Page) {
        ShowStep(11);
        CurStep = StateV1Page;
        return;
    }
    if (CurStep == StateV1Page)
        CurStep = V2NewData() ? StateToV2Page : StateV2Page;
    if (CurStep == StateToV2Page) {
        ShowStep(12);
        CurStep = StateV2Page;
        return;
    }
    if (CurStep == StateV2Page) {
        ShowStep(4);
        BuildJobSettings();
        CurStep = StateSummary;
        return;
    }
    if (CurStep == StateSummary) {
        if (TestChosen()) {
            RunTest();
            CurStep = StateToReport;
        } else {
            m_readyPage->showUntestedGuards(m_summaryPage->counter().done(), m_summaryPage->counter().guards().lines());
            CurStep = StateReport;
        }
    }
    if (CurStep == StateToReport) {
        ShowStep(5);
        CurStep = StateReport;
        return;
    }
    if (CurStep == StateReport) {
        ShowStep(6);
        CurStep = StateReady;
        return;
    }
    if (CurStep == StateReady) {
        ConfirmAndProcess();
        return;
    }
    if (CurStep == StateComplete) {
        ShowStep(1);
        CurStep = StateWelcome;
        return;
    }
}

void frmWizard::ConfirmAndProcess()
{
    const QString text = m_session.fileList.size() > 50
        ? QStringLiteral("WARNING: You are about to modify the tags of a large number of MP3 files. Are you sure "
                         "you want to proceed?")
        : QStringLiteral("WARNING: You are about to modify the tags of all the specified MP3 files. Are you sure "
                         "you want to proceed?");
    if (m_prompts.message(text, MessageIcon::None, MessageButtons::YesNoCancel) != MessageAnswer::Yes)
        return;
    cmdPREV->setEnabled(false);
    ReadWritingOptions();
    if (!RunProcess()) {
        cmdPREV->setEnabled(true);
        return;
    }
    ShowStep(7);
    CurStep = StateComplete;
}

void frmWizard::PreviousStep()
{
    switch (CurStep) {
    case StateFiles:
        ShowStep(1);
        CurStep = StateWelcome;
        cmdPREV->setEnabled(false);
        cmdNEXT->setEnabled(true);
        break;
    case StateTagOptions:
        ShowStep(2);
        CurStep = StateFiles;
        break;
    case StateV1Page:
        ShowStep(3);
        CurStep = StateTagOptions;
        break;
    case StateV2Page:
        if (V1NewData()) {
            ShowStep(11);
            CurStep = StateV1Page;
        } else {
            ShowStep(3);
            CurStep = StateTagOptions;
        }
        break;
    case StateSummary:
        if (V2NewData()) {
            ShowStep(12);
            CurStep = StateV2Page;
        } else if (V1NewData()) {
            ShowStep(11);
            CurStep = StateV1Page;
        } else {
            ShowStep(3);
            CurStep = StateTagOptions;
        }
        break;
    case StateReport:
        ShowStep(4);
        CurStep = StateSummary;
        // A count the test run stopped is taken up again.
        if (!m_summaryPage->counter().done())
            StartSummaryCount();
        break;
    case StateReady:
        if (TestChosen()) {
            ShowStep(5);
            CurStep = StateReport;
        } else {
            ShowStep(4);
            CurStep = StateSummary;
            if (!m_summaryPage->counter().done())
                StartSummaryCount();
        }
        break;
    default:
        break;
    }
}

JobOptions frmWizard::ReadJobOptions() const
{
    JobOptions o;
    m_tagOptionsPage->readOptions(o);
    m_fieldsPage[0]->readOptions(o);
    m_fieldsPage[1]->readOptions(o);
    m_summaryPage->readOptions(o);
    m_readyPage->readOptions(o);
    o.namePatterns = m_fieldsPage[0]->patternPanel().patterns();
    return o;
}

void frmWizard::BuildJobSettings()
{
    // The same routine as the command line's summary, so both say the same.
    const JobOptions options = ReadJobOptions();
    const JobSummary summary = orv::BuildJobSettings(options);
    m_session.JobSettings = summary.settings;
    m_session.namePatterns = summary.patterns;
    m_summaryPage->showLines(summary.lines);
    // Renames: a template the engine cannot use renames nothing and says why here (the
    // options page refuses one, so this is the last guard).
    QString error;
    const QString templ = options.renameTemplate;
    m_session.rename = RenameOptions();
    m_session.rename.name = templ.isEmpty() ? NameTemplate() : NameTemplate::parse(templ, error);
    m_session.rename.rules.replacement = options.renameReplacement;
    m_session.rename.rules.ascii = options.renameAscii;
    m_session.rename.root = IsFolder(m_source) ? AbsolutePath(m_source) : QString();
    if (m_session.rename.active() && m_tagOptionsPage->renamePlaylist() && !LoadedPlaylist().isEmpty())
        m_session.rename.playlist = AbsolutePath(LoadedPlaylist());
    if (!error.isEmpty()) {
        m_summaryPage->addLine(QStringLiteral("Rename files: no (%1)").arg(error));
    } else if (!templ.isEmpty()) {
        m_summaryPage->addLine(QStringLiteral("Rename files to: ") + templ);
        const QString replacement = m_session.rename.rules.replacement;
        m_summaryPage->addLine(replacement.isEmpty()
                                        ? QStringLiteral("Characters a name cannot hold are left out.")
                                        : QStringLiteral("Characters a name cannot hold become \"%1\".").arg(replacement));
        if (m_session.rename.rules.ascii)
            m_summaryPage->addLine(QStringLiteral("New names are of ASCII characters only."));
        if (!m_session.rename.playlist.isEmpty())
            m_summaryPage->addLine(QStringLiteral("The playlist is written anew with the new names: ")
                                        + DisplayPath(m_session.rename.playlist));
    }
    StartSummaryCount();
}

void frmWizard::StartSummaryCount()
{
    m_summaryPage->startCount(m_session.fileList, m_session.JobSettings, m_session.namePatterns);
}

QString frmWizard::LoadedPlaylist() const
{
    return !m_playlist.isEmpty() && m_playlist == m_source ? m_playlist : QString();
}

void frmWizard::ReadWritingOptions()
{
    JobOptions writing;
    m_readyPage->readOptions(writing);
    m_session.ClearReadOnly = writing.clearReadOnly;
    m_session.ResetReadOnly = writing.resetReadOnly;
    m_session.ResetArchive = writing.resetArchive;
    m_tagOptionsPage->readOptions(writing);
    m_session.KeepModificationTime = writing.keepModificationTime;
}

} // namespace orv
