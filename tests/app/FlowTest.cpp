// The wizard's Next and Back moves through the real window, with real MP3 copies.
#include "WizardHarness.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace orv::test {
namespace {

// Checks the wizard's Next and Back moves against a table of steps and runs whole jobs on real MP3
// copies. Tag and Choices say, for each tag version, which radio button Apply selects and whether
// its "Include" box is ticked, together with the test-run option. Each Move row names the state
// the wizard rests in, the answer queued for a confirmation, and the page, CurStep and button
// states expected after one press; PressFrom loads the files, applies the choices, walks to that
// state and presses. The WizardFlow tests then check what is kept or rebuilt across several moves:
// the test report, the file list and its re-check, the confirmation wording, and what a restart
// keeps.
enum class Tag { Skip, Edit, Copy, Remove }; // Skip: "Include" cleared, "Specify/Modify" left selected

// By default both tags are edited and a test run is chosen.
struct Choices {
    Tag v1 = Tag::Edit;
    Tag v2 = Tag::Edit;
    bool test = true;
};

void Apply(WizardHarness &h, const Choices &c)
{
    // Object names are built from the version number: v = 2 with Tag::Copy picks "optCOPYTOID3V2"
    // and "chkID3V2". Only Skip clears the box, and Skip leaves the edit option selected.
    const auto set = [&](int v, Tag tag) {
        const QByteArray n = QByteArray::number(v);
        const char *option = tag == Tag::Copy ? "optCOPYTOID3V" : tag == Tag::Remove ? "optDELID3V" : "optEDITID3V";
        h.child<QRadioButton>((option + n).constData())->setChecked(true);
        h.child<QCheckBox>(("chkID3V" + n).constData())->setChecked(tag != Tag::Skip);
    };
    set(1, c.v1);
    set(2, c.v2);
    (c.test ? h.child<QRadioButton>("optTESTPROCESS") : h.child<QRadioButton>("optCONTPROCESS"))->setChecked(true);
}

// Page and state are separate numbers: from the tables, state 5 shows page 11, state 7 page 12,
// state 8 page 4, state 10 page 5, state 11 page 6 and state 12 page 7.
struct Move {
    const char *name;
    Choices choices;
    int files;     // files loaded before the walk
    int rest;      // state the wizard rests in when the button is pressed
    MessageAnswer answer; // to the confirmation, where one is asked
    int page;      // page shown afterwards
    int state;     // CurStep afterwards
    bool backEnabled;
    bool nextEnabled;
};

// gtest prints the row's name in failure messages instead of dumping the struct's bytes.
void PrintTo(const Move &m, std::ostream *os) { *os << m.name; }

// Sets the wizard up, walks it to the rest state and presses the button.
void PressFrom(WizardHarness &h, const Move &m, bool forward)
{
    if (m.files > 0)
        h.loadFolder(h.makeMusicFolder(m.files));
    Apply(h, m.choices);
    // nextUntil presses Next until CurStep equals the rest state and fails if that state is never
    // reached.
    ASSERT_TRUE(h.nextUntil(m.rest)) << "never reached state " << m.rest;
    // Only the one answer is queued, and it is used only if the press asks for a confirmation.
    h.prompts.answers = {m.answer};
    if (forward)
        h.next();
    else if (h.button("cmdPREV")->isEnabled())
        h.back();
    else
        h.wizard().cmdPREV_Click(); // the rule itself must do nothing here too
    // When Back is disabled, cmdPREV_Click is called directly, so these checks also show that the
    // handler leaves page, state and buttons unchanged.
    EXPECT_EQ(h.visiblePage(), m.page);
    EXPECT_EQ(h.wizard().CurStep, m.state);
    EXPECT_EQ(h.button("cmdPREV")->isEnabled(), m.backEnabled);
    EXPECT_EQ(h.button("cmdNEXT")->isEnabled(), m.nextEnabled);
}

const auto Yes = MessageAnswer::Yes;
const Choices Default;
// No test run: from the summary, Next goes straight to the ready page.
const Choices NoTest{Tag::Edit, Tag::Edit, false};

class NextMove : public ::testing::TestWithParam<Move> {};

TEST_P(NextMove, ShowsPageAndState)
{
    WizardHarness h;
    PressFrom(h, GetParam(), true);
}

// Example: options_v1_new_data (v1 Edit, v2 Copy) goes from state 3 to state 5 on page 11, while
// options_v1_excluded_with_edit_selected jumps to state 7 because a cleared box wins over a
// selected edit option. From the ready state, Yes goes to state 12 with Back disabled, No and
// Cancel stay in state 11, and Next from state 12 starts over at state 1.
INSTANTIATE_TEST_SUITE_P(
    Table, NextMove,
    ::testing::Values(
        Move{"welcome_empty_list", Default, 0, 1, Yes, 2, 2, true, false},
        Move{"welcome_list_loaded", Default, 2, 1, Yes, 2, 2, true, true},
        Move{"files", Default, 2, 2, Yes, 3, 3, true, true},
        Move{"options_no_tag_included", {Tag::Skip, Tag::Skip}, 2, 3, Yes, 4, 8, true, true},
        Move{"options_v1_new_data", {Tag::Edit, Tag::Copy}, 2, 3, Yes, 11, 5, true, true},
        Move{"options_v2_new_data_only", {Tag::Copy, Tag::Edit}, 2, 3, Yes, 12, 7, true, true},
        Move{"options_v1_excluded_with_edit_selected", {Tag::Skip, Tag::Edit}, 2, 3, Yes, 12, 7, true, true},
        Move{"options_no_new_data", {Tag::Remove, Tag::Copy}, 2, 3, Yes, 4, 8, true, true},
        Move{"v1_page_v2_new_data", Default, 2, 5, Yes, 12, 7, true, true},
        Move{"v1_page_v2_removed", {Tag::Edit, Tag::Remove}, 2, 5, Yes, 4, 8, true, true},
        Move{"v2_page", Default, 2, 7, Yes, 4, 8, true, true},
        Move{"summary_test", Default, 2, 8, Yes, 5, 10, true, true},
        Move{"summary_no_test", NoTest, 2, 8, Yes, 6, 11, true, true},
        Move{"report", Default, 2, 10, Yes, 6, 11, true, true},
        Move{"ready_yes", Default, 2, 11, Yes, 7, 12, false, true},
        Move{"ready_no", Default, 2, 11, MessageAnswer::No, 6, 11, true, true},
        Move{"ready_cancel", Default, 2, 11, MessageAnswer::Cancel, 6, 11, true, true},
        Move{"complete", Default, 2, 12, Yes, 1, 1, false, true}),
    [](const auto &info) { return std::string(info.param.name); });

class BackMove : public ::testing::TestWithParam<Move> {};

TEST_P(BackMove, ShowsPageAndState)
{
    WizardHarness h;
    PressFrom(h, GetParam(), false);
}

// Back from the summary returns to the last field page in use: state 7 if v2 is edited, else state
// 5 if v1 is, else the options at state 3. Back from the file page enables Next even with no files
// loaded, and state 1 and state 12 do not move.
INSTANTIATE_TEST_SUITE_P(
    Table, BackMove,
    ::testing::Values(
        Move{"files_enables_next", Default, 0, 2, Yes, 1, 1, false, true},
        Move{"options", Default, 2, 3, Yes, 2, 2, true, true},
        Move{"v1_page", Default, 2, 5, Yes, 3, 3, true, true},
        Move{"v2_page_after_v1_page", Default, 2, 7, Yes, 11, 5, true, true},
        Move{"v2_page_only", {Tag::Copy, Tag::Edit}, 2, 7, Yes, 3, 3, true, true},
        Move{"summary_after_v2_page", Default, 2, 8, Yes, 12, 7, true, true},
        Move{"summary_after_v1_page", {Tag::Edit, Tag::Remove}, 2, 8, Yes, 11, 5, true, true},
        Move{"summary_no_field_page", {Tag::Copy, Tag::Skip}, 2, 8, Yes, 3, 3, true, true},
        Move{"summary_v1_excluded_with_edit_selected", {Tag::Skip, Tag::Skip}, 2, 8, Yes, 3, 3, true, true},
        Move{"report", Default, 2, 10, Yes, 4, 8, true, true},
        Move{"ready_no_test", NoTest, 2, 11, Yes, 4, 8, true, true},
        Move{"ready_after_test", Default, 2, 11, Yes, 5, 10, true, true},
        Move{"welcome_nothing", Default, 2, 1, Yes, 1, 1, false, true},
        Move{"complete_nothing", Default, 2, 12, Yes, 7, 12, false, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(WizardFlow, TestRunFillsReportAndBackKeepsTheLastReport)
{
    WizardHarness h;
    h.loadFolder(h.makeMusicFolder(2));
    h.child<QLineEdit>("ID3v1TITLE")->setText(QStringLiteral("First"));
    // State 10 is the report of the test run, one record per loaded file.
    ASSERT_TRUE(h.nextUntil(10));
    ASSERT_EQ(h.session.report.fileCount(), 2);
    EXPECT_EQ(h.session.report.recordAt(0).v1title.text(), QStringLiteral("First"));

    h.next(); // ready
    h.back(); // the report as it was
    EXPECT_EQ(h.visiblePage(), 5);
    h.child<QLineEdit>("ID3v1TITLE")->setText(QStringLiteral("Second"));
    // Back from ready and Next again reuse the last report, so the new "Second" template is not
    // tested and the record still says "First".
    h.next(); // straight to the ready page, no new test
    EXPECT_EQ(h.wizard().CurStep, 11);
    EXPECT_EQ(h.session.report.recordAt(0).v1title.text(), QStringLiteral("First"));

    h.back();
    h.back(); // summary
    h.back(); // ID3v2 page
    // Only going back to the summary and forward again rebuilds it, and the next Next runs a fresh
    // test with "Second".
    h.next(); // summary rebuilt
    h.next(); // test again with the new template
    EXPECT_EQ(h.wizard().CurStep, 10);
    EXPECT_EQ(h.session.report.recordAt(0).v1title.text(), QStringLiteral("Second"));
}

TEST(WizardFlow, FileDeletedWhileSummaryShowsEmptiesListAndReturnsToFilePage)
{
    WizardHarness h;
    const QString folder = h.makeMusicFolder(3);
    h.loadFolder(folder);
    ASSERT_TRUE(h.nextUntil(8));
    // A file is deleted while the summary shows; the next Next checks the list, shows the critical
    // message, empties the list and returns to the file page with no test run.
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/02 - Song.mp3")));
    h.prompts.shown.clear();
    h.next();
    ASSERT_EQ(h.prompts.shown.size(), 1);
    EXPECT_EQ(h.prompts.shown[0].text,
              QStringLiteral("The program has detected that a file has been\r\nRenamed, Deleted or Moved. The Wizard "
                             "cannot \r\ncontinue until all files in the list are correctly located..."));
    EXPECT_EQ(h.prompts.shown[0].icon, MessageIcon::Critical);
    EXPECT_TRUE(h.session.fileList.isEmpty());
    EXPECT_EQ(h.visiblePage(), 2);
    EXPECT_EQ(h.wizard().CurStep, 2);
    EXPECT_FALSE(h.button("cmdNEXT")->isEnabled());
    EXPECT_EQ(h.session.report.fileCount(), 0); // no test was run
}

// A long list from a folder untouched for a while: the pages after the first check go by
// the folder's times, and a file deleted, or renamed within the same second, between two
// pages still stops the wizard.
TEST(WizardFlow, FileGoneFromASettledFolderBetweenPagesIsNoticed)
{
    WizardHarness h;
    const QString deleted = h.makeMusicFolder(70, QStringLiteral("deleted"));
    const QString renamed = h.makeMusicFolder(70, QStringLiteral("renamed"));
    // Sleeping 2.2 s leaves both folders untouched for over two seconds, so the checks after the
    // first one go by the folders' times.
    std::this_thread::sleep_for(std::chrono::milliseconds(2200));
    for (const QString &folder : {deleted, renamed}) {
        SCOPED_TRACE(folder.toStdString());
        h.loadFolder(folder);
        ASSERT_EQ(h.session.fileList.size(), 70);
        // A rename to another name within the same second must be noticed just as a deletion is.
        ASSERT_TRUE(h.nextUntil(5)); // two checks of the list
        const QString song = folder + QStringLiteral("/02 - Song.mp3");
        ASSERT_TRUE(QFile::exists(song));
        if (folder == deleted)
            ASSERT_TRUE(QFile::remove(song));
        else
            ASSERT_TRUE(QFile::rename(song, folder + QStringLiteral("/02 - Song (2).mp3")));
        h.prompts.shown.clear();
        h.next();
        ASSERT_EQ(h.prompts.shown.size(), 1);
        EXPECT_TRUE(h.prompts.shown[0].text.contains(QStringLiteral("Renamed, Deleted or Moved")));
        EXPECT_TRUE(h.session.fileList.isEmpty());
        EXPECT_EQ(h.wizard().CurStep, 2);
    }
}

TEST(WizardFlow, ConfirmationWordingTurnsAtFiftyOneFiles)
{
    // The wording changes between 50 files and 51: "all the specified" becomes "a large number
    // of".
    for (const auto &[count, text] : {
             std::pair{50, "WARNING: You are about to modify the tags of all the specified MP3 files. Are you sure you "
                           "want to proceed?"},
             std::pair{51, "WARNING: You are about to modify the tags of a large number of MP3 files. Are you sure you "
                           "want to proceed?"}}) {
        WizardHarness h;
        h.loadFolder(h.makeMusicFolder(count));
        Apply(h, NoTest);
        ASSERT_TRUE(h.nextUntil(11));
        h.prompts.shown.clear();
        h.prompts.answers = {MessageAnswer::No};
        h.next();
        ASSERT_EQ(h.prompts.shown.size(), 1) << count;
        EXPECT_EQ(h.prompts.shown[0].text, QString::fromLatin1(text)) << count;
        EXPECT_EQ(h.prompts.shown[0].icon, MessageIcon::None);
        EXPECT_EQ(h.prompts.shown[0].buttons, MessageButtons::YesNoCancel);
        EXPECT_EQ(h.wizard().CurStep, 11);
        // Answering No writes no undo data: UndoWritten is empty or holds no true entry.
        EXPECT_TRUE(h.session.undo.UndoWritten.isEmpty() || !h.session.undo.UndoWritten.contains(true));
    }
}

TEST(WizardFlow, RestartKeepsListAndSettings)
{
    WizardHarness h;
    h.loadFolder(h.makeMusicFolder(2));
    h.child<QLineEdit>("ID3v2ARTIST")->setText(QStringLiteral("%folp1"));
    ASSERT_TRUE(h.nextUntil(12));
    EXPECT_EQ(h.visiblePage(), 7);
    // Next on the complete page returns to the welcome page with Back disabled, and the following
    // Next shows the file page with the same two files, Next enabled and the field template kept.
    h.next();
    EXPECT_EQ(h.visiblePage(), 1);
    EXPECT_FALSE(h.button("cmdPREV")->isEnabled());
    h.next();
    EXPECT_EQ(h.visiblePage(), 2);
    EXPECT_EQ(h.session.fileList.size(), 2);
    EXPECT_TRUE(h.button("cmdNEXT")->isEnabled());
    EXPECT_TRUE(h.button("cmdPREV")->isEnabled());
    EXPECT_EQ(h.child<QLineEdit>("ID3v2ARTIST")->text(), QStringLiteral("%folp1"));
}

} // namespace
} // namespace orv::test
