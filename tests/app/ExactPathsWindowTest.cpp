// The window's whole job on names that are bytes rather than text, and on a tree that an
// unprivileged user can only partly reach.
#include "WizardHarness.h"

#include "OddNames.h"
#include "platform/PathCodec.h"
#include "tags/TagAccess.h"

#include <QLineEdit>
#include <QSet>
#include <QTimer>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace orv::test {
namespace {

// Drives the real wizard window through WizardHarness over a tree whose file names are raw bytes
// rather than valid text, and over a folder an unprivileged user can list but not enter. Paths are
// compared through EncodePath and DecodePath, so a check is on exact bytes rather than on a
// decoded string. ReadBack and ReportTexts read results back from the files and from the report
// model. Prompt texts such as Loaded5 and Confirm are compared word for word, trailing spaces
// included, in the order the prompt stub recorded them.
const QString Loaded5 = QStringLiteral("Loaded 5 items for processing.    ");
const QString Confirm = QStringLiteral(
    "WARNING: You are about to modify the tags of all the specified MP3 files. Are you sure you want to proceed?");

TagRecord ReadBack(const QString &path)
{
    // If the read fails, the EXPECT marks the test failed and the default record is still
    // returned, so the caller's own comparison fails instead of crashing; the path is printed
    // through DisplayPath because its bytes may not be printable.
    TagRecord r;
    EXPECT_TRUE(ReadTagRecord(path, r)) << DisplayPath(path).toStdString();
    return r;
}

// Every text of the report tree, depth first.
QStringList ReportTexts(QAbstractItemModel &model, const QModelIndex &parent = QModelIndex())
{
    QStringList texts;
    // Only column 0 is read, and each row's text is followed by its whole subtree, so a parent
    // always comes before its children.
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        texts << index.data().toString() << ReportTexts(model, index);
    }
    return texts;
}

TEST(ExactPathsWindow, WholeJobOnNamesThatAreBytesThenUndo)
{
    WizardHarness h;
    const OddNamesTree tree = MakeOddNamesTree(h.dir);
    // The tags and the raw bytes are both kept from before the job, so the undo at the end can be
    // checked to restore each file exactly.
    QList<TagRecord> before;
    for (const QString &path : tree.paths())
        before << ReadBack(path);
    const QList<QByteArray> bytesBefore = tree.contents();

    h.child<QLineEdit>("ID3v2TITLE")->setText(QStringLiteral("%filname"));
    h.child<QLineEdit>("ID3v2ARTIST")->setText(QStringLiteral("%folsart"));
    h.child<QLineEdit>("ID3v2ALBUM")->setText(QStringLiteral("%folsalb"));
    h.next();
    h.loadFolder(tree.root);
    EXPECT_EQ(h.prompts.texts(), QStringList{Loaded5});
    // The list is compared as a set of encoded bytes: its order is not asserted, and only the
    // bytes show whether an undecodable name came back unchanged.
    QSet<QByteArray> listed;
    for (const QString &path : h.session.fileList)
        listed.insert(EncodePath(path));
    EXPECT_EQ(listed, QSet<QByteArray>(tree.files.begin(), tree.files.end()));

    // The viewer shows each path readably on one row.
    h.click("cmdVIEWLIST");
    ASSERT_FALSE(h.dialogs.modals.isEmpty());
    const QStringList rows = h.dialogs.modals.last().rows;
    EXPECT_EQ(rows.size(), 5);
    // An undecodable byte shows as U+FFFD and a newline inside a name shows as U+240A, so each of
    // the 5 paths stays on one row.
    EXPECT_EQ(rows.filter(QStringLiteral("/Caf\uFFFD - Alb\uFFFDm [L\uFFFDbel]/01 - caf\uFFFD.mp3")).size(), 1);
    EXPECT_EQ(rows.filter(QStringLiteral("/misc/line\u240Abreak.mp3")).size(), 1);

    // Next after Next goes through to the report without a file said to be gone.
    ASSERT_TRUE(h.nextUntil(frmWizard::StateReport));
    const QStringList report = ReportTexts(h.session.report);
    EXPECT_TRUE(report.contains(QStringLiteral("Title=01 - caf\u00e9")));
    EXPECT_TRUE(report.contains(QStringLiteral("Artist=Caf\u00e9")));
    EXPECT_TRUE(report.contains(QStringLiteral("Artist=Run-DMC")));
    EXPECT_TRUE(report.contains(QStringLiteral("Album=Raising Hell")));
    // The report shows the written title as proper text ("café") while the file name in brackets
    // keeps the replacement character.
    EXPECT_EQ(report.filter(QStringLiteral("[01 - caf\uFFFD.mp3]")).size(), 1);

    ASSERT_TRUE(h.nextUntil(frmWizard::StateComplete));
    EXPECT_EQ(h.prompts.texts(), (QStringList{Loaded5, Confirm}));
    const QStringList paths = tree.paths();
    EXPECT_EQ(ReadBack(paths.at(0)).v2title.trimmed(), QStringLiteral("01 - caf\u00e9"));
    EXPECT_EQ(ReadBack(paths.at(1)).v2album.trimmed(), QStringLiteral("Raising Hell"));
    EXPECT_EQ(ReadBack(paths.at(2)).v2title.trimmed(), QStringLiteral("line\nbreak"));
    // The title checked on the fifth path is 251 characters long, which shows a long value is
    // written whole.
    EXPECT_EQ(ReadBack(paths.at(4)).v2title.trimmed(), QString(251, QLatin1Char('n')));

    // Undo must bring back both the tag records and the exact file bytes, and it adds
    // UndoQuestion(5) to the prompts as a third message.
    h.click("cmdPROCESSUNDO");
    for (qsizetype i = 0; i < paths.size(); ++i)
        EXPECT_EQ(ReadBack(paths.at(i)), before.at(i)) << DisplayPath(paths.at(i)).toStdString();
    EXPECT_EQ(tree.contents(), bytesBefore);
    EXPECT_EQ(h.prompts.texts(), (QStringList{Loaded5, Confirm, frmWizard::UndoQuestion(5)}));
}

TEST(ExactPathsWindow, CommandLinePlaylistWithLatin1NamesLoads)
{
    // The playlist must exist before the wizard starts: it is made in another harness's folder.
    WizardHarness maker;
    // The folder and file names are built as bytes, so they reach the disk with no text encoding
    // applied; the playlist uses CRLF lines and a name relative to its own folder.
    const QByteArray folder = EncodePath(maker.dir.path()) + "/Caf\xE9";
    WriteExact(folder + "/01 - caf\xE9.mp3", readAll(fixturesDir() + QStringLiteral("/both.mp3")));
    WriteExact(folder + "/Caf\xE9.m3u", "#EXTM3U\r\n01 - caf\xE9.mp3\r\n");

    WizardHarness h(DecodePath(folder + "/Caf\xE9.m3u"));
    // The playlist named on the command line is loaded after startup by the wizard's timer, so the
    // checks wait up to 3 s for that timer to stop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !h.wizard().timer().isActive(); }, 3000));
    EXPECT_EQ(h.prompts.texts(), QStringList{QStringLiteral("Loaded 1 items for processing.    ")});
    ASSERT_EQ(h.session.fileList.size(), 1);
    EXPECT_EQ(EncodePath(h.session.fileList.at(0)), folder + "/01 - caf\xE9.mp3");
    EXPECT_EQ(h.wizard().CurStep, frmWizard::StateFiles);
}

// Checked as the unprivileged user "nobody" (permission bits do not stop root).
TEST(ExactPathsWindow, AFolderThatCannotBeEnteredDoesNotBlockNext)
{
    WizardHarness h;
    const QString a = h.dir.copyFixture(QStringLiteral("both.mp3"), QStringLiteral("A/a.mp3"));
    h.dir.copyFixture(QStringLiteral("both.mp3"), QStringLiteral("A/listed/l.mp3"));
    // Mode 0644 gives "listed" read but no search bit, so the unprivileged user can see it but
    // cannot enter it.
    GiveToNobody(h.dir.path());
    ASSERT_EQ(::chmod(EncodePath(h.dir.path() + "/A/listed").constData(), 0644), 0);
    h.child<QLineEdit>("ID3v2TITLE")->setText(QStringLiteral("Changed"));

    Unprivileged nobody;
    ASSERT_TRUE(nobody.ok());
    h.next();
    h.loadFolder(h.dir.path() + QStringLiteral("/A"));
    // The file inside the folder that cannot be entered is left out, and the wizard still goes on
    // to completion with the one reachable file.
    EXPECT_EQ(h.session.fileList, QStringList{a});
    ASSERT_TRUE(h.nextUntil(frmWizard::StateComplete));
    EXPECT_EQ(h.prompts.texts(), (QStringList{QStringLiteral("Loaded 1 items for processing.    "), Confirm}));
    EXPECT_EQ(ReadBack(a).v2title.trimmed(), QStringLiteral("Changed"));
}

} // namespace
} // namespace orv::test
