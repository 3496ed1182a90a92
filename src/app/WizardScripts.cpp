#include "app/Wizard.h"
#include "app/ReadyPage.h"
#include "app/FieldsPage.h"
#include "app/SummaryPage.h"
#include "app/TagOptionsPage.h"
#include "app/NamePatternPanel.h"
#include "app/WizardParts.h"

#include "app/AppIdentity.h"
#include "app/Artwork.h"
#include "app/FileListWindow.h"
#include "app/HelpWindow.h"
#include "app/PluginEntry.h"
#include "filelist/FileList.h"
#include "macros/MacroCatalogue.h"
#include "run/ProcessRun.h"
#include "run/Session.h"
#include "run/JobOptions.h"
#include "tags/TagAccess.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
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


namespace orv {

// ---------------------------------------------------------------------------------------
// Scripts

namespace {

// Both kinds in either dialog: a load tells them apart by content, a save writes the
// kind the chosen name's extension names.
const QString ScriptFilter = QStringLiteral("Orvantis Script (*.ovs);;Orvantis Job File (*.ovj)");
const QString ScriptSuffix = QStringLiteral("ovs");
const QString ReadErrorText = QStringLiteral("An error occured reading the script.   ");
const QString WriteErrorText = QStringLiteral("An error occured writing the script.   ");


// Anything at all at the path, a dangling link or a hidden name included.
bool AnythingAt(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

namespace {

QString DialogKey(frmWizard::DialogKind kind)
{
    switch (kind) {
    case frmWizard::FolderDialog: return QStringLiteral("dialogs/folder");
    case frmWizard::PlaylistDialog: return QStringLiteral("dialogs/playlist");
    case frmWizard::ScriptDialog: return QStringLiteral("dialogs/script");
    }
    return QString();
}

} // namespace

QString frmWizard::dialogStart(DialogKind kind) const
{
    // The folder this kind of dialog was last left in, while it exists; else the user's
    // music folder; else home.
    if (!m_env.windowSettingsPath.isEmpty()) {
        const QSettings settings(m_env.windowSettingsPath, QSettings::IniFormat);
        const QString last = settings.value(DialogKey(kind)).toString();
        if (!last.isEmpty() && QFileInfo(last).isDir())
            return last;
    }
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    return !music.isEmpty() && QFileInfo(music).isDir() ? music : QDir::homePath();
}

void frmWizard::rememberDialogFolder(DialogKind kind, const QString &folder)
{
    if (m_env.windowSettingsPath.isEmpty() || folder.isEmpty())
        return;
    QString kept = folder;
    if (kept.size() > 1 && kept.endsWith(QLatin1Char('/')))
        kept.chop(1);
    QSettings settings(m_env.windowSettingsPath, QSettings::IniFormat);
    settings.setValue(DialogKey(kind), kept);
}

QString frmWizard::scriptDialogStart() const
{
    return QDir(dialogStart(ScriptDialog)).filePath(QStringLiteral("*.ovs"));
}

void frmWizard::SetJobOptions(const JobOptions &o)
{
    m_tagOptionsPage->setOptions(o);
    m_readyPage->setOptions(o);
    m_summaryPage->setOptions(o);
    m_fieldsPage[0]->setOptions(o);
    m_fieldsPage[1]->setOptions(o);
    m_fieldsPage[0]->patternPanel().setPatterns(o.namePatterns);
}

bool frmWizard::SaveScript(const QString &path)
{
    return SaveJobScript(path, ReadJobOptions()).outcome == ScriptSaveResult::Saved;
}

frmWizard::ScriptLoad frmWizard::LoadScript(const QString &path, QString *detail)
{
    // A script record with a genre position the lists do not have stops the load there:
    // the settings before it are taken, the rest keep what the controls hold now. A job
    // file is taken whole or not at all.
    JobOptions options = ReadJobOptions();
    const ScriptLoadResult load = LoadJobScript(path, options);
    if (load.outcome != ScriptLoadResult::Refused)
        SetJobOptions(options);
    if (detail && load.jobFile)
        *detail = load.detail;
    switch (load.outcome) {
    case ScriptLoadResult::Loaded:
        return ScriptLoaded;
    case ScriptLoadResult::Partly:
        return ScriptStopped;
    case ScriptLoadResult::Refused:
        break;
    }
    return ScriptUnreadable;
}

void frmWizard::cmdLOADSCRIPT_Click()
{
    const QString path =
        m_dialogs.openFile(this, QStringLiteral("Load Script"), ScriptFilter, ScriptSuffix, scriptDialogStart());
    if (path.isEmpty())
        return;
    rememberDialogFolder(ScriptDialog, FolderOf(path));
    QString detail;
    switch (LoadScript(path, &detail)) {
    case ScriptLoaded:
        m_prompts.message(QStringLiteral("The Script was loaded successfully.   "), MessageIcon::Information,
                          MessageButtons::Ok);
        break;
    case ScriptUnreadable:
        // A job file says what is wrong with it.
        m_prompts.message(detail.isEmpty() ? ReadErrorText : ReadErrorText + QStringLiteral("\n\n") + detail,
                          MessageIcon::Critical, MessageButtons::Ok);
        break;
    case ScriptStopped:
        // A setting the controls cannot take ends the load there, without a word, as a
        // failure while setting the controls always has.
        break;
    }
}

void frmWizard::cmdSAVESCRIPT_Click()
{
    const QString path =
        m_dialogs.saveFile(this, QStringLiteral("Save Script"), ScriptFilter, ScriptSuffix, scriptDialogStart());
    if (path.isEmpty())
        return;
    rememberDialogFolder(ScriptDialog, FolderOf(path));
    // A job the chosen format cannot hold is refused before the replace question.
    const JobOptions options = ReadJobOptions();
    const QString refusal = ScriptSaveRefusal(path, options);
    if (!refusal.isEmpty()) {
        m_prompts.message(refusal, MessageIcon::Critical, MessageButtons::Ok);
        return;
    }
    if (AnythingAt(path)
        && m_prompts.message(QStringLiteral("The Script '") + FileNameOf(path)
                                 + QStringLiteral("' already exists. Do you want to replace it?"),
                             MessageIcon::None, MessageButtons::YesNoCancel)
               != MessageAnswer::Yes)
        return;
    if (SaveJobScript(path, options).outcome == ScriptSaveResult::Saved)
        m_prompts.message(QStringLiteral("The Script was saved successfully.   "), MessageIcon::Information,
                          MessageButtons::Ok);
    else
        m_prompts.message(WriteErrorText, MessageIcon::Critical, MessageButtons::Ok);
}


} // namespace orv
