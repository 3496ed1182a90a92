// Start-up, the command-line playlist, "-register", the plug-in entry and closing.
#include "WizardHarness.h"

#include "app/PluginEntry.h"
#include "macros/MacroCatalogue.h"
#include "tags/TagAccess.h"

#include <QApplication>
#include <QComboBox>
#include <QMap>
#include <QProgressBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace orv::test {
namespace {

// Collects a combo box's entries in display order, so that a whole box can be compared against one
// expected list. An empty box gives an empty list.
QStringList Items(QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// A harness built without an argument starts the wizard with no command line. The wizard therefore
// opens on the Welcome step with nothing to load.
TEST(Startup, WithoutArgumentsShowsWelcomeReady)
{
    WizardHarness h;
    EXPECT_EQ(h.wizard().windowTitle(), QStringLiteral("[Kelvora] Orvantis v1.0"));
    EXPECT_EQ(h.wizard().CurStep, 1);
    EXPECT_EQ(h.visiblePage(), 1);
    EXPECT_FALSE(h.button("cmdPREV")->isEnabled());
    EXPECT_TRUE(h.button("cmdNEXT")->isEnabled());
    // With no argument the load timer is never started. In the playlist test below it is already
    // running, at 200 ms, once the wizard is built.
    EXPECT_FALSE(h.wizard().timer().isActive());
    EXPECT_EQ(h.session.patternList, QStringList{QStringLiteral("*.mp3")});

    MacroCatalogue catalogue;
    BuildMacroCatalogue(catalogue);
    // The expected genre list starts with an empty entry and then "%fclear", so genre number n
    // sits at index n + 2 (genre 0 at index 2). Both genre boxes must open on the empty entry.
    QStringList genres{QString(), QStringLiteral("%fclear")};
    genres << GenreNames();
    // The same checks run once per tag version because each combo box name is the version prefix
    // plus a suffix. For example, "ID3v2" gives "ID3v2MACROLIST" and "ID3v2GENRE".
    for (const char *v : {"ID3v1", "ID3v2"}) {
        auto *macros = h.child<QComboBox>((QByteArray(v) + "MACROLIST").constData());
        EXPECT_EQ(Items(macros), catalogue.Descriptions) << v;
        EXPECT_EQ(macros->currentIndex(), 0) << v;
        auto *genre = h.child<QComboBox>((QByteArray(v) + "GENRE").constData());
        EXPECT_EQ(Items(genre), genres) << v;
        EXPECT_EQ(genre->currentIndex(), 0) << v;
    }
    // All nine pages share one rectangle.
    const QRect page = h.child<QWidget>("frameStep0")->geometry();
    // If the first page's rectangle were empty, the equality checks below would prove nothing
    // about the layout.
    EXPECT_FALSE(page.isEmpty());
    for (const char *name : {"frameStep1", "frameStep2", "frameStep3", "frameStep4", "frameStep5", "frameStep6",
                             "frameID3V1EDIT", "frameID3V2EDIT"})
        EXPECT_EQ(h.child<QWidget>(name)->geometry(), page) << name;
    // Opens at its smallest size, which is the classic 427 x 353 unless the font needs
    // more, and can grow.
    const QSize size = h.wizard().frameGeometry().size();
    // frameGeometry includes the window frame. The bounds are lower limits only, so a larger font
    // may make the window bigger.
    EXPECT_GE(size.width(), 427);
    EXPECT_GE(size.height(), 353);
    // Opening size equals the minimum size, and the maximum width is wider than the frame, so the
    // user can enlarge the window.
    EXPECT_EQ(h.wizard().size(), h.wizard().minimumSize());
    EXPECT_GT(h.wizard().maximumSize().width(), size.width());
}

// Size and place come back at the next start; the font is the desktop's.
// A playlist of two existing files, by absolute path.
QString WritePlaylist(WizardHarness &h, const QString &name)
{
    // Each playlist line is the absolute folder path plus a file name, ended by CR LF.
    const QString folder = h.makeMusicFolder(2);
    return h.dir.write(name, (folder + QStringLiteral("/01 - Song.mp3\r\n") + folder +
                              QStringLiteral("/02 - Song.mp3\r\n")).toUtf8());
}

TEST(Startup, WindowPlaceIsRemembered)
{
    WizardHarness h;
    EXPECT_EQ(h.wizard().font(), QApplication::font());
    // The new size must differ from the minimum the wizard opens at anyway. Otherwise the check on
    // the reopened wizard would pass even if nothing were restored.
    const QSize grown = h.wizard().size() + QSize(200, 150);
    h.wizard().resize(grown);
    h.wizard().close();
    // Closing the window stores its geometry under "window/geometry" in the INI file at
    // windowSettings.
    EXPECT_TRUE(QSettings(h.windowSettings, QSettings::IniFormat).contains(QStringLiteral("window/geometry")));

    // A second wizard is built by hand with fresh session, prompts and dialogs. Only the settings
    // file carries state over from the first wizard.
    WizardEnvironment env;
    env.windowSettingsPath = h.windowSettings;
    env.programFolder = h.programFolder;
    env.pluginSettingsPath = h.pluginStore;
    Session session;
    FakePrompts prompts;
    FakeDialogs dialogs;
    frmWizard reopened(session, prompts, dialogs, env);
    reopened.show();
    EXPECT_EQ(reopened.size(), grown);
}

TEST(Startup, CommandLinePlaylistLoadsWhileWelcomeStays)
{
    // The path must exist before the wizard starts: build it in another harness's folder.
    WizardHarness maker;
    // The list's folder name contains a space, so this also checks that a path with a space is
    // taken as one argument.
    const QString playlist = WritePlaylist(maker, QStringLiteral("lists/my list.m3u"));

    WizardHarness h(playlist);
    // Loading waits for the timer's tick rather than happening in the constructor. qWaitFor allows
    // up to 3 s for the tick to stop the timer.
    EXPECT_TRUE(h.wizard().timer().isActive());
    EXPECT_EQ(h.wizard().timer().interval(), 200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !h.wizard().timer().isActive(); }, 3000));
    // The four trailing spaces are part of the message text.
    EXPECT_EQ(h.prompts.texts(), QStringList{QStringLiteral("Loaded 2 items for processing.    ")});
    EXPECT_EQ(h.session.fileList.size(), 2);
    // After the load, CurStep advances to 2 while page 1 stays on screen. Next then shows page 3,
    // and Back shows page 2 with the two files still loaded.
    EXPECT_EQ(h.wizard().CurStep, 2);
    EXPECT_EQ(h.visiblePage(), 1);

    h.click("cmdHELP"); // help follows CurStep, not the page on screen
    ASSERT_EQ(h.dialogs.modals.size(), 1);
    EXPECT_EQ(h.dialogs.modals[0].source.fragment(), QStringLiteral("2"));

    h.next();
    EXPECT_EQ(h.visiblePage(), 3);
    EXPECT_EQ(h.wizard().CurStep, 3);
    EXPECT_TRUE(h.button("cmdPREV")->isEnabled());
    h.back();
    EXPECT_EQ(h.visiblePage(), 2);
    EXPECT_EQ(h.session.fileList.size(), 2);
}

TEST(Startup, CommandLineFolderLoadsThatFolder)
{
    WizardHarness maker;
    const QString folder = maker.makeMusicFolder(3);
    WizardHarness h(folder);
    // Calls the tick handler directly instead of waiting for the timer, so the folder is loaded
    // before the next line runs.
    h.wizard().Timer1_Timer();
    EXPECT_EQ(h.prompts.texts(), QStringList{QStringLiteral("Loaded 3 items for processing.    ")});
    EXPECT_EQ(h.session.fileList.size(), 3);
    EXPECT_EQ(h.wizard().CurStep, 2);
}

TEST(Startup, CommandLineArgumentsThatNameNoPlaylist)
{
    WizardHarness maker;
    const QString playlist = WritePlaylist(maker, QStringLiteral("list.m3u"));
    const QString empty = maker.dir.write(QStringLiteral("empty.m3u"), QByteArray());
    const QString notes = maker.dir.write(QStringLiteral("notes.txt"), "just some text\r\n");
    struct Row {
        QString arguments;
        QStringList messages;
    };
    const auto missing = [](const QString &path) {
        return QStringList{QStringLiteral("Cannot open \"%1\": there is no such file or folder.").arg(path)};
    };
    const QString quoted = QLatin1Char('"') + playlist + QLatin1Char('"');
    const QList<Row> rows = {
        {quoted, missing(quoted)},                                      // quotes are not removed
        {playlist + QStringLiteral(" --verbose"), missing(playlist + QStringLiteral(" --verbose"))}, // nor is the text split
        {empty, {}},                                                    // empty file: ignored
        {notes, {QStringLiteral("This is not an M3U file.    ")}},     // the loader's own message
    };
    // Each row gets a fresh wizard and one direct tick. The wizard must stay at step 1 with no
    // files and the timer stopped. An empty playlist produces no message at all.
    for (const Row &row : rows) {
        WizardHarness h(row.arguments);
        h.wizard().Timer1_Timer();
        EXPECT_EQ(h.prompts.texts(), row.messages) << row.arguments.toStdString();
        EXPECT_EQ(h.wizard().CurStep, 1) << row.arguments.toStdString();
        EXPECT_TRUE(h.session.fileList.isEmpty()) << row.arguments.toStdString();
        EXPECT_FALSE(h.wizard().timer().isActive());
    }
}

// Reads every key of INI group n into a map. A group that is absent yields an empty map, which is
// how the tests check that nothing was written there.
QMap<QString, QString> Section(const QString &store, int n)
{
    QSettings s(store, QSettings::IniFormat);
    s.beginGroup(QString::number(n));
    QMap<QString, QString> values;
    for (const QString &key : s.childKeys())
        values[key] = s.value(key).toString();
    return values;
}

TEST(Startup, RegisterWritesEntryAndEndsWithoutWindow)
{
    // With "-register" the wizard writes its plug-in entry and nothing else: it is never shown,
    // the timer stays off and CurStep is 0.
    WizardHarness h(QStringLiteral("-register"));
    EXPECT_TRUE(h.wizard().registerOnly());
    EXPECT_FALSE(h.wizard().isVisible());
    EXPECT_FALSE(h.wizard().timer().isActive());
    EXPECT_EQ(h.wizard().CurStep, 0);
    const QMap<QString, QString> entry = Section(h.pluginStore, 1);
    EXPECT_EQ(entry.value(QStringLiteral("name")), QStringLiteral("Orvantis"));
    EXPECT_EQ(entry.value(QStringLiteral("desc")), QStringLiteral("Mass Tagging Wizard"));
    EXPECT_EQ(entry.value(QStringLiteral("insl")), h.programFolder + QStringLiteral("/orvantis"));
    // In an empty store the first free section is 0, so the entry goes to section 1 and sections 0
    // and 2 stay absent.
    EXPECT_TRUE(Section(h.pluginStore, 0).isEmpty());
    EXPECT_TRUE(Section(h.pluginStore, 2).isEmpty());
}

TEST(PluginEntry, SectionChoice)
{
    struct Row {
        const char *name;
        QByteArray before; // the store's contents before
        int section;
    };
    // The section after the first free one; "ORVANTIS" (exactly) counts as free.
    const QList<Row> rows = {
        {"empty store", "", 1},
        {"another plug-in at 0", "[0]\nname=Other\n", 2},
        {"ORVANTIS counts as free", "[0]\nname=Other\n[1]\nname=ORVANTIS\ndesc=old\n", 2},
        {"Orvantis does not", "[0]\nname=Orvantis\n[1]\nname=Other\n", 3},
        {"empty name is free", "[0]\nname=Other\n[1]\nname=\n[2]\nname=Third\n", 2},
    };
    // Traced rows: Other at 0 makes 1 the first free section, so the entry goes to 2. ORVANTIS at
    // 1 counts as free, which also gives 2. Orvantis at 0 and Other at 1 make 2 free, so the entry
    // goes to 3.
    for (const Row &row : rows) {
        TempDir dir;
        const QString store = dir.write(QStringLiteral("plugins.ini"), row.before);
        EXPECT_EQ(WritePluginEntry(store, QStringLiteral("/opt/orvantis/bin")), row.section) << row.name;
        const auto entry = Section(store, row.section);
        EXPECT_EQ(entry.value(QStringLiteral("name")), QStringLiteral("Orvantis")) << row.name;
        EXPECT_EQ(entry.value(QStringLiteral("insl")), QStringLiteral("/opt/orvantis/bin/orvantis")) << row.name;
        // Where the store began with another plug-in at 0, that entry must survive the write.
        if (row.before.startsWith("[0]\nname=Other")) {
            EXPECT_EQ(Section(store, 0).value(QStringLiteral("name")), QStringLiteral("Other")) << row.name;
        }
    }
}

TEST(PluginEntry, SecondStartChangesNothing)
{
    TempDir dir;
    const QString store = dir.write(QStringLiteral("plugins.ini"), "[0]\nname=Other\ndesc=x\ninsl=/x\n");
    ASSERT_EQ(WritePluginEntry(store, QStringLiteral("/p")), 2);
    const QByteArray afterFirst = readAll(store);
    // The second write finds the same first free section and writes the same values, so the file
    // stays byte-for-byte identical.
    ASSERT_EQ(WritePluginEntry(store, QStringLiteral("/p")), 2);
    EXPECT_EQ(readAll(store), afterFirst);
}

TEST(PluginEntry, UnwritableStoreDoesNotStopStartUp)
{
    TempDir dir;
    // The store path goes through a regular file as if it were a folder, so the file cannot be
    // created and WritePluginEntry returns -1.
    const QString blocker = dir.write(QStringLiteral("file"), "x");
    EXPECT_EQ(WritePluginEntry(blocker + QStringLiteral("/plugins.ini"), QStringLiteral("/p")), -1);

    // The whole start-up with the same store: the wizard still comes up.
    Session session;
    FakePrompts prompts;
    FakeDialogs dialogs;
    WizardEnvironment env;
    env.programFolder = dir.path();
    env.pluginSettingsPath = blocker + QStringLiteral("/plugins.ini");
    // Building the wizard with the same unwritable store still reaches step 1 and shows no prompt.
    frmWizard wizard(session, prompts, dialogs, env);
    EXPECT_EQ(wizard.CurStep, 1);
    EXPECT_TRUE(prompts.shown.isEmpty());
}

TEST(Startup, CloseRunsAnimationAndEndsProgram)
{
    WizardHarness h;
    // Counts programEnded emissions, so the test can check that closing ends the program exactly
    // once.
    QSignalSpy ended(&h.wizard(), &frmWizard::programEnded);
    StatusWindow &status = h.wizard().statusWindow();
    // The bar is drawn once for every step.
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            paints += event->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } counter;
    status.bar()->installEventFilter(&counter);
    h.click("cmdCLOSE");
    // The bar's range is 1 to 300 and every step is drawn, so there are at least 300 paints.
    EXPECT_GE(counter.paints, 300);
    EXPECT_EQ(status.windowTitle(), QStringLiteral("Closing...Please Wait..."));
    EXPECT_EQ(status.bar()->minimum(), 1);
    EXPECT_EQ(status.bar()->maximum(), 300);
    EXPECT_EQ(status.bar()->value(), 300);
    // Exactly one programEnded signal is emitted, and both the wizard and the status window end
    // hidden.
    EXPECT_EQ(ended.count(), 1);
    EXPECT_FALSE(h.wizard().isVisible());
    EXPECT_FALSE(status.isVisible());
}

} // namespace
} // namespace orv::test
