// Cancel, the journal the window keeps, undo of earlier runs, closing with a run that can
// still be undone, the readable report and loading by drag and drop, through the real
// window on real MP3 copies.
#include "WizardHarness.h"

#include "app/ReportView.h"
#include "app/StatusWindow.h"
#include "run/JournalIndex.h"
#include "run/TestReport.h"
#include "tags/TagAccess.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QDropEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <gtest/gtest.h>

namespace orv::test {
namespace {

QString V2Title(const QString &path)
{
    TagRecord r;
    EXPECT_TRUE(ReadTagRecord(path, r));
    return TrimBlanks(r.v2title.text());
}

// The wizard on the ready page of a job that gives every file a new ID3v2 title.
void ReadyToRun(WizardHarness &h, const QString &folder, const QString &title = QStringLiteral("New %posm3u"))
{
    h.child<QLineEdit>("ID3v2TITLE")->setText(title);
    h.child<QRadioButton>("optCONTPROCESS")->setChecked(true);
    h.loadFolder(folder);
    ASSERT_TRUE(h.nextUntil(11));
    h.prompts.shown.clear();
}

// Clicks Cancel at the run's first look at its events (the first file), as the platform
// delivers a click: to the status window's QWindow first.
void CancelAtFirstFile(WizardHarness &h, QString *countSeen = nullptr)
{
    QTimer::singleShot(0, &h.wizard(), [&h, countSeen] {
        StatusWindow &status = h.wizard().statusWindow();
        if (countSeen)
            *countSeen = status.count()->isVisible() ? status.count()->text() : QStringLiteral("hidden");
        QPushButton *cancel = status.cancelButton();
        QTest::mouseClick(status.windowHandle(), Qt::LeftButton, {}, cancel->mapTo(&status, cancel->rect().center()));
    });
}

TEST(WindowRun, CancelStopsTheTestRunAndTheRealRun)
{
    WizardHarness h;
    const QString folder = h.makeMusicFolder(4);
    ReadyToRun(h, folder);
    h.back();
    h.child<QRadioButton>("optTESTPROCESS")->setChecked(true);
    ASSERT_EQ(h.wizard().CurStep, 8);
    QString count;
    CancelAtFirstFile(h, &count);
    h.next();
    EXPECT_EQ(count, QStringLiteral("1 of 4"));
    EXPECT_EQ(h.wizard().CurStep, 10) << "the report so far";
    EXPECT_EQ(h.session.report.fileCount(), 1);
    EXPECT_EQ(h.child<QTreeView>("treeTEST")->model()->rowCount(), 1);

    h.next(); // ready page
    CancelAtFirstFile(h);
    h.next();
    EXPECT_EQ(h.wizard().CurStep, 12);
    EXPECT_EQ(V2Title(folder + QStringLiteral("/01 - Song.mp3")), QStringLiteral("New 01"));
    EXPECT_EQ(V2Title(folder + QStringLiteral("/02 - Song.mp3")), QStringLiteral("Both V2 Title"));
    EXPECT_TRUE(h.child<QLabel>("lblCOMPLETE")->text().startsWith(
        QStringLiteral("The run was stopped after 1 of 4 files; 1 were written.")));
    EXPECT_TRUE(h.wizard().undoPending());
    EXPECT_FALSE(h.wizard().statusWindow().cancelButton()->isVisible());

    h.click("cmdPROCESSUNDO");
    EXPECT_EQ(V2Title(folder + QStringLiteral("/01 - Song.mp3")), QStringLiteral("Both V2 Title"));
    EXPECT_TRUE(h.child<QLabel>("lblCOMPLETE")->text().startsWith(QStringLiteral("The tagging was undone")));
    EXPECT_FALSE(h.wizard().undoPending());
}

// The window's run keeps a journal where the CLI keeps its own; Undo goes through it and
// leaves alone a file someone changed since the run.
TEST(WindowRun, UndoUsesTheJournalAndSparesFilesChangedSince)
{
    WizardHarness h;
    const QString folder = h.makeMusicFolder(2);
    ReadyToRun(h, folder);
    h.next();
    ASSERT_EQ(h.wizard().CurStep, 12);
    ASSERT_FALSE(h.wizard().lastJournal().isEmpty());
    EXPECT_TRUE(h.wizard().lastJournal().startsWith(h.journalFolder + QLatin1Char('/')));
    const QList<JournalInfo> listed = ListJournals(h.journalFolder);
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].source, folder);
    EXPECT_EQ(listed[0].written, 2);

    const QString theirs = folder + QStringLiteral("/02 - Song.mp3");
    TagRecord edited;
    ASSERT_TRUE(ReadTagRecord(theirs, edited));
    edited.V2MODIFY = true;
    edited.v2title = QStringLiteral("Edited by hand");
    ASSERT_TRUE(WriteTagRecord(theirs, edited));

    h.prompts.shown.clear();
    h.click("cmdPROCESSUNDO");
    EXPECT_EQ(V2Title(folder + QStringLiteral("/01 - Song.mp3")), QStringLiteral("Both V2 Title"));
    EXPECT_EQ(V2Title(theirs), QStringLiteral("Edited by hand"));
    ASSERT_EQ(h.prompts.shown.size(), 2);
    EXPECT_EQ(h.prompts.shown[0].text, frmWizard::UndoQuestion(2));
    EXPECT_EQ(h.prompts.shown[1].icon, MessageIcon::Critical);
    EXPECT_TRUE(h.prompts.shown[1].text.contains(QStringLiteral("left alone (changed since the run): ") + theirs))
        << h.prompts.shown[1].text.toStdString();
    EXPECT_TRUE(h.child<QLabel>("lblCOMPLETE")->text().startsWith(
        QStringLiteral("The tagging was undone except for the files the message named")));
}

// "Undo a previous run..." lists the journals not yet undone, newest first, and undoes the one chosen.
TEST(WindowRun, UndoAPreviousRunFromTheWelcomePage)
{
    WizardHarness h;
    const QString first = h.makeMusicFolder(1, QStringLiteral("first"));
    const QString second = h.makeMusicFolder(1, QStringLiteral("second"));
    h.click("cmdUNDOPREVIOUS");
    EXPECT_EQ(h.prompts.texts(), QStringList{QStringLiteral("There is no earlier run left to undo.")});

    for (const QString &folder : {first, second}) {
        ReadyToRun(h, folder);
        h.next();
        ASSERT_EQ(h.wizard().CurStep, 12);
        h.next(); // back to the Welcome page
        ASSERT_EQ(h.wizard().CurStep, 1);
    }
    h.prompts.shown.clear();
    h.dialogs.itemAnswers = {1}; // the older run
    h.click("cmdUNDOPREVIOUS");
    ASSERT_EQ(h.dialogs.itemLists.size(), 1);
    ASSERT_EQ(h.dialogs.itemLists[0].size(), 2);
    EXPECT_TRUE(h.dialogs.itemLists[0][0].contains(second));
    EXPECT_TRUE(h.dialogs.itemLists[0][1].contains(first));
    EXPECT_EQ(V2Title(first + QStringLiteral("/01 - Song.mp3")), QStringLiteral("Both V2 Title"));
    EXPECT_EQ(V2Title(second + QStringLiteral("/01 - Song.mp3")), QStringLiteral("New 01"));
    ASSERT_EQ(h.prompts.shown.size(), 1);
    EXPECT_TRUE(h.prompts.shown[0].text.startsWith(QStringLiteral("The run of ")));

    // Cancelled: nothing happens; the undone run has left the list.
    h.click("cmdUNDOPREVIOUS");
    ASSERT_EQ(h.dialogs.itemLists.size(), 2);
    EXPECT_EQ(h.dialogs.itemLists[1].size(), 1);
    EXPECT_EQ(V2Title(second + QStringLiteral("/01 - Song.mp3")), QStringLiteral("New 01"));
}

TEST(WindowRun, ClosingWithAnUndoableRunAsksFirst)
{
    WizardHarness h;
    ReadyToRun(h, h.makeMusicFolder(1));
    h.next();
    ASSERT_EQ(h.wizard().CurStep, 12);
    h.prompts.shown.clear();
    h.prompts.answers = {MessageAnswer::No};
    EXPECT_FALSE(h.wizard().close());
    EXPECT_TRUE(h.wizard().isVisible());
    ASSERT_EQ(h.prompts.shown.size(), 1);
    EXPECT_TRUE(h.prompts.shown[0].text.contains(QStringLiteral("Undo a previous run...")));
    h.prompts.answers = {MessageAnswer::Yes};
    EXPECT_TRUE(h.wizard().close());
    EXPECT_EQ(ListJournals(h.journalFolder).size(), 1) << "the journal stays";
}

// Old and new side by side, the folder of each file, changed values marked, only the
// files that change on request, and what ID3v1 will really hold.
TEST(WindowRun, ReportShowsFolderBeforeAndAfterAndId3v1Limits)
{
    WizardHarness h;
    h.makeMusicFolder(2, QStringLiteral("Disc A"));
    const QString same = h.dir.copyFixture(QStringLiteral("v1only.mp3"), QStringLiteral("Disc A/03 - Keep.mp3"));
    TagRecord before;
    ASSERT_TRUE(ReadTagRecord(same, before));
    // Title: a macro that gives each file's own ID3v1 title back, so the third file stays.
    h.child<QLineEdit>("ID3v1TITLE")->setText(QStringLiteral("Ünïcode ☃ and a title much longer than thirty"));
    h.child<QCheckBox>("chkID3V2")->setChecked(false);
    h.loadFolder(h.dir.file(QStringLiteral("Disc A/x")).chopped(2));
    ASSERT_TRUE(h.nextUntil(10));
    auto *model = h.child<QTreeView>("treeTEST")->model();
    ASSERT_EQ(model->rowCount(), 3);
    const QModelIndex file = model->index(0, 0);
    EXPECT_EQ(file.data().toString(), QStringLiteral("1 [01 - Song.mp3]"));
    EXPECT_EQ(model->index(0, ReportViewModel::BeforeColumn).data().toString(), h.dir.file(QStringLiteral("Disc A")));
    const QModelIndex v1 = model->index(0, 0, file);
    const QModelIndex title = model->index(2, 0, v1);
    EXPECT_EQ(title.data().toString(), QStringLiteral("Title=Ünïcode ? and a title much lon"));
    EXPECT_TRUE(title.data(Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(model->index(2, ReportViewModel::BeforeColumn, v1).data().toString(), QStringLiteral("Both V1 Title"));
    EXPECT_EQ(model->index(2, ReportViewModel::NoteColumn, v1).data().toString(),
              QStringLiteral("the file holds: Ünïcode ? and a title much lon"));
    const QModelIndex artist = model->index(3, 0, v1);
    EXPECT_FALSE(artist.data(Qt::FontRole).isValid()) << "an unchanged value is not marked";
    EXPECT_TRUE(model->index(3, ReportViewModel::BeforeColumn, v1).data().toString().isEmpty());

    // The third file keeps its title only if it already had this one: it changes too; a
    // file that does not change is shown by the job that leaves ID3v1 alone below.
    h.child<QCheckBox>("chkONLYCHANGED")->setChecked(true);
    EXPECT_EQ(model->rowCount(), 3);
    h.child<QPushButton>("cmdEXPANDALL")->click();
    EXPECT_TRUE(h.child<QTreeView>("treeTEST")->isExpanded(model->index(0, 0)));
    h.child<QPushButton>("cmdCOLLAPSEALL")->click();
    EXPECT_FALSE(h.child<QTreeView>("treeTEST")->isExpanded(model->index(0, 0)));
}

TEST(WindowRun, OnlyChangedHidesFilesThatStay)
{
    WizardHarness h;
    h.makeMusicFolder(2);
    h.dir.copyFixture(QStringLiteral("v1only.mp3"), QStringLiteral("music/03 - Other.mp3"));
    // The ID3v2 title from the ID3v2 title: only the file without one changes (it gains a tag).
    h.child<QCheckBox>("chkID3V1")->setChecked(false);
    h.child<QLineEdit>("ID3v2TITLE")->setText(QStringLiteral("Both V2 Title"));
    h.loadFolder(h.dir.file(QStringLiteral("music/x")).chopped(2));
    ASSERT_TRUE(h.nextUntil(10));
    auto *model = h.child<QTreeView>("treeTEST")->model();
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->index(0, ReportViewModel::NoteColumn).data().toString(), QStringLiteral("no change"));
    h.child<QCheckBox>("chkONLYCHANGED")->setChecked(true);
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("3 [03 - Other.mp3]"));
    EXPECT_EQ(model->index(0, 0).data(TestReportModel::KeyRole).toString(), QStringLiteral("id3tag34"));
    h.child<QCheckBox>("chkONLYCHANGED")->setChecked(false);
    EXPECT_EQ(model->rowCount(), 3);
}

TEST(WindowRun, FailedFilesAreMarkedInTheReport)
{
    WizardHarness h;
    h.makeMusicFolder(1);
    h.dir.copyFixture(QStringLiteral("garbage.mp3"), QStringLiteral("music/02 - Broken.mp3"));
    h.child<QLineEdit>("ID3v2TITLE")->setText(QStringLiteral("x"));
    h.loadFolder(h.dir.file(QStringLiteral("music/x")).chopped(2));
    h.prompts.answers = {MessageAnswer::Ok, MessageAnswer::Ok, MessageAnswer::No};
    ASSERT_TRUE(h.nextUntil(10));
    auto *model = h.child<QTreeView>("treeTEST")->model();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_TRUE(model->index(0, ReportViewModel::NoteColumn).data().toString().isEmpty());
    EXPECT_TRUE(model->index(1, ReportViewModel::NoteColumn)
                    .data()
                    .toString()
                    .startsWith(QStringLiteral("FAILED: cannot read its tags: ")));
    EXPECT_TRUE(model->index(1, 0).data(Qt::DecorationRole).isValid());
}

// A folder, a playlist (.m3u8 too) or MP3 files dropped on the file page load as the
// buttons would load them.
TEST(WindowRun, DropOnTheFilePage)
{
    WizardHarness h;
    const QString folder = h.makeMusicFolder(3);
    const QString playlist = h.dir.write(QStringLiteral("list.m3u8"),
                                         (folder + QStringLiteral("/02 - Song.mp3\n")).toUtf8());
    h.next();
    ASSERT_EQ(h.wizard().CurStep, 2);
    EXPECT_TRUE(h.wizard().acceptDrops());
    // A real drag of a folder: entering the window, then the drop (Qt hands a drop to the
    // widget that accepted the drag).
    QMimeData dropped;
    dropped.setUrls({QUrl::fromLocalFile(folder)});
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&h.wizard(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent event(QPointF(20, 20), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&h.wizard(), &event);
    EXPECT_TRUE(event.isAccepted());
    EXPECT_EQ(h.session.fileList.size(), 3);
    // The rest through what the drop handler hands on: the dropped addresses.
    const auto drop = [&h](const QList<QUrl> &urls) { h.wizard().LoadDropped(urls); };
    drop({QUrl::fromLocalFile(folder)});
    EXPECT_EQ(h.session.fileList.size(), 3);
    EXPECT_TRUE(h.button("cmdNEXT")->isEnabled());
    drop({QUrl::fromLocalFile(playlist)});
    EXPECT_EQ(h.session.fileList, QStringList{folder + QStringLiteral("/02 - Song.mp3")});
    drop({QUrl::fromLocalFile(folder + QStringLiteral("/03 - Song.mp3")),
          QUrl::fromLocalFile(folder + QStringLiteral("/01 - Song.mp3")), QUrl::fromLocalFile(playlist)});
    EXPECT_EQ(h.session.fileList, (QStringList{folder + QStringLiteral("/03 - Song.mp3"),
                                               folder + QStringLiteral("/01 - Song.mp3"),
                                               folder + QStringLiteral("/02 - Song.mp3")}));
    h.prompts.shown.clear();
    drop({QUrl::fromLocalFile(h.dir.write(QStringLiteral("notes.txt"), "text"))});
    EXPECT_EQ(h.prompts.texts(), QStringList{QStringLiteral("This is not an M3U file.    ")});
    EXPECT_EQ(h.session.fileList.size(), 3) << "a drop of nothing usable keeps the list";
}

} // namespace
} // namespace orv::test

namespace orv::test {
namespace {

// Return presses Next, F1 opens the page's help, Escape presses Cancel of a run.
TEST(WindowKeys, ReturnF1AndEscape)
{
    WizardHarness h;
    h.wizard().activateWindow();
    QApplication::setActiveWindow(&h.wizard());
    QTest::keyClick(&h.wizard(), Qt::Key_Return);
    EXPECT_EQ(h.wizard().CurStep, 2);
    QTest::keyClick(&h.wizard(), Qt::Key_F1);
    ASSERT_EQ(h.dialogs.modals.size(), 1);
    EXPECT_EQ(h.dialogs.modals[0].source.fragment(), QStringLiteral("2"));

    StatusWindow &status = h.wizard().statusWindow();
    status.setCancellable(true);
    status.show();
    QApplication::setActiveWindow(&status);
    QTest::keyClick(&status, Qt::Key_Escape);
    EXPECT_TRUE(status.cancelRequested());
    status.setCancellable(false);
    EXPECT_FALSE(status.cancelRequested());
    status.hide();
}

// The later ID3v2 fields in the report: a row after the seven for each one the file has
// before or after the run, with its old value beside a changed one.
TEST(WindowRun, ReportShowsTheLaterFieldsAFileHas)
{
    WizardHarness h;
    h.dir.copyFixture(QStringLiteral("extraframes.mp3"), QStringLiteral("music/01 - Extra.mp3"));
    h.child<QCheckBox>("chkID3V1")->setChecked(false);
    h.child<QLineEdit>("ID3v2COMMENT")->setText(QStringLiteral("%fclear"));
    h.child<QLineEdit>("ID3v2COMPOSER")->setText(QStringLiteral("Bach"));
    h.loadFolder(h.dir.file(QStringLiteral("music/x")).chopped(2));
    ASSERT_TRUE(h.nextUntil(10));
    auto *model = h.child<QTreeView>("treeTEST")->model();
    ASSERT_EQ(model->rowCount(), 1);
    const QModelIndex file = model->index(0, 0);
    const QModelIndex v1 = model->index(0, 0, file);
    const QModelIndex v2 = model->index(1, 0, file);
    ASSERT_EQ(model->rowCount(v1), 8); // the ID3v1 comment, kept
    EXPECT_EQ(model->index(7, 0, v1).data().toString(), QStringLiteral("Comment=v1 comment"));
    ASSERT_EQ(model->rowCount(v2), 9);
    EXPECT_EQ(model->index(7, 0, v2).data().toString(), QStringLiteral("Comment="));
    EXPECT_EQ(model->index(7, ReportViewModel::BeforeColumn, v2).data().toString(), QStringLiteral("A comment"));
    EXPECT_EQ(model->index(8, 0, v2).data().toString(), QStringLiteral("Composer=Bach"));
    EXPECT_TRUE(model->index(8, 0, v2).data(Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(model->index(0, 0).data(TestReportModel::KeyRole).toString(), QStringLiteral("id3tag0"));
}

} // namespace
} // namespace orv::test

namespace orv::test {

// The name template box: the test shows each new name, the run renames the files, Undo
// gives the old names back; names that collide stop the run before anything is written.
TEST(WindowRun, RenameBoxTestRunAndUndo)
{
    WizardHarness h;
    const QString folder = h.makeMusicFolder(2);
    h.child<QLineEdit>("txtRENAME")->setText(QStringLiteral("%{artist}/%{title} %posm3u"));
    h.child<QRadioButton>("optTESTPROCESS")->setChecked(true);
    h.loadFolder(folder);
    ASSERT_TRUE(h.nextUntil(10));
    const QAbstractItemModel *report = h.child<QTreeView>("treeTEST")->model();
    ASSERT_EQ(report->rowCount(), 2);
    EXPECT_EQ(report->index(0, ReportViewModel::NoteColumn).data().toString(),
              QStringLiteral("→ Both V2 Artist/Both V2 Title 01.mp3"));
    ASSERT_TRUE(h.nextUntil(12));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/Both V2 Artist/Both V2 Title 02.mp3")));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/01 - Song.mp3")));
    h.click("cmdPROCESSUNDO");
    EXPECT_TRUE(h.child<QLabel>("lblCOMPLETE")->text().contains(QLatin1String("the 2 files it renamed their old names")))
        << h.child<QLabel>("lblCOMPLETE")->text().toStdString();
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/01 - Song.mp3")));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/02 - Song.mp3")));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/Both V2 Artist")));
}

TEST(WindowRun, RenameCollisionsAreShownAndNothingIsWritten)
{
    WizardHarness h;
    const QString folder = h.makeMusicFolder(2);
    const QByteArray before = readAll(folder + QStringLiteral("/01 - Song.mp3"));
    // Both files have one artist.
    h.child<QLineEdit>("txtRENAME")->setText(QStringLiteral("%{artist}"));
    ReadyToRun(h, folder);
    h.next();
    ASSERT_FALSE(h.prompts.texts().filter(QStringLiteral("would both be named")).isEmpty()) << h.prompts.texts().join('\n').toStdString();
    EXPECT_EQ(readAll(folder + QStringLiteral("/01 - Song.mp3")), before);
}

} // namespace orv::test
