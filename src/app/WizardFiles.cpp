#include "app/Wizard.h"
#include "platform/PathCodec.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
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
        LoadFolderAt(folder);
    m_progress->setBusy(false);
}

bool frmWizard::LoadFolderAt(const QString &folder)
{
    const bool loaded = LoadFolder(folder, m_session.patternList, m_session.fileList, m_prompts, *m_progress);
    cmdNEXT->setEnabled(loaded);
    if (loaded)
        m_source = folder;
    return loaded;
}

void frmWizard::cmdLOADM3U_Click()
{
    const QString path = m_dialogs.openFile(this, QStringLiteral("Load an M3U file..."),
                                            QStringLiteral("M3U Playlist Files (*.m3u *.m3u8)"), QStringLiteral("m3u"),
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
    if (loaded) {
        cmdNEXT->setEnabled(true);
        m_source = path;
    }
    return loaded;
}

namespace {

// A dropped address as a path: a local file's bytes, decoded the way paths are.
QString DroppedPath(const QUrl &url)
{
    if (!url.isLocalFile())
        return QString();
    return DecodePath(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

bool IsPlaylist(const QString &path)
{
    const QString extension = ExtensionOf(path).toLower();
    return extension == QLatin1String(".m3u") || extension == QLatin1String(".m3u8");
}

} // namespace

void frmWizard::dragEnterEvent(QDragEnterEvent *event)
{
    if (CurStep == StateFiles && !m_running && event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void frmWizard::dropEvent(QDropEvent *event)
{
    if (CurStep != StateFiles || m_running || !event->mimeData()->hasUrls())
        return;
    event->acceptProposedAction();
    LoadDropped(event->mimeData()->urls());
}

void frmWizard::LoadDropped(const QList<QUrl> &urls)
{
    QStringList paths;
    for (const QUrl &url : urls) {
        const QString path = DroppedPath(url);
        if (!path.isEmpty())
            paths << path;
    }
    if (paths.isEmpty())
        return;
    m_progress->setBusy(true);
    const QFileInfo first(QString::fromUtf8(EncodePath(paths.first())));
    if (paths.size() == 1 && first.isDir()) {
        LoadFolderAt(paths.first());
    } else if (paths.size() == 1 && IsPlaylist(paths.first())) {
        if (!LoadPlaylist(paths.first(), true))
            cmdNEXT->setEnabled(false);
    } else {
        QStringList files;
        for (const QString &path : std::as_const(paths)) {
            if (ExtensionOf(path).toLower() == QLatin1String(".mp3") && FileExists(path))
                files << path;
        }
        if (files.isEmpty()) {
            m_prompts.message(QStringLiteral("None of the dropped items is an MP3 file, a folder or an M3U playlist."),
                              MessageIcon::Critical, MessageButtons::Ok);
        } else if (files.size() > MaxListEntries) {
            m_prompts.message(QStringLiteral("Too many files: at most %1 can be tagged in one run.").arg(MaxListEntries),
                              MessageIcon::Critical, MessageButtons::Ok);
        } else {
            ClearList(m_session.fileList);
            m_session.fileList.append(files);
            m_source = files.size() == 1 ? files.first() : FolderOf(files.first());
            cmdNEXT->setEnabled(true);
            m_prompts.message(LoadedMessage(static_cast<int>(files.size())), MessageIcon::Information,
                              MessageButtons::Ok);
        }
    }
    m_progress->setBusy(false);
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
