// The file page: folder and playlist buttons, their messages, Next, and the list viewer.
#include "WizardHarness.h"

#include "app/FileListWindow.h"

#include <QDir>
#include <QGuiApplication>
#include <QListWidget>
#include <gtest/gtest.h>

namespace orv::test {
namespace {

// Checks the file page through WizardHarness: the dialog stub answers the folder and playlist
// buttons, the prompt stub records each message with its icon, and session.fileList and the
// enabled state of Next show the outcome. The stub's asked log keeps each request as fields joined
// by "|" (kind, title, filter, extension, starting place), so the tests can check that a dialog
// starts in MusicOrHome(). The viewer checks read the rows of the modals the harness captured,
// then check that a real FileListWindow's list always fills its client area.
TEST(FilePage, FolderButton)
{
    WizardHarness h;
    h.next();
    // Next starts disabled on the file page while no list is loaded.
    ASSERT_FALSE(h.button("cmdNEXT")->isEnabled());
    const QString music = h.makeMusicFolder(3);

    h.loadFolder(music);
    EXPECT_EQ(h.dialogs.asked.value(0), QStringLiteral("folder|Select Folder...|") + MusicOrHome());
    EXPECT_EQ(h.prompts.texts(), QStringList{QStringLiteral("Loaded 3 items for processing.    ")});
    EXPECT_EQ(h.prompts.shown.value(0).icon, MessageIcon::Information);
    EXPECT_EQ(h.session.fileList.size(), 3);
    EXPECT_TRUE(h.button("cmdNEXT")->isEnabled());
    // A null override cursor means the wait pointer pushed during the load was popped again.
    EXPECT_FALSE(QGuiApplication::overrideCursor()); // the wait pointer is back to normal

    // Cancel keeps the list but leaves Next disabled.
    h.click("cmdLOADDIR");
    // With no folder answer queued, the dialog counts as cancelled.
    EXPECT_EQ(h.session.fileList.size(), 3);
    EXPECT_FALSE(h.button("cmdNEXT")->isEnabled());

    // A folder without MP3 files.
    h.prompts.shown.clear();
    // chopped(2) drops "/x", leaving the path of the "nothing" folder, which holds no MP3 file.
    h.loadFolder(h.dir.file(QStringLiteral("nothing/x")).chopped(2));
    EXPECT_EQ(h.prompts.texts(), QStringList{QStringLiteral("No MP3 files found in this folder.    ")});
    EXPECT_TRUE(h.session.fileList.isEmpty());
    EXPECT_FALSE(h.button("cmdNEXT")->isEnabled());
}

TEST(FilePage, PlaylistButton)
{
    WizardHarness h;
    h.next();
    const QString music = h.makeMusicFolder(2);
    // "good" has the #EXTM3U header and two names relative to the playlist's folder; "bad" has no
    // header and names "09 - Gone.mp3", which does not exist.
    const QString good = h.dir.write(QStringLiteral("music/good.m3u"), "#EXTM3U\r\n01 - Song.mp3\r\n02 - Song.mp3\r\n");
    const QString bad = h.dir.write(QStringLiteral("music/bad.m3u"), "01 - Song.mp3\r\n09 - Gone.mp3\r\n");

    h.dialogs.fileAnswers << good;
    h.click("cmdLOADM3U");
    EXPECT_EQ(h.dialogs.asked.value(0), QStringLiteral("open|Load an M3U file...|M3U Playlist Files (*.m3u *.m3u8)|m3u|") +
                                            MusicOrHome() + QStringLiteral("/*.m3u"));
    EXPECT_EQ(h.prompts.texts(), QStringList{QStringLiteral("Loaded 2 items for processing.    ")});
    EXPECT_EQ(h.session.fileList, (QStringList{music + QStringLiteral("/01 - Song.mp3"),
                                               music + QStringLiteral("/02 - Song.mp3")}));
    EXPECT_TRUE(h.button("cmdNEXT")->isEnabled());

    h.prompts.shown.clear();
    h.dialogs.fileAnswers << bad;
    h.click("cmdLOADM3U");
    EXPECT_EQ(h.prompts.texts(), QStringList{QStringLiteral("Not all items in this playlist are pointed to correctly."
                                                            "\r\nThis M3U file requires fixing or re-editing.")});
    // One entry that cannot be found empties the whole list rather than loading the files that
    // were found.
    EXPECT_TRUE(h.session.fileList.isEmpty());
    EXPECT_FALSE(h.button("cmdNEXT")->isEnabled());

    // Cancel: no message, Next disabled.
    h.prompts.shown.clear();
    h.click("cmdLOADM3U");
    EXPECT_TRUE(h.prompts.shown.isEmpty());
    EXPECT_FALSE(h.button("cmdNEXT")->isEnabled());
    EXPECT_FALSE(QGuiApplication::overrideCursor());
}

TEST(FilePage, ViewerRows)
{
    WizardHarness h;
    // Before anything is loaded, the viewer shows a single placeholder row.
    h.click("cmdVIEWLIST");
    ASSERT_EQ(h.dialogs.modals.size(), 1);
    EXPECT_EQ(h.dialogs.modals[0].objectName, QStringLiteral("frmFILELIST"));
    EXPECT_EQ(h.dialogs.modals[0].title, QStringLiteral("List of Files to be Tagged..."));
    EXPECT_EQ(h.dialogs.modals[0].rows,
              QStringList{QStringLiteral("NONE - Specify some files to be processed by loading an M3U playlist or a "
                                         "Folder that contains MP3 files...")});
    EXPECT_TRUE(h.dialogs.modals[0].fillsClient);

    const QString music = h.makeMusicFolder(10);
    h.loadFolder(music);
    h.click("cmdVIEWLIST");
    ASSERT_EQ(h.dialogs.modals.size(), 2);
    const QStringList rows = h.dialogs.modals[1].rows;
    ASSERT_EQ(rows.size(), 10);
    // Rows read "Item N=" followed by the full path, counting from 1, so 10 files give "Item 1" up
    // to "Item 10".
    EXPECT_EQ(rows.first(), QStringLiteral("Item 1=") + music + QStringLiteral("/01 - Song.mp3"));
    EXPECT_EQ(rows.last(), QStringLiteral("Item 10=") + music + QStringLiteral("/10 - Song.mp3"));

    FileListWindow viewer(&h.wizard());
    viewer.show();
    // Both a large size and a tiny one are tried, and the list must cover the whole window at
    // each.
    for (const QSize size : {QSize(700, 500), QSize(120, 60)}) {
        viewer.resize(size);
        EXPECT_EQ(viewer.list()->geometry(), viewer.rect());
    }
}

} // namespace
} // namespace orv::test
