// Saving the wizard's settings to a script file and loading them back, through the
// buttons, the scripted file dialogs and the message boxes.
#include "WizardHarness.h"

#include "script/ScriptRecord.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace orv::test {
namespace {

const QString Loaded = QStringLiteral("The Script was loaded successfully.   ");
const QString ReadError = QStringLiteral("An error occured reading the script.   ");
const QString Saved = QStringLiteral("The Script was saved successfully.   ");
const QString WriteError = QStringLiteral("An error occured writing the script.   ");

std::string Lines(const QStringList &list)
{
    return list.join(QLatin1Char('\n')).toStdString();
}

const char *const Checks[] = {"chkID3V1", "chkID3V2", "chkCLRREADONLY", "chkRSTREADONLY", "chkRSTARCHIVE"};
const char *const Options[] = {"optEDITID3V1",   "optEDITID3V2",   "optDELID3V1",    "optDELID3V2",
                               "optCOPYTOID3V1", "optCOPYTOID3V2", "optTESTPROCESS", "optCONTPROCESS"};
const char *const Texts[] = {"ID3v1TRACK", "ID3v1TITLE", "ID3v1ARTIST", "ID3v1ALBUM", "ID3v1YEAR",
                             "ID3v2TRACK", "ID3v2TITLE", "ID3v2ARTIST", "ID3v2ALBUM", "ID3v2YEAR"};
const char *const Genres[] = {"ID3v1GENRE", "ID3v2GENRE"};

// Every control a script covers, with the enabling of the tag options: "name=value[ off]".
QStringList Controls(WizardHarness &h)
{
    QStringList out;
    const auto enabled = [](QWidget *w) { return w->isEnabled() ? QString() : QStringLiteral(" off"); };
    for (const char *name : Checks) {
        auto *box = h.child<QCheckBox>(name);
        out << QStringLiteral("%1=%2").arg(QLatin1String(name)).arg(int(box->checkState())) + enabled(box);
    }
    for (const char *name : Options) {
        auto *option = h.child<QRadioButton>(name);
        out << QStringLiteral("%1=%2").arg(QLatin1String(name)).arg(int(option->isChecked())) + enabled(option);
    }
    for (const char *name : Texts)
        out << QLatin1String(name) + QLatin1Char('=') + h.child<QLineEdit>(name)->text();
    for (const char *name : Genres)
        out << QStringLiteral("%1=%2").arg(QLatin1String(name)).arg(h.child<QComboBox>(name)->currentIndex());
    return out;
}

// Two full sets of settings that differ in every control.
struct Settings {
    bool v1, v2, clear, readOnly, archive;
    const char *v1Option, *v2Option, *testOption;
    QStringList texts; // in the order of Texts
    int v1Genre, v2Genre;
};

// As long as a script's template field: the longest template a script holds.
const QString Long256 = QString(246, QLatin1Char('x')) + QStringLiteral("0123456789");
const QString Filter = QStringLiteral("Orvantis Script (*.ovs);;Orvantis Job File (*.ovj)");

Settings First()
{
    return {true, false, true, false, true, "optCOPYTOID3V1", "optDELID3V2", "optCONTPROCESS",
            {QStringLiteral("  %posfol  "), Long256, QStringLiteral("%folsart"), QStringLiteral("Album %folsalb"),
             QStringLiteral("1999"), QStringLiteral("%posm3u"), QStringLiteral("Ünïcode – title"),
             QStringLiteral("Artist"), QStringLiteral("%filsalb"), QStringLiteral("%year")},
            2 + 17, 1};
}

Settings Second()
{
    return {false, true, false, true, false, "optEDITID3V1", "optCOPYTOID3V2", "optTESTPROCESS",
            {QStringLiteral("7"), QStringLiteral("t"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("2000"),
             QStringLiteral("8"), QStringLiteral("u"), QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("2001")},
            2 + 9, 2 + 13};
}

void Apply(WizardHarness &h, const Settings &s)
{
    // The options first: a cleared "Include" box disables them.
    for (const char *name : {s.v1Option, s.v2Option, s.testOption})
        h.child<QRadioButton>(name)->setChecked(true);
    const bool values[] = {s.v1, s.v2, s.clear, s.readOnly, s.archive};
    for (int i = 0; i < 5; ++i)
        h.child<QCheckBox>(Checks[i])->setChecked(values[i]);
    for (int i = 0; i < 10; ++i)
        h.child<QLineEdit>(Texts[i])->setText(s.texts[i]);
    h.child<QComboBox>("ID3v1GENRE")->setCurrentIndex(s.v1Genre);
    h.child<QComboBox>("ID3v2GENRE")->setCurrentIndex(s.v2Genre);
}

// Saves the current controls to path through the button; the path must be new.
void SaveThroughButton(WizardHarness &h, const QString &path)
{
    h.dialogs.fileAnswers << path;
    h.prompts.shown.clear();
    h.click("cmdSAVESCRIPT");
    ASSERT_EQ(Lines(h.prompts.texts()), Lines({Saved}));
}

void LoadThroughButton(WizardHarness &h, const QString &path)
{
    h.dialogs.fileAnswers << path;
    h.prompts.shown.clear();
    h.click("cmdLOADSCRIPT");
}

TEST(Scripts, SaveChangeEverythingLoadBack)
{
    WizardHarness h;
    Apply(h, First());
    const QStringList saved = Controls(h);
    const QString path = h.dir.file(QStringLiteral("jobs/album.ovs"));
    SaveThroughButton(h, path);
    EXPECT_EQ(h.prompts.shown[0].icon, MessageIcon::Information);
    EXPECT_EQ(h.dialogs.asked.last(), QStringLiteral("save|Save Script|") + Filter + QStringLiteral("|ovs|") + MusicOrHome()
                                          + QStringLiteral("/*.ovs"));
    const QByteArray bytes = readAll(path);
    EXPECT_EQ(bytes.size(), ScriptRecord::FileSize);
    EXPECT_TRUE(bytes.startsWith("10"));

    Apply(h, Second());
    ASSERT_NE(Controls(h), saved);
    for (const char *name : {"optEDITID3V2", "optCOPYTOID3V2", "optDELID3V2"})
        ASSERT_TRUE(h.child<QRadioButton>(name)->isEnabled());
    LoadThroughButton(h, path);
    EXPECT_EQ(Lines(h.prompts.texts()), Lines({Loaded}));
    EXPECT_EQ(h.prompts.shown[0].icon, MessageIcon::Information);
    EXPECT_EQ(h.dialogs.asked.last(), QStringLiteral("open|Load Script|") + Filter + QStringLiteral("|ovs|")
                                          + h.dir.file(QStringLiteral("jobs/*.ovs")))
        << "where the script was saved";

    // Back as saved, except that templates lose their outer blanks;
    // "Include ID3v2" came back cleared, and its handler disabled the three options.
    QStringList expected = saved;
    expected.replace(13, QStringLiteral("ID3v1TRACK=%posfol"));
    EXPECT_EQ(Lines(Controls(h)), Lines(expected));
    for (const char *name : {"optEDITID3V2", "optCOPYTOID3V2", "optDELID3V2"})
        EXPECT_FALSE(h.child<QRadioButton>(name)->isEnabled()) << name;
    // A load changes the controls only: the page and the state stay.
    EXPECT_EQ(h.wizard().CurStep, 1);
    EXPECT_EQ(h.visiblePage(), 1);
}

// Files the load refuses as a whole: the message, and not one control changed.
TEST(Scripts, RefusedFileChangesNothing)
{
    WizardHarness h;
    Apply(h, First());
    const QString good = h.dir.file(QStringLiteral("good.ovs"));
    SaveThroughButton(h, good);
    QByteArray otherVersion = readAll(good);
    otherVersion.replace(0, 2, "11");
    const struct {
        const char *name;
        QString path;
    } rows[] = {
        {"another version", h.dir.write(QStringLiteral("v11.ovs"), otherVersion)},
        {"no such file", h.dir.file(QStringLiteral("missing.ovs"))},
        {"a folder", h.dir.path()},
        {"empty file", h.dir.write(QStringLiteral("empty.ovs"), QByteArray())},
    };
    Apply(h, Second());
    const QStringList before = Controls(h);
    for (const auto &row : rows) {
        LoadThroughButton(h, row.path);
        EXPECT_EQ(Lines(h.prompts.texts()), Lines({ReadError})) << row.name;
        EXPECT_EQ(h.prompts.shown.value(0).icon, MessageIcon::Critical) << row.name;
        EXPECT_EQ(Lines(Controls(h)), Lines(before)) << row.name;
    }
    // Cancelling the dialog does nothing at all.
    LoadThroughButton(h, QString());
    EXPECT_TRUE(h.prompts.shown.isEmpty());
}

// A genre position the list does not have: the controls set before it take the script's
// values, the ones from it on keep theirs, and the load ends there without a message.
TEST(Scripts, BadGenrePositionLoadsUpToIt)
{
    WizardHarness h;
    Apply(h, First());
    const QString path = h.dir.file(QStringLiteral("job.ovs"));
    SaveThroughButton(h, path);
    const QStringList first = Controls(h);
    QByteArray bytes = readAll(path);
    bytes[1298] = char(0xE7); // ID3v1Genre = 999
    bytes[1299] = char(0x03);
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();

    Apply(h, Second());
    const QStringList second = Controls(h);
    LoadThroughButton(h, path);
    EXPECT_TRUE(h.prompts.texts().isEmpty()) << h.prompts.texts().join(QLatin1Char('|')).toStdString();
    // Check boxes, options and the ID3v1 texts come from the script (templates trimmed);
    // the ID3v1 genre and everything after it are left as they were.
    QStringList expected = first.mid(0, 18) + second.mid(18);
    expected.replace(13, QStringLiteral("ID3v1TRACK=%posfol"));
    EXPECT_EQ(Lines(Controls(h)), Lines(expected));
}

// A script whose ID3v1 group has no flag set clears the selected option: the group ends
// with none selected, and Next then skips the ID3v1 field page.
TEST(Scripts, GroupWithoutFlagEndsWithNoneSelected)
{
    WizardHarness h;
    ScriptRecord record;
    record.IncludeID3v1 = -1;
    record.IncludeID3v2 = -1;
    record.EditID3v2 = -1;
    record.TestProcess = -1;
    const QString path = h.dir.file(QStringLiteral("none.ovs"));
    ASSERT_TRUE(WriteScriptFile(path, record));
    ASSERT_TRUE(h.child<QRadioButton>("optEDITID3V1")->isChecked());
    LoadThroughButton(h, path);
    EXPECT_EQ(Lines(h.prompts.texts()), Lines({Loaded}));
    for (const char *name : {"optEDITID3V1", "optCOPYTOID3V1", "optDELID3V1"})
        EXPECT_FALSE(h.child<QRadioButton>(name)->isChecked()) << name;
    EXPECT_TRUE(h.child<QRadioButton>("optEDITID3V2")->isChecked());
    h.loadFolder(h.makeMusicFolder(1));
    ASSERT_TRUE(h.nextUntil(3));
    h.next();
    EXPECT_EQ(h.visiblePage(), 12);
}

// A job file keeps every character of every template, outer blanks and length included.
TEST(Scripts, JobFileKeepsEveryCharacter)
{
    WizardHarness h;
    Settings job = First();
    job.texts = {QStringLiteral("  %posfol/%foltotal  "), QString(300, QLatin1Char('x')), QStringLiteral("Кино"),
                 QStringLiteral("東京事変 %folsalb"), QStringLiteral("😀"), QStringLiteral("%filnum"),
                 QStringLiteral("café € „quoted“"), QStringLiteral("\"\\"), QStringLiteral("%foldisc"),
                 QStringLiteral("%m3utotal")};
    Apply(h, job);
    const QStringList saved = Controls(h);
    const QString path = h.dir.file(QStringLiteral("album.ovj"));
    SaveThroughButton(h, path);
    EXPECT_TRUE(readAll(path).contains(QStringLiteral("東京事変 %folsalb").toUtf8()));

    Apply(h, Second());
    ASSERT_NE(Controls(h), saved);
    LoadThroughButton(h, path);
    EXPECT_EQ(Lines(h.prompts.texts()), Lines({Loaded}));
    EXPECT_EQ(Lines(Controls(h)), Lines(saved));
    for (const char *name : {"optEDITID3V2", "optCOPYTOID3V2", "optDELID3V2"})
        EXPECT_FALSE(h.child<QRadioButton>(name)->isEnabled()) << name;
}

// A script record cannot hold the job: refused before the replace question, with what would
// be lost; the file there keeps its bytes.
TEST(Scripts, RecordSaveOfWhatItCannotHoldIsRefused)
{
    WizardHarness h;
    Apply(h, First());
    h.child<QLineEdit>("ID3v2ALBUM")->setText(QStringLiteral("Кино %folsalb"));
    h.child<QLineEdit>("ID3v1TITLE")->setText(QString(257, QLatin1Char('x')));
    const QString path = h.dir.write(QStringLiteral("taken.ovs"), "before");
    h.dialogs.fileAnswers << path;
    h.click("cmdSAVESCRIPT");
    ASSERT_EQ(h.prompts.shown.size(), 1);
    const QString text = h.prompts.shown[0].text;
    EXPECT_EQ(h.prompts.shown[0].icon, MessageIcon::Critical);
    EXPECT_TRUE(text.contains(QStringLiteral("ID3v2 Album template \"Кино %folsalb\": the characters К и н о")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("ID3v1 Title template: 257 characters, of which a script keeps 256")));
    EXPECT_TRUE(text.contains(QStringLiteral("(.ovj)")));
    EXPECT_EQ(readAll(path), QByteArray("before"));
}

// A job file that is broken, of the wrong kind or from a newer program: the reason, and not
// one control changed.
TEST(Scripts, BrokenJobFileChangesNothing)
{
    WizardHarness h;
    Apply(h, First());
    const QStringList before = Controls(h);
    const std::pair<QByteArray, const char *> cases[] = {
        {"{\"format\": \"orvantis-job\", \"version\": 1, \"id3v2\": ", "not valid JSON"},
        {"{\"format\": \"orvantis-job\", \"version\": 1, \"id3v2\": {\"templates\": {\"title\": 1}}}",
         "\"id3v2.templates.title\" must be text"},
        {"{\"format\": \"orvantis-job\", \"version\": 3}", "newer version"},
    };
    for (const auto &[bytes, reason] : cases) {
        LoadThroughButton(h, h.dir.write(QStringLiteral("broken.ovj"), bytes));
        ASSERT_EQ(h.prompts.shown.size(), 1);
        EXPECT_TRUE(h.prompts.shown[0].text.startsWith(ReadError + QStringLiteral("\n\n")));
        EXPECT_TRUE(h.prompts.shown[0].text.contains(QString::fromUtf8(reason))) << h.prompts.shown[0].text.toStdString();
        EXPECT_EQ(h.prompts.shown[0].icon, MessageIcon::Critical);
        EXPECT_EQ(Lines(Controls(h)), Lines(before));
    }
}

TEST(Scripts, OverwriteQuestionNamesTheFileOnly)
{
    struct Row {
        const char *name;
        const char *file;
        bool exists;
        MessageAnswer answer;
        bool written;
    };
    const Row rows[] = {
        {"new file: no question", "new.ovs", false, MessageAnswer::Yes, true},
        {"existing, Yes", "old.ovs", true, MessageAnswer::Yes, true},
        {"existing, No", "old.ovs", true, MessageAnswer::No, false},
        {"existing, Cancel", "old.ovs", true, MessageAnswer::Cancel, false},
        // A hidden name counts as existing too: it must not be replaced without asking.
        {"hidden existing, No", ".hidden.ovs", true, MessageAnswer::No, false},
        {"hidden existing, Yes", ".hidden.ovs", true, MessageAnswer::Yes, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        WizardHarness h;
        const QString path = h.dir.file(QStringLiteral("scripts/") + QLatin1String(row.file));
        const QByteArray old("old content");
        if (row.exists)
            h.dir.write(QStringLiteral("scripts/") + QLatin1String(row.file), old);
        h.dialogs.fileAnswers << path;
        h.prompts.answers = {row.answer, MessageAnswer::Ok};
        h.prompts.shown.clear();
        h.click("cmdSAVESCRIPT");

        QStringList expected;
        if (row.exists)
            expected << QStringLiteral("The Script '") + QLatin1String(row.file)
                            + QStringLiteral("' already exists. Do you want to replace it?");
        if (row.written)
            expected << Saved;
        EXPECT_EQ(Lines(h.prompts.texts()), Lines(expected));
        if (row.exists) {
            EXPECT_EQ(h.prompts.shown[0].icon, MessageIcon::None);
            EXPECT_EQ(h.prompts.shown[0].buttons, MessageButtons::YesNoCancel);
        }
        const QByteArray now = readAll(path);
        if (row.written)
            EXPECT_EQ(now.size(), ScriptRecord::FileSize);
        else
            EXPECT_EQ(now, old);
    }
}

TEST(Scripts, SaveFailures)
{
    WizardHarness h;
    // A folder of that name: asked about (something is there), then the write fails.
    const QString folder = h.dir.file(QStringLiteral("taken.ovs/x")).chopped(2);
    QDir().mkpath(folder);
    h.dialogs.fileAnswers << folder;
    h.prompts.answers = {MessageAnswer::Yes, MessageAnswer::Ok};
    h.click("cmdSAVESCRIPT");
    EXPECT_EQ(Lines(h.prompts.texts()),
              Lines({QStringLiteral("The Script 'taken.ovs' already exists. Do you want to replace it?"), WriteError}));
    EXPECT_EQ(h.prompts.shown.value(1).icon, MessageIcon::Critical);
    EXPECT_TRUE(QFileInfo(folder).isDir());

    // A folder that does not exist.
    h.prompts.shown.clear();
    h.dialogs.fileAnswers << h.dir.path() + QStringLiteral("/none/a.ovs");
    h.click("cmdSAVESCRIPT");
    EXPECT_EQ(Lines(h.prompts.texts()), Lines({WriteError}));

    // Cancelling the dialog: nothing asked, nothing written.
    h.prompts.shown.clear();
    h.click("cmdSAVESCRIPT");
    EXPECT_TRUE(h.prompts.shown.isEmpty());
}

// Each kind of dialog starts where it was last left, also after a restart, and falls back
// to the music folder when that folder is gone.
TEST(Scripts, DialogsStartInTheLastFolderUsed)
{
    WizardHarness h;
    const QString music = h.makeMusicFolder(1, QStringLiteral("Albums/One"));
    const QString lists = h.dir.file(QStringLiteral("Lists"));
    const QString playlist =
        h.dir.write(QStringLiteral("Lists/a.m3u"), (music + QStringLiteral("/01 - Song.mp3\n")).toUtf8());
    const QString scripts = h.dir.file(QStringLiteral("Jobs"));
    ASSERT_TRUE(QDir().mkpath(scripts));

    h.click("cmdLOADSCRIPT");
    h.click("cmdLOADDIR");
    EXPECT_EQ(h.dialogs.asked, (QStringList{QStringLiteral("open|Load Script|") + Filter + QStringLiteral("|ovs|")
                                                + MusicOrHome() + QStringLiteral("/*.ovs"),
                                            QStringLiteral("folder|Select Folder...|") + MusicOrHome()}))
        << "nothing used yet: the music folder";

    h.dialogs.asked.clear();
    h.loadFolder(music);
    h.dialogs.fileAnswers << playlist;
    h.click("cmdLOADM3U");
    h.dialogs.fileAnswers << scripts + QStringLiteral("/job.ovs");
    h.click("cmdSAVESCRIPT");
    h.click("cmdLOADDIR");
    h.click("cmdLOADM3U");
    h.click("cmdLOADSCRIPT");
    EXPECT_EQ(h.dialogs.asked.mid(3),
              (QStringList{QStringLiteral("folder|Select Folder...|") + music,
                           QStringLiteral("open|Load an M3U file...|M3U Playlist Files (*.m3u *.m3u8)|m3u|") + lists
                               + QStringLiteral("/*.m3u"),
                           QStringLiteral("open|Load Script|") + Filter + QStringLiteral("|ovs|") + scripts
                               + QStringLiteral("/*.ovs")}));

    // A restart reads them from the settings file; a folder that is gone is not offered.
    WizardHarness later;
    ASSERT_TRUE(QFile::copy(h.windowSettings, later.windowSettings));
    ASSERT_TRUE(QDir(lists).removeRecursively());
    later.click("cmdLOADDIR");
    later.click("cmdLOADM3U");
    EXPECT_EQ(later.dialogs.asked,
              (QStringList{QStringLiteral("folder|Select Folder...|") + music,
                           QStringLiteral("open|Load an M3U file...|M3U Playlist Files (*.m3u *.m3u8)|m3u|")
                               + MusicOrHome() + QStringLiteral("/*.m3u")}));
}

} // namespace
} // namespace orv::test
