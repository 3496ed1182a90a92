// The test report, the processing run, the writing options and Undo, through the real
// window on real MP3 copies.
#include "WizardHarness.h"

#include "app/CompletePage.h"

#include "platform/FileAttributes.h"
#include "run/TestReport.h"
#include "tags/TagAccess.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QTimer>
#include <QTreeView>
#include <QPushButton>
#include <QLabel>
#include <gtest/gtest.h>

namespace orv::test {
namespace {

// Each prompt is checked against this exact text, so the wording, spelling and punctuation must
// match the window's messages character for character.
const QString Confirm = QStringLiteral(
    "WARNING: You are about to modify the tags of all the specified MP3 files. Are you sure you want to proceed?");
const QString RunError = QStringLiteral("An error occured during the operation.");
const QString UndoOffer = QStringLiteral("Do you want to attempt to undo the previous tagging operation?");

// Each message's first paragraph: the run's error message goes on with the failed files.
QStringList Heads(const QStringList &texts)
{
    // section with start and end 0 keeps the text before the first blank line, or the whole text
    // if it has none; the run's error message is cut to its head this way.
    QStringList heads;
    for (const QString &t : texts)
        heads << t.section(QStringLiteral("\n\n"), 0, 0);
    return heads;
}

// Lists compared as one text per line, so a failure reads plainly.
// The messages, each by its fixed text (the failed files named after it are left out).
std::string Lines(const QStringList &list)
{
    // The same cut as Heads, then one message per line, so a mismatch shows every prompt on its
    // own line in the gtest failure output.
    QStringList heads;
    for (const QString &text : list)
        heads << text.section(QStringLiteral("\n\n"), 0, 0);
    return heads.join(QLatin1Char('\n')).toStdString();
}

// The audio part of an MP3: after an ID3v2 tag, before a trailing ID3v1 tag.
QByteArray AudioBytes(const QByteArray &file)
{
    // Start and end mark the audio. With no ID3v2 header, start stays 0, and a file under 128
    // bytes after start keeps its end.
    int start = 0;
    if (file.startsWith("ID3") && file.size() >= 10) {
        const auto b = [&](int i) { return int(uchar(file.at(i))); };
        // The ID3v2 size is syncsafe: each of bytes 6 to 9 gives 7 bits, and the 10-byte header is
        // not counted. For example, size bytes 00 00 02 01 give (2<<7)|1 = 257, so the audio
        // starts at 267.
        start = 10 + ((b(6) << 21) | (b(7) << 14) | (b(8) << 7) | b(9));
    }
    int end = int(file.size());
    // An ID3v1 tag is the last 128 bytes of the file and begins with "TAG". Checking end - start
    // first keeps the cut from reaching into the ID3v2 part.
    if (end - start >= 128 && file.mid(end - 128, 3) == "TAG")
        end -= 128;
    return file.mid(start, end - start);
}

// EXPECT rather than ASSERT: a failed read is reported with its path, and the test goes on with a
// default record.
TagRecord ReadBack(const QString &path)
{
    TagRecord r;
    EXPECT_TRUE(ReadTagRecord(path, r)) << path.toStdString();
    return r;
}

// A file's tags in the report's words, to set the files beside what the report said.
QStringList ReportTexts(const TagRecord &r)
{
    // The order is the report's: seven ID3v1 fields, then seven ID3v2 fields. The ID3v1 Track is
    // at index 1, which the real-run check rewrites.
    const auto yes = [](bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); };
    const auto t = [](const FixedText &f) { return TrimBlanks(f.text()); };
    // The ID3v1 genre is turned into its name, while the ID3v2 genre is already text.
    return {QStringLiteral("TagPresent=") + yes(r.V1TAGEXIST), QStringLiteral("Track=") + t(r.v1Track),
            QStringLiteral("Title=") + t(r.v1title),            QStringLiteral("Artist=") + t(r.v1Artist),
            QStringLiteral("Album=") + t(r.v1Album),            QStringLiteral("Year=") + t(r.v1Year),
            QStringLiteral("Genre=") + GenreName(r.v1Genre),    QStringLiteral("TagPresent=") + yes(r.V2TAGEXIST),
            QStringLiteral("Track=") + t(r.v2track),            QStringLiteral("Title=") + t(r.v2title),
            QStringLiteral("Artist=") + t(r.v2artist),          QStringLiteral("Album=") + t(r.v2album),
            QStringLiteral("Year=") + t(r.v2year),              QStringLiteral("Genre=") + t(r.v2genre)};
}

// Every node of the tree as the view's model gives it, depth first: "key|text".
QStringList TreeNodes(QAbstractItemModel *model, const QModelIndex &parent = QModelIndex())
{
    // Pre-order walk of column 0. Each parent is listed before its children, and leaves have an
    // empty key, which gives the "|Track=01" form of the expected list.
    QStringList nodes;
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        // KeyRole and the display text are joined with '|', so a wrong key or a wrong text both
        // show in the same line.
        nodes << index.data(TestReportModel::KeyRole).toString() + QLatin1Char('|') + index.data().toString();
        nodes << TreeNodes(model, index);
    }
    return nodes;
}

// What the progress window shows while a loop started by the next click is running:
// a zero timer fires at the loop's first step only if the loop lets events through.
struct DuringLoop {
    // Every field starts at a value the checks reject, so a timer that never fired makes the test
    // fail instead of passing unseen.
    bool seen = false;
    bool statusVisible = false;
    QString caption;
    int maximum = -1;
};
void WatchNextLoop(WizardHarness &h, DuringLoop &watch)
{
    // The lambda keeps references to h and watch, so both must live until the timer fires. The
    // timer has the wizard as its context, so it is dropped if the wizard is destroyed first.
    QTimer::singleShot(0, &h.wizard(), [&h, &watch] {
        StatusWindow &status = h.wizard().statusWindow();
        watch.seen = true;
        watch.statusVisible = status.isVisible();
        watch.caption = status.windowTitle();
        watch.maximum = status.bar()->maximum();
    });
}

// Two songs of one album folder: one with both tags, one with ID3v2 only.
QStringList MakeAlbum(WizardHarness &h)
{
    return {h.dir.copyFixture(QStringLiteral("both.mp3"), QStringLiteral("Nova - Skyline [Arc]/01 - Morning.mp3")),
            h.dir.copyFixture(QStringLiteral("v23only.mp3"), QStringLiteral("Nova - Skyline [Arc]/02 - Glass.mp3"))};
}

void SetTemplates(WizardHarness &h)
{
    // %posfol gives the file's position in the folder, as the report's "Track=01" and "Track=02"
    // show.
    h.child<QLineEdit>("ID3v1TRACK")->setText(QStringLiteral("%posfol"));
    h.child<QLineEdit>("ID3v1TITLE")->setText(QStringLiteral("Song %posfol"));
    h.child<QLineEdit>("ID3v1ARTIST")->setText(QStringLiteral("%folsart"));
    h.child<QLineEdit>("ID3v1YEAR")->setText(QStringLiteral("1999"));
    h.child<QComboBox>("ID3v1GENRE")->setCurrentIndex(2 + 17); // Rock
    // The blanks around the title template do not reach the tags: the report shows "Title=V2 01".
    h.child<QLineEdit>("ID3v2TITLE")->setText(QStringLiteral("  V2 %posfol  "));
    // Only the ID3v2 album gets a template. The ID3v1 album keeps each file's own value: "Both V1
    // Album" for the first file and empty for the second.
    h.child<QLineEdit>("ID3v2ALBUM")->setText(QStringLiteral("%folsalb"));
}

TEST(RunPages, TestReportRealRunAndUndo)
{
    WizardHarness h;
    const QStringList files = MakeAlbum(h);
    QList<QByteArray> before;
    QList<TagRecord> tagsBefore;
    for (const QString &f : files) {
        before << readAll(f);
        tagsBefore << ReadBack(f);
    }
    SetTemplates(h);
    // file() builds the path of a child named x, and chopped(2) removes "/x", leaving the album
    // folder's full path.
    h.loadFolder(h.dir.file(QStringLiteral("Nova - Skyline [Arc]/x")).chopped(2));
    // Step 8 is the last page before the test run, so the next click starts the run.
    ASSERT_TRUE(h.nextUntil(8));

    DuringLoop test;
    WatchNextLoop(h, test);
    h.next(); // the test run, then the report
    EXPECT_EQ(h.wizard().CurStep, 10);
    EXPECT_EQ(h.visiblePage(), 5);
    EXPECT_TRUE(test.seen && test.statusVisible);
    EXPECT_EQ(test.caption, QStringLiteral("Testing Operation..."));
    // The progress bar's maximum is the file count: two files give 2.
    EXPECT_EQ(test.maximum, 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(readAll(files[i]), before[i]) << "a test run writes nothing";

    auto *tree = h.child<QTreeView>("treeTEST");
    EXPECT_EQ(tree->toolTip(), QStringLiteral("Click + to expand tags on current item."));
    // The top items start collapsed, as the tooltip asks the user to expand them.
    EXPECT_FALSE(tree->isExpanded(tree->model()->index(0, 0)));
    const QStringList expected = {
        "id3tag0|1 [01 - Morning.mp3]", "v10|ID3v1",  "|TagPresent=True", "|Track=01", "|Title=Song 01",
        "|Artist=Nova",  "|Album=Both V1 Album", "|Year=1999", "|Genre=Rock",
        "v20|ID3v2",     "|TagPresent=True",     "|Track=5",   "|Title=V2 01", "|Artist=Both V2 Artist",
        "|Album=Skyline", "|Year=1998",          "|Genre=Pop",
        "id3tag17|2 [02 - Glass.mp3]", "v117|ID3v1", "|TagPresent=True", "|Track=02", "|Title=Song 02",
        "|Artist=Nova",  "|Album=",   "|Year=1999", "|Genre=Rock",
        "v217|ID3v2",    "|TagPresent=True", "|Track=3/12", "|Title=V2 02", "|Artist=V23 Artist",
        "|Album=Skyline", "|Year=2003", "|Genre=Jazz"};
    // The keys and texts are compared as a whole, so both the order of the nodes and their nesting
    // count.
    EXPECT_EQ(Lines(TreeNodes(tree->model())), Lines(expected));

    // The real run writes what the report showed, and only the tags.
    h.next();
    ASSERT_EQ(h.visiblePage(), 6);
    // Prompts from the test run are dropped, so only the real run's prompts are counted from here.
    h.prompts.shown.clear();
    DuringLoop run;
    WatchNextLoop(h, run);
    h.next();
    EXPECT_EQ(h.wizard().CurStep, 12);
    EXPECT_EQ(h.visiblePage(), 7);
    EXPECT_FALSE(h.button("cmdPREV")->isEnabled());
    EXPECT_EQ(Lines(h.prompts.texts()), Lines(QStringList{Confirm}));
    EXPECT_EQ(run.caption, QStringLiteral("Processing Tagging..."));
    EXPECT_TRUE(run.seen && run.statusVisible);
    // The status window is shown during the loop and hidden once the run returns.
    EXPECT_FALSE(h.wizard().statusWindow().isVisible());
    // The page tells no one to keep the window open: the run is journaled.
    EXPECT_TRUE(h.child<QLabel>("lblCOMPLETE")->text().startsWith(CompletePage::FinishedText()));
    for (const QLabel *label : h.wizard().findChildren<QLabel *>())
        EXPECT_FALSE(label->text().contains(QStringLiteral("Do not close"))) << label->text().toStdString();
    EXPECT_TRUE(h.child<QLabel>("lblJOURNALED")->text().contains(QStringLiteral("Undo a previous run...")));
    for (int i = 0; i < 2; ++i) {
        const QByteArray after = readAll(files[i]);
        // Only the tags may change: the audio between the tags is compared byte for byte.
        EXPECT_EQ(AudioBytes(after), AudioBytes(before[i])) << i;
        const TagRecord written = ReadBack(files[i]);
        // The ID3v1 track is a number in the file: "01" is stored as 1.
        QStringList reported = h.session.report.fieldTexts(i, 1) + h.session.report.fieldTexts(i, 2);
        // For example, "Track=01" gives mid(6) "01", toInt 1 and "Track=1", the form in which the
        // file's numeric track reads back.
        reported[1] = QStringLiteral("Track=") + QString::number(reported[1].mid(6).toInt());
        EXPECT_EQ(Lines(ReportTexts(written)), Lines(reported)) << i;
    }

    // Undo asks, puts the tags back and is then off: nothing is left to undo.
    for (int press = 1; press <= 1; ++press) {
        DuringLoop undo;
        WatchNextLoop(h, undo);
        h.click("cmdPROCESSUNDO");
        EXPECT_TRUE(undo.seen && undo.statusVisible) << press;
        EXPECT_EQ(undo.caption, QStringLiteral("Rolling Back Last Operation...")) << press;
        for (int i = 0; i < 2; ++i) {
            // TagRecord equality covers every field, so Undo must bring back the tags exactly as
            // they were.
            EXPECT_EQ(ReadBack(files[i]), tagsBefore[i]) << press << " " << i;
            EXPECT_EQ(AudioBytes(readAll(files[i])), AudioBytes(before[i])) << press << " " << i;
        }
        // Confirm is still in the list because the prompts were not cleared after the run. The
        // undo question is built for two files.
        EXPECT_EQ(Lines(h.prompts.texts()), Lines({Confirm, frmWizard::UndoQuestion(2)}))
            << "the question, and no message after a clean undo";
        // Undo stays on the last step: CurStep is still 12.
        EXPECT_EQ(h.wizard().CurStep, 12);
    }
    EXPECT_FALSE(h.child<QPushButton>("cmdPROCESSUNDO")->isEnabled());
}

// A file the run cannot write: one error message after the run and the undo offer.
TEST(RunPages, UnwritableFileGivesErrorAndUndoOffer)
{
    // The same failing run is played twice: once accepting the undo offer and once declining it.
    for (const MessageAnswer answer : {MessageAnswer::Yes, MessageAnswer::No}) {
        SCOPED_TRACE(answer == MessageAnswer::Yes ? "Yes" : "No");
        WizardHarness h;
        const QStringList files = MakeAlbum(h);
        const TagRecord firstBefore = ReadBack(files[0]);
        // The second file is read-only, so only its write fails and the first file is still
        // written.
        ASSERT_TRUE(SetFileAttributes(files[1], Attr::ReadOnly));
        const QByteArray lockedBefore = readAll(files[1]);
        h.child<QLineEdit>("ID3v1TITLE")->setText(QStringLiteral("New Title"));
        // This option makes the click after step 11 write the files instead of making a test
        // report.
        h.child<QRadioButton>("optCONTPROCESS")->setChecked(true);
        h.loadFolder(h.dir.file(QStringLiteral("Nova - Skyline [Arc]/x")).chopped(2));
        ASSERT_TRUE(h.nextUntil(11));
        h.prompts.shown.clear();
        // Answers are used in order: Yes to Confirm, Ok to the error message, then the answer
        // under test to the undo offer.
        h.prompts.answers = {MessageAnswer::Yes, MessageAnswer::Ok, answer};
        h.next();

        EXPECT_EQ(Lines(Heads(h.prompts.texts())), Lines((QStringList{Confirm, RunError, UndoOffer})));
        // The error's tail names each failed file with its reason, after a count line.
        EXPECT_TRUE(h.prompts.texts().value(1).endsWith(
            QStringLiteral("1 file failed:\n") + files[1] + QStringLiteral(": the file is read-only")))
            << h.prompts.texts().value(1).toStdString();
        ASSERT_EQ(h.prompts.shown.size(), 3);
        EXPECT_EQ(h.prompts.shown[1].icon, MessageIcon::Critical);
        EXPECT_EQ(h.prompts.shown[1].buttons, MessageButtons::Ok);
        EXPECT_EQ(h.prompts.shown[2].icon, MessageIcon::None);
        EXPECT_EQ(h.prompts.shown[2].buttons, MessageButtons::YesNo);
        EXPECT_EQ(h.visiblePage(), 7);
        EXPECT_EQ(h.wizard().CurStep, 12);

        // The read-only file keeps its bytes whichever answer is given.
        EXPECT_EQ(readAll(files[1]), lockedBefore);
        const TagRecord first = ReadBack(files[0]);
        // Yes undoes the first file back to its old tags, while No leaves its new title.
        if (answer == MessageAnswer::Yes)
            EXPECT_EQ(first, firstBefore);
        else
            EXPECT_EQ(TrimBlanks(first.v1title.text()), QStringLiteral("New Title"));
        // The read-only flag is cleared before the harness leaves scope.
        SetFileAttributes(files[1], Attr::None);
    }
}

// The three writing options on a read-only file; only a ticked box counts.
TEST(RunPages, WritingOptionsOnReadOnlyFile)
{
    // Each row gives the three box states, whether the title is expected to be written, and the
    // attributes expected afterwards.
    struct Row {
        const char *name;
        Qt::CheckState clear, resetReadOnly, resetArchive;
        bool written;
        int attributes;
    };
    const Qt::CheckState on = Qt::Checked, off = Qt::Unchecked;
    // When both are ticked, archive is set last and the file ends with no read-only flag. The rows
    // without a ticked clear box, the grayed one included, expect the write to fail.
    const QList<Row> rows = {
        {"clear", on, off, off, true, Attr::None},
        {"clear, read-only after", on, on, off, true, Attr::ReadOnly},
        {"clear, both after: archive last", on, on, on, true, Attr::None},
        {"grayed clear counts as unchecked", Qt::PartiallyChecked, off, off, false, Attr::ReadOnly},
        {"read-only after, write failed", off, on, off, false, Attr::ReadOnly},
        {"archive after, write failed", off, off, on, false, Attr::None},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        WizardHarness h;
        const QString file = h.dir.copyFixture(QStringLiteral("both.mp3"), QStringLiteral("music/a.mp3"));
        ASSERT_TRUE(SetFileAttributes(file, Attr::ReadOnly));
        h.child<QLineEdit>("ID3v1TITLE")->setText(QStringLiteral("Fresh"));
        h.child<QRadioButton>("optCONTPROCESS")->setChecked(true);
        h.loadFolder(h.dir.file(QStringLiteral("music/x")).chopped(2));
        ASSERT_TRUE(h.nextUntil(11));
        const QList<std::pair<const char *, Qt::CheckState>> boxes = {
            {"chkCLRREADONLY", row.clear}, {"chkRSTREADONLY", row.resetReadOnly}, {"chkRSTARCHIVE", row.resetArchive}};
        for (const auto &[name, state] : boxes) {
            // Tristate is on only for the grayed row, so every other box is a plain two-state box.
            h.child<QCheckBox>(name)->setTristate(state == Qt::PartiallyChecked);
            h.child<QCheckBox>(name)->setCheckState(state);
        }
        h.prompts.shown.clear();
        // No to the undo offer, so a row whose write failed keeps the state the run left.
        h.prompts.answers = {MessageAnswer::Yes, MessageAnswer::Ok, MessageAnswer::No};
        h.next();

        EXPECT_EQ(TrimBlanks(ReadBack(file).v1title.text()),
                  row.written ? QStringLiteral("Fresh") : QStringLiteral("Both V1 Title"));
        EXPECT_EQ(FileAttributes(file), row.attributes);
        EXPECT_EQ(Lines(Heads(h.prompts.texts())), Lines(row.written ? QStringList{Confirm} : (QStringList{Confirm, RunError, UndoOffer})));
        // written(0) tells whether the undo journal recorded a write of the only file.
        EXPECT_EQ(h.session.undo.written(0), row.written);
        SetFileAttributes(file, Attr::None);
    }
}

// A file made read-only by the run is writable again after Undo.
TEST(RunPages, UndoAfterReadOnlyOptionLeavesFileWritable)
{
    WizardHarness h;
    const QString file = h.dir.copyFixture(QStringLiteral("both.mp3"), QStringLiteral("music/a.mp3"));
    const TagRecord tagsBefore = ReadBack(file);
    h.child<QLineEdit>("ID3v2TITLE")->setText(QStringLiteral("Changed"));
    h.child<QRadioButton>("optCONTPROCESS")->setChecked(true);
    // The option to set read-only after writing is ticked, so the run leaves the file read-only.
    h.child<QCheckBox>("chkRSTREADONLY")->setChecked(true);
    h.loadFolder(h.dir.file(QStringLiteral("music/x")).chopped(2));
    // Cleared before the steps, so the run's Confirm is among the recorded prompts.
    h.prompts.shown.clear();
    ASSERT_TRUE(h.nextUntil(12));
    EXPECT_EQ(FileAttributes(file), Attr::ReadOnly);
    h.click("cmdPROCESSUNDO");
    // Undo clears the read-only flag that the run set, as well as restoring the tags.
    EXPECT_EQ(FileAttributes(file), Attr::None);
    EXPECT_EQ(ReadBack(file), tagsBefore);
    // The undo question is built for one file, and no error follows it.
    EXPECT_EQ(Lines(h.prompts.texts()), Lines(QStringList{Confirm, frmWizard::UndoQuestion(1)}));
}

} // namespace
} // namespace orv::test
