#include "app/Wizard.h"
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
#include "script/ScriptRecord.h"
#include "tags/TagAccess.h"

#include <QCheckBox>
#include <QCloseEvent>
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
// File page

void frmWizard::cmdLOADDIR_Click()
{
    // The wait pointer covers the walk, not the chooser the user is still working in.
    const QString folder = m_dialogs.chooseFolder(this, QStringLiteral("Select Folder..."), QDir::currentPath());
    m_progress->setBusy(true);
    if (folder.isEmpty())
        cmdNEXT->setEnabled(false);
    else
        cmdNEXT->setEnabled(
            LoadFolder(folder, m_session.patternList, m_session.fileList, m_prompts, *m_progress));
    m_progress->setBusy(false);
}

void frmWizard::cmdLOADM3U_Click()
{
    const QString path = m_dialogs.openFile(this, QStringLiteral("Load an M3U file..."),
                                            QStringLiteral("M3U Playlist Files (*.m3u)"), QStringLiteral("m3u"),
                                            QDir::currentPath() + QStringLiteral("/*.m3u"));
    m_progress->setBusy(true);
    if (path.isEmpty() || !LoadPlaylist(path, true))
        cmdNEXT->setEnabled(false);
    m_progress->setBusy(false);
}

bool frmWizard::LoadPlaylist(const QString &path, bool announce)
{
    const bool loaded =
        orv::LoadPlaylist(path, announce, m_session.patternList, m_session.fileList, m_prompts, *m_progress);
    if (loaded)
        cmdNEXT->setEnabled(true);
    return loaded;
}

void frmWizard::cmdVIEWLIST_Click()
{
    m_progress->setBusy(true);
    FileListWindow viewer(this);
    viewer.fill(m_session.fileList);
    m_progress->setBusy(false);
    m_dialogs.showModal(viewer);
}


} // namespace orv
