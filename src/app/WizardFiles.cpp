/*
 * Handles the wizard's file page: it fills the session's file list from a chosen folder, an M3U
 * playlist, or paths that are opened or dropped on the window. The chooser handlers and
 * `OpenPaths` all go through `LoadFolderAt` and `LoadPlaylist` or build the list themselves. On
 * success they replace `m_session.fileList`, turn Next on and set `m_source`, which later runs
 * hand on as the source of the job. `OpenPaths` takes any number of paths: one is treated the way
 * the buttons treat it, while several are merged into one list and the items that cannot be taken
 * are named in a single message. Drops are refused while a run is going, and a drop that changes
 * the list on a later page moves the wizard back to the file page.
 */
#include "app/Wizard.h"
#include "platform/PathCodec.h"
#include "platform/PathFile.h"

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
    const QString folder = m_dialogs.chooseFolder(this, QStringLiteral("Select Folder..."), dialogStart(FolderDialog));
    // The busy state is set even when no folder was chosen, and cleared on both branches.
    m_progress->setBusy(true);
    if (folder.isEmpty()) {
        // No folder chosen turns Next off, even if an earlier list is still loaded.
        cmdNEXT->setEnabled(false);
    } else {
        // The folder is remembered before the walk, so the next chooser starts there even when the
        // folder yields no files.
        rememberDialogFolder(FolderDialog, folder);
        LoadFolderAt(folder);
    }
    m_progress->setBusy(false);
}

// Next follows the result of the walk, and `m_source` changes only on success, so a failed load
// keeps the earlier source.
bool frmWizard::LoadFolderAt(const QString &folder)
{
    const bool loaded = LoadFolder(folder, m_session.patternList, m_session.fileList, m_prompts, *m_progress,
                                   &m_fileCheck);
    cmdNEXT->setEnabled(loaded);
    if (loaded)
        m_source = folder;
    return loaded;
}

void frmWizard::cmdLOADM3U_Click()
{
    const QString path = m_dialogs.openFile(this, QStringLiteral("Load an M3U file..."),
                                            QStringLiteral("M3U Playlist Files (*.m3u *.m3u8)"), QStringLiteral("m3u"),
                                            QDir(dialogStart(PlaylistDialog)).filePath(QStringLiteral("*.m3u")));
    // The folder is remembered only for a chosen file; for a file "/music/list.m3u" the next
    // chooser starts in its folder.
    if (!path.isEmpty())
        rememberDialogFolder(PlaylistDialog, FolderOf(path));
    m_progress->setBusy(true);
    // The short-circuit keeps `LoadPlaylist` from being called for an empty path; either a cancel
    // or a failed load turns Next off.
    if (path.isEmpty() || !LoadPlaylist(path, true))
        cmdNEXT->setEnabled(false);
    m_progress->setBusy(false);
}

// On failure this leaves Next and both paths as they were, and each caller decides what to do.
// Only this path sets `m_playlist`; a folder load does not.
bool frmWizard::LoadPlaylist(const QString &path, bool announce)
{
    // The namespace qualifier calls the free loader rather than this member of the same name.
    const bool loaded =
        orv::LoadPlaylist(path, announce, m_session.patternList, m_session.fileList, m_prompts, *m_progress);
    if (loaded) {
        cmdNEXT->setEnabled(true);
        m_source = path;
        m_playlist = path;
    }
    return loaded;
}

namespace {

// A dropped address as a path: a local file's bytes, decoded the way paths are.
QString DroppedPath(const QUrl &url)
{
    // Non-local addresses give an empty path, which `LoadDropped` skips.
    if (!url.isLocalFile())
        return QString();
    // The path is taken fully percent-encoded, which is plain ASCII, and then decoded to its raw
    // bytes. `DecodePath` therefore gets the bytes of the name as they were.
    return DecodePath(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

bool IsPlaylist(const QString &path)
{
    // The comparison includes the dot and is made in lower case, so "A.M3U8" counts as a playlist.
    const QString extension = ExtensionOf(path).toLower();
    return extension == QLatin1String(".m3u") || extension == QLatin1String(".m3u8");
}

bool IsMp3(const QString &path)
{
    return ExtensionOf(path).toLower() == QLatin1String(".mp3");
}

QString Quoted(const QString &path)
{
    return QLatin1Char('"') + DisplayPath(path) + QLatin1Char('"');
}

QString MissingMessage(const QString &path)
{
    return QStringLiteral("Cannot open %1: there is no such file or folder.").arg(Quoted(path));
}

// At most this many of the items that could not be taken are named in a message.
constexpr int NamedProblems = 5;

} // namespace

// Returns true only when a new list was loaded, and every outcome is reported to the user through
// a message.
bool frmWizard::OpenPaths(const QStringList &paths)
{
    // An empty list returns false without any message.
    if (paths.isEmpty())
        return false;
    if (paths.size() == 1) {
        // One item: what the buttons of the file page do with it.
        const QString &path = paths.first();
        struct stat st {};
        // A path that cannot be stat'ed is reported and nothing changes.
        if (!StatPath(path, st)) {
            m_prompts.message(MissingMessage(path), MessageIcon::Critical, MessageButtons::Ok);
            return false;
        }
        // A folder goes through `LoadFolderAt`, which sets Next and the source itself.
        if (S_ISDIR(st.st_mode))
            return LoadFolderAt(path);
        // A single MP3 replaces the list with just that file, and the source becomes the file's
        // own path rather than its folder.
        if (S_ISREG(st.st_mode) && IsMp3(path)) {
            ClearList(m_session.fileList);
            m_session.fileList.append(path);
            m_source = path;
            cmdNEXT->setEnabled(true);
            m_prompts.message(LoadedMessage(1), MessageIcon::Information, MessageButtons::Ok);
            return true;
        }
        // A playlist, or a file the playlist loader names as no playlist.
        const bool loaded = LoadPlaylist(path, true);
        // Next is turned off here because `LoadPlaylist` leaves it as it was when it fails.
        if (!loaded)
            cmdNEXT->setEnabled(false);
        return loaded;
    }

    // Several items: one list of them all, in the order given; each folder walked, each
    // playlist read, each MP3 file taken as it is. What cannot be taken is named.
    QStringList files;
    // Problems are collected and the loop goes on, so one bad item does not stop the others.
    QStringList problems;
    for (const QString &path : paths) {
        struct stat st {};
        if (!StatPath(path, st)) {
            problems << QStringLiteral("%1: no such file or folder").arg(Quoted(path));
        } else if (S_ISDIR(st.st_mode)) {
            QStringList found;
            ScanFolderTree(path, m_session.patternList, found, true);
            // An empty folder is named as a problem; appending its empty result to the list
            // changes nothing.
            if (found.isEmpty())
                problems << QStringLiteral("%1: no MP3 files in this folder").arg(Quoted(path));
            files << found;
        } else if (S_ISREG(st.st_mode) && IsMp3(path)) {
            files << path;
        } else if (S_ISREG(st.st_mode) && IsPlaylist(path)) {
            QStringList entries;
            // A playlist that cannot be read contributes nothing, and the loop moves on to the
            // next item.
            if (!ReadPlaylist(path, m_session.patternList, entries)) {
                problems << QStringLiteral("%1: no entries").arg(Quoted(path));
                continue;
            }
            // The count is taken before `CheckConsistency` may drop entries, so the difference is
            // the number missing. For example, 10 listed and 7 left gives "3 of its 10 entries do
            // not exist".
            const qsizetype listed = entries.size();
            CheckConsistency(entries, *m_progress);
            if (entries.size() < listed)
                problems << QStringLiteral("%1: %2 of its %3 entries do not exist")
                                .arg(Quoted(path))
                                .arg(listed - entries.size())
                                .arg(listed);
            files << entries;
        } else {
            problems << QStringLiteral("%1: not an MP3 file, a folder or an M3U playlist").arg(Quoted(path));
        }
    }
    // At most five problems are named. With 8 problems the message holds the first 5 lines, then
    // "... and 3 more."
    QString named = problems.mid(0, NamedProblems).join(QLatin1Char('\n'));
    if (problems.size() > NamedProblems)
        named += QStringLiteral("\n... and %1 more.").arg(problems.size() - NamedProblems);
    // If nothing could be taken, the old list and Next are left as they were.
    if (files.isEmpty()) {
        m_prompts.message(QStringLiteral("Nothing could be loaded:\n") + named, MessageIcon::Critical,
                          MessageButtons::Ok);
        return false;
    }
    // The limit applies to the merged total of all items, and a refusal leaves the old list in
    // place.
    if (files.size() > MaxListEntries) {
        m_prompts.message(QStringLiteral("Too many files: at most %1 can be tagged in one run.").arg(MaxListEntries),
                          MessageIcon::Critical, MessageButtons::Ok);
        return false;
    }
    // The new list replaces the old one rather than being added to it.
    ClearList(m_session.fileList);
    m_session.fileList.append(files);
    // The source is the folder of the first file. Its last character is chopped unless it is a
    // single character, so a root is kept whole.
    m_source = FolderOf(files.first());
    if (m_source.size() > 1)
        m_source.chop(1);
    cmdNEXT->setEnabled(true);
    if (problems.isEmpty())
        m_prompts.message(LoadedMessage(static_cast<int>(files.size())), MessageIcon::Information, MessageButtons::Ok);
    else
        m_prompts.message(LoadedMessage(static_cast<int>(files.size())).trimmed()
                              + QStringLiteral("\n\nLeft out:\n") + named,
                          MessageIcon::Information, MessageButtons::Ok);
    return true;
}

void frmWizard::dragEnterEvent(QDragEnterEvent *event)
{
    // Drags are refused during a run so the list cannot change under it.
    if (!m_running && event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void frmWizard::dropEvent(QDropEvent *event)
{
    if (m_running || !event->mimeData()->hasUrls())
        return;
    event->acceptProposedAction();
    LoadDropped(event->mimeData()->urls());
}

void frmWizard::LoadDropped(const QList<QUrl> &urls)
{
    // Non-local addresses are skipped; if none are left, the drop does nothing and shows no
    // message.
    QStringList paths;
    for (const QUrl &url : urls) {
        const QString path = DroppedPath(url);
        if (!path.isEmpty())
            paths << path;
    }
    if (paths.isEmpty())
        return;
    // A copy of the list taken before loading tells afterwards whether `OpenPaths` replaced it,
    // since that method reports its own failures.
    const FileList before = m_session.fileList;
    m_progress->setBusy(true);
    OpenPaths(paths);
    m_progress->setBusy(false);
    // A new list on another page: the file page shows it, and the pages after it are
    // built again from there.
    if (CurStep != StateFiles && m_session.fileList != before) {
        ShowStep(2);
        CurStep = StateFiles;
        cmdPREV->setEnabled(true);
        // Next reflects whether the new list has any files.
        cmdNEXT->setEnabled(!m_session.fileList.isEmpty());
    }
}

void frmWizard::cmdVIEWLIST_Click()
{
    // Only the filling counts as busy. The modal viewer is shown after the busy state ends, so the
    // time the user spends reading it is not shown as busy.
    m_progress->setBusy(true);
    FileListWindow viewer(this);
    viewer.fill(m_session.fileList);
    m_progress->setBusy(false);
    m_dialogs.showModal(viewer);
}


} // namespace orv
