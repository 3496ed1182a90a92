// The rename controls of the tag options page: what they refuse, what reaches the new
// names and the loaded playlist, what a job file keeps, and the report table's new names,
// through the real window on real MP3 copies.
#include "WizardHarness.h"

#include "run/JobOptions.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace orv::test {
namespace {

// Every file below folder, relative, with its bytes.
QMap<QString, QByteArray> Tree(const QString &folder)
{
    // Keys are paths relative to folder, so two trees compare equal only when every name and byte
    // matches. QMap keeps its keys sorted, and the key-list checks below rely on that.
    QMap<QString, QByteArray> files;
    // Hidden files are included, so no leftover of a run is missed.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), readAll(path));
    }
    return files;
}

// The column of the report table whose header reads title, or -1.
int ColumnTitled(const QAbstractItemModel &model, const QString &title)
{
    // Headers are compared as whole strings, and the first match wins.
    for (int c = 0; c < model.columnCount(); ++c) {
        if (model.headerData(c, Qt::Horizontal).toString() == title)
            return c;
    }
    return -1;
}

// Each refused template or replacement must keep the wizard on the tag options page, show one
// critical prompt and put focus on the box at fault. A valid setting then renames the one file.
TEST(RenameWindow, RefusedLikeTheCommandLineAndTheOptionsReachTheNames)
{
    WizardHarness h;
    const QString folder = h.makeMusicFolder(1);
    // The title holds '/', ':', an accented letter and '?'. The accepted run later shows each of
    // them replaced or folded to ASCII.
    h.child<QLineEdit>("ID3v2TITLE")->setText(QStringLiteral("AC/DC: Caf\u00e9?"));
    h.child<QRadioButton>("optCONTPROCESS")->setChecked(true);
    h.loadFolder(folder);
    ASSERT_TRUE(h.nextUntil(frmWizard::StateTagOptions));
    auto *templ = h.child<QLineEdit>("txtRENAME");
    auto *replace = h.child<QLineEdit>("txtRENAMEREPLACE");
    auto *ascii = h.child<QCheckBox>("chkRENAMEASCII");
    // With no template, the replacement box and the ASCII box stay disabled.
    EXPECT_FALSE(replace->isEnabled()) << "nothing to shape without a template";
    EXPECT_FALSE(ascii->isEnabled());
    // The playlist rewrite option is hidden because the files came from a folder, not from a
    // playlist.
    EXPECT_FALSE(h.child<QCheckBox>("chkRENAMEPLAYLIST")->isVisibleTo(&h.wizard())) << "a folder was loaded";

    // Each row gives a template, a replacement, a fragment the prompt must contain, and the object
    // name that must hold focus after the refusal.
    const struct {
        const char *templ;
        const char *replacement;
        const char *says;
        const char *focus;
    } refused[] = {
        {"%{nope}", "_", "names no field", "txtRENAME"},
        {"%{title", "_", "without its", "txtRENAME"},
        {"%{title}", "ab", "one character", "txtRENAMEREPLACE"},
        {"%{title}", "/", "cannot hold", "txtRENAMEREPLACE"},
        {"%{title}", ":", "cannot hold", "txtRENAMEREPLACE"},
        {"%{title}", " ", "cannot hold", "txtRENAMEREPLACE"},
    };
    // Focus is only tracked for the active window, so the focus checks below need the wizard
    // active.
    QApplication::setActiveWindow(&h.wizard());
    for (const auto &row : refused) {
        SCOPED_TRACE(std::string(row.templ) + " / " + row.replacement);
        templ->setText(QString::fromUtf8(row.templ));
        replace->setText(QString::fromUtf8(row.replacement));
        // Any non-empty template enables the replacement box, even one that is later refused.
        EXPECT_TRUE(replace->isEnabled());
        h.prompts.shown.clear();
        h.next();
        EXPECT_EQ(h.wizard().CurStep, frmWizard::StateTagOptions);
        EXPECT_EQ(h.visiblePage(), 3);
        ASSERT_EQ(h.prompts.shown.size(), 1);
        EXPECT_EQ(h.prompts.shown[0].icon, MessageIcon::Critical);
        EXPECT_TRUE(h.prompts.shown[0].text.contains(QLatin1String(row.says))) << h.prompts.shown[0].text.toStdString();
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QLatin1String(row.focus));
    }
    // No refusal may touch the file, which must still match the fixture byte for byte.
    EXPECT_EQ(readAll(folder + QStringLiteral("/01 - Song.mp3")), readAll(QStringLiteral(ORVANTIS_FIXTURES "/both.mp3")));

    // A replacement of one character a name can hold, and names of ASCII only.
    templ->setText(QStringLiteral("%{title}"));
    replace->setText(QStringLiteral("-"));
    ascii->setChecked(true);
    h.prompts.shown.clear();
    // The summary page lists the replacement and ASCII choices before the run.
    ASSERT_TRUE(h.nextUntil(frmWizard::StateSummary));
    QStringList summary;
    for (int i = 0; i < h.child<QListWidget>("lstMASSTAGGSUMMARY")->count(); ++i)
        summary << h.child<QListWidget>("lstMASSTAGGSUMMARY")->item(i)->text();
    EXPECT_TRUE(summary.contains(QStringLiteral("Characters a name cannot hold become \"-\"."))) << summary.join('\n').toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("New names are of ASCII characters only.")));
    ASSERT_TRUE(h.nextUntil(frmWizard::StateComplete));
    // Worked case: in "AC/DC: Café?", '/', ':' and '?' become "-" and 'é' becomes 'e'. The result
    // is "AC-DC- Cafe-.mp3".
    EXPECT_EQ(Tree(folder).keys(), QStringList{QStringLiteral("AC-DC- Cafe-.mp3")});
}

// Empty is a replacement too: the characters are left out.
TEST(RenameWindow, EmptyReplacementLeavesTheCharactersOut)
{
    WizardHarness h;
    const QString folder = h.makeMusicFolder(1);
    h.child<QLineEdit>("ID3v2TITLE")->setText(QStringLiteral("What? Yes: <no>"));
    h.child<QLineEdit>("txtRENAME")->setText(QStringLiteral("%{title}"));
    // An empty replacement is set explicitly, so the characters are dropped rather than replaced.
    h.child<QLineEdit>("txtRENAMEREPLACE")->clear();
    h.child<QRadioButton>("optCONTPROCESS")->setChecked(true);
    h.loadFolder(folder);
    ASSERT_TRUE(h.nextUntil(frmWizard::StateComplete));
    // "What? Yes: <no>" loses '?', ':', '<' and '>', which leaves "What Yes no".
    EXPECT_EQ(Tree(folder).keys(), QStringList{QStringLiteral("What Yes no.mp3")});
}

TEST(RenameWindow, JobFileKeepsTheOptionsAndARefusedReplacementIsShownThenRefused)
{
    TempDir jobs;
    const QString path = jobs.file(QStringLiteral("job.ovj"));
    {
        // The save runs in its own scope, so that window is gone before the file is read back.
        WizardHarness h;
        h.child<QLineEdit>("txtRENAME")->setText(QStringLiteral("%{artist}/%{title}"));
        h.child<QLineEdit>("txtRENAMEREPLACE")->setText(QStringLiteral("~"));
        h.child<QCheckBox>("chkRENAMEASCII")->setChecked(true);
        ASSERT_TRUE(h.wizard().SaveScript(path));
    }
    JobOptions saved;
    // The job loader reads the file directly, without the window, to check what the file itself
    // holds.
    ASSERT_EQ(LoadJobScript(path, saved).outcome, ScriptLoadResult::Loaded);
    EXPECT_EQ(saved.renameTemplate, QStringLiteral("%{artist}/%{title}"));
    EXPECT_EQ(saved.renameReplacement, QStringLiteral("~"));
    EXPECT_TRUE(saved.renameAscii);

    WizardHarness h;
    // The file dialog opened by the load button returns this queued answer.
    h.dialogs.fileAnswers << path;
    h.click("cmdLOADSCRIPT");
    EXPECT_EQ(h.child<QLineEdit>("txtRENAME")->text(), QStringLiteral("%{artist}/%{title}"));
    EXPECT_EQ(h.child<QLineEdit>("txtRENAMEREPLACE")->text(), QStringLiteral("~"));
    EXPECT_TRUE(h.child<QCheckBox>("chkRENAMEASCII")->isChecked());

    // A file written by hand with a replacement names cannot use: loaded as it is, refused
    // when the page is left, nothing lost.
    saved.renameReplacement = QStringLiteral("*");
    const QString bad = jobs.file(QStringLiteral("bad.ovj"));
    // The job saver accepts a replacement the window would refuse, so it can write the bad file.
    ASSERT_EQ(SaveJobScript(bad, saved).outcome, ScriptSaveResult::Saved);
    h.dialogs.fileAnswers << bad;
    h.click("cmdLOADSCRIPT");
    // The load keeps "*" exactly as written rather than rejecting the file.
    EXPECT_EQ(h.child<QLineEdit>("txtRENAMEREPLACE")->text(), QStringLiteral("*"));
    const QString folder = h.makeMusicFolder(1);
    h.loadFolder(folder);
    ASSERT_TRUE(h.nextUntil(frmWizard::StateTagOptions));
    h.prompts.shown.clear();
    h.next();
    EXPECT_EQ(h.wizard().CurStep, frmWizard::StateTagOptions);
    // Leaving the page refuses the setting with a "cannot hold" message, and the step stays on tag
    // options.
    ASSERT_FALSE(h.prompts.texts().filter(QStringLiteral("cannot hold")).isEmpty()) << h.prompts.texts().join('\n').toStdString();
}

TEST(RenameWindow, LoadedPlaylistWrittenAnewAndUndone)
{
    WizardHarness h;
    const QString folder = h.makeMusicFolder(2);
    // The playlist lists the second song first. %posm3u follows playlist order, so "02 - Song.mp3"
    // is numbered 01.
    const QByteArray list = "#EXTM3U\r\n02 - Song.mp3\r\n01 - Song.mp3\r\n";
    const QString m3u = h.dir.write(QStringLiteral("music/list.m3u"), list);
    // A snapshot of every name and byte, which the test compares against after the undo.
    const QMap<QString, QByteArray> before = Tree(folder);
    h.child<QLineEdit>("txtRENAME")->setText(QStringLiteral("%posm3u %{title}"));
    // A test run builds the report before anything is written.
    h.child<QRadioButton>("optTESTPROCESS")->setChecked(true);
    h.next();
    h.dialogs.fileAnswers << m3u;
    h.click("cmdLOADM3U");
    ASSERT_TRUE(h.nextUntil(frmWizard::StateTagOptions));
    auto *rewrite = h.child<QCheckBox>("chkRENAMEPLAYLIST");
    // The rewrite option appears because the list came from a playlist.
    ASSERT_TRUE(rewrite->isVisibleTo(&h.wizard()));
    rewrite->setChecked(true);

    // The report table names the new names, only for a job that renames.
    ASSERT_TRUE(h.nextUntil(frmWizard::StateReport));
    const QAbstractItemModel &table = *h.child<QTableView>("tableTEST")->model();
    const int column = ColumnTitled(table, QStringLiteral("New name"));
    ASSERT_GE(column, 0);
    ASSERT_EQ(table.rowCount(), 2);
    // Row 0 is the file listed first in the playlist.
    EXPECT_EQ(table.index(0, column).data().toString(), QStringLiteral("01 Both V2 Title.mp3"));
    EXPECT_EQ(table.index(1, column).data().toString(), QStringLiteral("02 Both V2 Title.mp3"));
    // New names are drawn in bold.
    EXPECT_TRUE(table.index(0, column).data(Qt::FontRole).value<QFont>().bold());
    // Wide enough for the names once looked at, though the table was filled before its page
    // was shown.
    h.child<QTabWidget>("tabREPORT")->setCurrentIndex(1);
    const QTableView &view = *h.child<QTableView>("tableTEST");
    QFont bold = view.font();
    bold.setBold(true);
    // The width is measured with a bold font because the cells are drawn in bold.
    EXPECT_GE(view.horizontalHeader()->sectionSize(column),
              QFontMetrics(bold).horizontalAdvance(QStringLiteral("02 Both V2 Title.mp3")));

    ASSERT_TRUE(h.nextUntil(frmWizard::StateComplete));
    // The playlist is rewritten with the new names, keeping its order and its CRLF line ends.
    EXPECT_EQ(readAll(m3u), QByteArray("#EXTM3U\r\n01 Both V2 Title.mp3\r\n02 Both V2 Title.mp3\r\n"));
    EXPECT_EQ(Tree(folder).keys(),
              (QStringList{QStringLiteral("01 Both V2 Title.mp3"), QStringLiteral("02 Both V2 Title.mp3"),
                           QStringLiteral("list.m3u")}));
    h.click("cmdPROCESSUNDO");
    // The undo restores every name and byte, the playlist included.
    EXPECT_EQ(Tree(folder), before);

    // A folder: no playlist to write, no option for it; a job without a template: no column.
    h.child<QLineEdit>("txtRENAME")->clear();
    // The test goes back to the files page to load a folder for a job without a template.
    ASSERT_TRUE(h.nextUntil(frmWizard::StateFiles));
    h.loadFolder(folder);
    ASSERT_TRUE(h.nextUntil(frmWizard::StateTagOptions));
    EXPECT_FALSE(rewrite->isVisibleTo(&h.wizard()));
    ASSERT_TRUE(h.nextUntil(frmWizard::StateReport));
    // The same model is refilled, so the reference taken earlier stays usable.
    EXPECT_EQ(ColumnTitled(table, QStringLiteral("New name")), -1);
    EXPECT_GE(ColumnTitled(table, QStringLiteral("v2 Title")), 0);
}

// The whole drive through an X server and its window manager (run by the app_under_x
// test): the folder button clicked by xdotool, the template box reached with its access
// key and typed into, the run started and undone by clicks; every file ends under its old
// name with its bytes, and no folder the run made is left.
TEST(RenameWindow, DriveThroughTheXServer)
{
    // xdotool drives a real X display, so the test needs the xcb platform.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run by the app_under_x test)";
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xdotool.isEmpty())
        GTEST_SKIP() << "needs xdotool";
    // Runs xdotool and expects exit code 0.
    const auto x = [&](const QStringList &args) {
        EXPECT_EQ(QProcess::execute(xdotool, args), 0) << args.join(' ').toStdString();
    };
    // Clicks button 1 at the widget's centre in screen coordinates. The widget must be visible and
    // enabled, or the click would land elsewhere.
    const auto click = [&](const char *name, WizardHarness &h) {
        QWidget *w = h.child<QWidget>(name);
        ASSERT_NE(w, nullptr) << name;
        ASSERT_TRUE(w->isVisible() && w->isEnabled()) << name;
        const QPoint at = w->mapToGlobal(w->rect().center());
        x({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
           QStringLiteral("click"), QStringLiteral("1")});
    };

    WizardHarness h;
    const QString folder = h.makeMusicFolder(3);
    const QMap<QString, QByteArray> before = Tree(folder);
    // Hidden entries and folders are included, so a folder left by the run shows up after the
    // undo.
    const QStringList entriesBefore = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    h.wizard().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&h.wizard()));
    QTest::qWait(200); // the window manager has placed the window

    // Polls the wizard state for up to 20 seconds, because the clicks arrive as real events.
    const auto until = [&](int state) {
        return QTest::qWaitFor([&] { return h.wizard().CurStep == state; }, 20000);
    };
    click("cmdNEXT", h);
    ASSERT_TRUE(until(frmWizard::StateFiles));
    h.dialogs.folderAnswers << folder;
    click("cmdLOADDIR", h);
    // The harness hands over the queued folder, and the test waits until all three files are in
    // the list.
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.session.fileList.size() == 3; }, 10000));
    click("cmdNEXT", h);
    ASSERT_TRUE(until(frmWizard::StateTagOptions));

    const QString templ = QStringLiteral("%{artist}/%posm3u %{title}");
    auto *box = h.child<QLineEdit>("txtRENAME");
    // Alt+E is the access key that must move focus to the template box.
    x({QStringLiteral("key"), QStringLiteral("alt+e")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->hasFocus(); }, 5000)) << "Alt+E leads to the template box";
    // Typing with a 15 ms delay between keys keeps keystrokes from being dropped.
    x({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("15"), templ});
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->text() == templ; }, 10000)) << box->text().toStdString();
    EXPECT_TRUE(h.child<QLineEdit>("txtRENAMEREPLACE")->isEnabled());

    // Through the field pages and the summary to the test report.
    for (int i = 0; i < 8 && h.wizard().CurStep != frmWizard::StateReport; ++i) {
        // The state is saved so the wait can tell when the click has moved the wizard on.
        const int was = h.wizard().CurStep;
        click("cmdNEXT", h);
        ASSERT_TRUE(QTest::qWaitFor([&] { return h.wizard().CurStep != was; }, 20000)) << "stuck in state " << was;
    }
    ASSERT_EQ(h.wizard().CurStep, frmWizard::StateReport);
    const QAbstractItemModel &table = *h.child<QTableView>("tableTEST")->model();
    const int column = ColumnTitled(table, QStringLiteral("New name"));
    ASSERT_GE(column, 0);
    ASSERT_EQ(table.rowCount(), 3);
    // Worked case: the third file gets "03" from its position, and the "/" in the template puts it
    // under an artist folder.
    EXPECT_EQ(table.index(2, column).data().toString(), QStringLiteral("Both V2 Artist/03 Both V2 Title.mp3"));
    EXPECT_EQ(Tree(folder), before) << "a test moves nothing";

    click("cmdNEXT", h);
    ASSERT_TRUE(until(frmWizard::StateReady));
    // The harness answers the start question with Yes.
    click("cmdNEXT", h); // the question is answered Yes
    ASSERT_TRUE(until(frmWizard::StateComplete));
    const QMap<QString, QByteArray> after = Tree(folder);
    EXPECT_EQ(after.keys(), (QStringList{QStringLiteral("Both V2 Artist/01 Both V2 Title.mp3"),
                                         QStringLiteral("Both V2 Artist/02 Both V2 Title.mp3"),
                                         QStringLiteral("Both V2 Artist/03 Both V2 Title.mp3")}));

    h.prompts.shown.clear();
    click("cmdPROCESSUNDO", h);
    // The undo finishes asynchronously, so the tree is polled until it matches the snapshot.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Tree(folder) == before; }, 20000))
        << QStringList(Tree(folder).keys()).join(' ').toStdString() << "\n" << h.prompts.texts().join('\n').toStdString();
    // The artist folder made by the run must be gone, leaving the same entries as before.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), entriesBefore);
}

} // namespace
} // namespace orv::test
