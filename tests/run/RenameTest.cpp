// Renaming files from their tags: the names a template gives (fields, macros, modifiers,
// characters no share takes, long and non-Latin names), the collisions that stop a run
// before anything moves, and swaps, circles and chains done and undone with the tags.
#include "TestSupport.h"

#include "rename/NameTemplate.h"
#include "rename/RenamePlan.h"
#include "run/JobEngine.h"
#include "run/JobOptions.h"
#include "run/PlaylistRewrite.h"
#include "run/Session.h"
#include "tags/TagAccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace orv;
using namespace orv::test;

namespace {

// Fields that nameOf puts into a record: the ID3v2 artist, title, album and track, plus an ID3v1
// title that is used only when it is not empty.
struct Tags {
    QString artist, title, album, track, v1title;
};

// Parses the template, failing the test on a parse error but expanding it anyway. It then builds a
// cleared record with an ID3v2 tag holding the given fields and expands it with the extension
// "mp3". When error is given, expand's message lands there.
QString nameOf(const QString &templ, const Tags &t, const NameRules &rules = NameRules(), QString *error = nullptr)
{
    QString parseError;
    const NameTemplate parsed = NameTemplate::parse(templ, parseError);
    EXPECT_TRUE(parseError.isEmpty()) << parseError.toStdString();
    TagRecord r;
    ClearTagRecord(r);
    r.V2TAGEXIST = true;
    r.v2artist = t.artist;
    r.v2title = t.title;
    r.v2album = t.album;
    r.v2track = t.track;
    // The record has an ID3v1 tag only when a v1 title is given, so just the "ID3v1 where ID3v2
    // has nothing" row has an old tag to fall back on.
    r.V1TAGEXIST = !t.v1title.isEmpty();
    r.v1title = t.v1title;
    // The context and macro values are default-built, so the record above is the only test data
    // the expansion sees.
    RunContext context;
    MacroValues values;
    const MacroEnvironment env{context, values, r};
    return parsed.expand(r, QStringLiteral("mp3"), env, rules, error);
}

} // namespace

TEST(NameTemplate, TemplatesAndTagValuesGiveSafeNames)
{
    // ascii turns on ASCII spelling. dropping sets the replacement to an empty string, so refused
    // characters vanish instead of becoming '_': "AC/DC" gives "ACDC.mp3".
    NameRules ascii;
    ascii.ascii = true;
    NameRules dropping;
    dropping.replacement = QString();
    struct Row {
        const char *why;
        QString templ;
        Tags tags;
        NameRules rules;
        QString expected;
    };
    // Each row's expected name includes the extension. For example, with track "3/12" the template
    // "%{artist}/%{album}/%{track} %{title}" gives "Band/LP/3 Song.mp3": only the part of the
    // track before its slash is kept, and only the template's own slashes make folders.
    const QList<Row> rows = {
        {"folders from fields, the track before its total", "%{artist}/%{album}/%{track} %{title}",
         {"Band", "Song", "LP", "3/12", ""}, {}, "Band/LP/3 Song.mp3"},
        {"an empty field's folder is left out", "%{artist}/%{album}/%{title}", {"Band", "Song", "", "", ""}, {},
         "Band/Song.mp3"},
        {"a value's slash makes no folder", "%{artist}/%{title}", {"AC/DC", "T.N.T.", "", "", ""}, {}, "AC_DC/T.N.T.mp3"},
        {"characters no share takes", "%{title}", {"", "What? \"Now\" <1>|2*:\\", "", "", ""}, {},
         "What_ _Now_ _1__2___.mp3"},
        {"an empty replacement drops them", "%{artist}", {"AC/DC", "", "", "", ""}, dropping, "ACDC.mp3"},
        {"control characters", "%{title}", {"", QStringLiteral("a\tb\x01" "c"), "", "", ""}, {}, "a_b_c.mp3"},
        {"no trailing dots or blanks; a part of dots goes", "%{artist}/%{title}", {"..", "Song. . ", "", "", ""}, {},
         "Song.mp3"},
        {"the template's own .. and leading slash lead nowhere", "/../%{title}", {"", "Song", "", "", ""}, {},
         "Song.mp3"},
        {"codes inside a value stay text", "%{title}", {"", "%filname $upp", "", "", ""}, {}, "%filname $upp.mp3"},
        {"a modifier changes the values of its part", "$upp%{title}/%{album}", {"", "song", "lp", "", ""}, {},
         "SONG/lp.mp3"},
        {"text tools change the values of their part", "%{artist}$rep{The }{}$und/%{title}$rex{(\\w+) (\\w+)}{$2 $1}$trm",
         {"The_Band", " Night Song ", "", "", ""}, {}, "Band/Song Night.mp3"},
        {"a replacement acts once on the text around the values", "x%{title}$rep{x}{xx}", {"", "ax", "", "", ""}, {},
         "xxaxx.mp3"},
        {"the extension is not doubled", "%{title}.%{ext}", {"", "Song", "", "", ""}, {}, "Song.mp3"},
        {"the extension elsewhere is text", "%{title} [%{ext}]", {"", "Song", "", "", ""}, {}, "Song [mp3].mp3"},
        {"ID3v1 where ID3v2 has nothing", "%{title}", {"", "", "", "", "Old"}, {}, "Old.mp3"},
        {"non-Latin text as it is", "%{artist}/%{title}", {QStringLiteral("Кино"), QStringLiteral("夜の歌"), "", "", ""},
         {}, QStringLiteral("Кино/夜の歌.mp3")},
        {"ASCII: accents dropped, letters spelled", "%{title}", {"", QStringLiteral("Café Ærø Straße"), "", "", ""},
         ascii, "Cafe AEro Strasse.mp3"},
        {"ASCII: what has no spelling is replaced", "%{title}", {"", QStringLiteral("Кино 1"), "", "", ""}, ascii,
         "____ 1.mp3"},
        {"a name Windows keeps for a device", "%{title}", {"", "con", "", "", ""}, {}, "con_.mp3"},
    };
    for (const Row &row : rows) {
        // Labels a failing comparison with its row's reason.
        SCOPED_TRACE(row.why);
        EXPECT_EQ(nameOf(row.templ, row.tags, row.rules), row.expected);
    }
}

TEST(NameTemplate, LongNamesAreCutBetweenCharactersAndKeepTheExtension)
{
    // The three units take 2, 4 and 1 UTF-8 bytes, so the cut is tried where one character spans
    // several bytes as well as where it spans one.
    for (const QString &unit : {QStringLiteral("é"), QStringLiteral("😀"), QStringLiteral("a")}) {
        SCOPED_TRACE(unit.toStdString());
        const QString name = nameOf(QStringLiteral("%{artist}/%{title}"), {unit.repeated(300), unit.repeated(300), "", "", ""});
        const QStringList parts = name.split(QLatin1Char('/'));
        ASSERT_EQ(parts.size(), 2);
        for (const QString &part : parts) {
            const QByteArray bytes = part.toUtf8();
            EXPECT_LE(bytes.size(), MaxPartBytes);
            // With units of up to 4 bytes, a cut made between characters leaves at most 3 bytes
            // unused, so a shorter part means the name was cut too early.
            EXPECT_GT(bytes.size(), MaxPartBytes - 4);
            // If a cut fell inside a character, the bytes would decode to a different string than
            // the part itself.
            EXPECT_EQ(QString::fromUtf8(bytes), part) << "a character was split";
        }
        EXPECT_TRUE(parts.last().endsWith(QLatin1String(".mp3")));
    }
}

TEST(NameTemplate, RefusedTemplatesAndEmptyNames)
{
    // Parsing must refuse an unknown field, an unclosed brace, a slash in a field name, an empty
    // template and a template that is only a slash.
    for (const char *bad : {"%{nofield}/x", "%{title", "%{ti/tle}", "", "/"}) {
        SCOPED_TRACE(bad);
        QString error;
        NameTemplate::parse(QString::fromUtf8(bad), error);
        EXPECT_FALSE(error.isEmpty());
    }
    QString error;
    // The title " . " has nothing left once trailing dots and blanks go, so the last part is
    // empty. The expansion then gives an empty name and an error saying so.
    EXPECT_EQ(nameOf(QStringLiteral("%{artist}/%{title}"), {"Band", " . ", "", "", ""}, {}, &error), QString());
    EXPECT_TRUE(error.contains(QLatin1String("empty name")));
    // Refused replacements here are longer than one character, or are a character a name cannot
    // hold; a single '-' is accepted.
    for (const char *bad : {"ab", "/", "*", " "})
        EXPECT_FALSE(ReplacementRefusal(QString::fromUtf8(bad)).isEmpty()) << bad;
    EXPECT_TRUE(ReplacementRefusal(QStringLiteral("-")).isEmpty());
}

namespace {

// A song whose ID3v2 title (and artist) is set, so the template "%{artist}/%{title}"
// names it.
QString song(const TempDir &dir, const QString &name, const QString &title, const QString &artist = QString())
{
    // Starts from the ID3v2.3-only fixture. Only V2MODIFY is set, so the write changes the ID3v2
    // title and artist and leaves ID3v1 alone.
    const QString path = dir.copyFixture(QStringLiteral("v23only.mp3"), name);
    TagRecord r;
    ClearTagRecord(r);
    EXPECT_TRUE(ReadTagRecord(path, r));
    r.v2title = title;
    r.v2artist = artist;
    r.V2MODIFY = true;
    r.V1MODIFY = false;
    EXPECT_TRUE(WriteTagRecord(path, r));
    return path;
}

// Leaves ID3v1 out of the job, so its only tag change is the ID3v2 album, which may hold macros
// such as "%filname". The parsed template and the root go into the session's rename settings.
void renameJob(Session &s, const QString &root, const QString &templ, const QString &album = QString())
{
    JobOptions o;
    o.includeV1 = false;
    o.v2Album = album;
    s.JobSettings = BuildJobSettings(o).settings;
    QString error;
    s.rename.name = NameTemplate::parse(templ, error);
    s.rename.root = root;
}

// Every file below folder (the journal aside) by its name there, with its bytes.
QMap<QString, QByteArray> filesIn(const QString &folder)
{
    // Keys are paths relative to folder, so two snapshots of the same tree compare equal only when
    // names, nesting and bytes all match.
    QMap<QString, QByteArray> files;
    QDir dir(folder);
    for (const QString &f : dir.entryList(QDir::Files | QDir::Hidden))
        if (!f.endsWith(QLatin1String(".jsonl")))
            files.insert(f, readAll(dir.filePath(f)));
    for (const QString &d : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        // The recursive call gives names relative to the subfolder, so each one is prefixed with
        // the subfolder's name.
        const QMap<QString, QByteArray> below = filesIn(dir.filePath(d));
        for (auto it = below.begin(); it != below.end(); ++it)
            files.insert(d + QLatin1Char('/') + it.key(), it.value());
        // An empty folder is recorded as "name/" with no bytes, so a folder made by a rename and
        // left behind shows up as a difference.
        if (below.isEmpty())
            files.insert(d + QLatin1Char('/'), QByteArray());
    }
    return files;
}

} // namespace

TEST(Rename, CollisionsStopTheRunBeforeAnythingIsWritten)
{
    // titles are given in list order to a.mp3, b.mp3 and so on, all with the artist "Band".
    // prepare, when set, runs after the songs are made and before the job is built.
    struct Case {
        const char *why;
        QStringList titles; // a.mp3, b.mp3, ...
        const char *expected;
        std::function<void(const TempDir &)> prepare;
    };
    const QList<Case> cases = {
        {"two files to one name", {"Same", "Same"}, "would both be named", nullptr},
        {"names that differ only in case", {"Song", "SONG"}, "differ only in case", nullptr},
        {"a name that exists and is no file of the job", {"Taken"}, "exists and is no file of this job",
         [](const TempDir &d) { d.write(QStringLiteral("m/Taken.mp3"), "someone's"); }},
        {"a folder on the way that is a symbolic link", {"Out/Song"}, "symbolic link",
         [](const TempDir &d) {
             // Makes m/Band a symbolic link to another folder, so "%{artist}/%{title}" with the
             // artist "Band" would put the new name through the link.
             QDir().mkpath(d.file(QStringLiteral("elsewhere")));
             ASSERT_EQ(::symlink(QFile::encodeName(d.file(QStringLiteral("elsewhere"))).constData(),
                                 QFile::encodeName(d.file(QStringLiteral("m/Band"))).constData()),
                       0);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        TempDir dir;
        const QString root = dir.file(QStringLiteral("m"));
        QDir().mkpath(root);
        Session s;
        for (int i = 0; i < c.titles.size(); ++i)
            s.fileList << song(dir, QStringLiteral("m/%1.mp3").arg(QChar('a' + i)), c.titles.at(i), QStringLiteral("Band"));
        if (c.prepare)
            c.prepare(dir);
        // A folder of the new names only in the symbolic-link case.
        renameJob(s, root, QString::fromUtf8(c.prepare && QString::fromUtf8(c.why).contains(QLatin1String("link"))
                                                  ? "%{artist}/%{title}"
                                                  : "%{title}"),
                  QStringLiteral("New album"));
        // A snapshot of the whole temporary folder. The journal is skipped by filesIn and is
        // checked on its own below.
        const QMap<QString, QByteArray> before = filesIn(dir.path());
        Progress progress;
        JobListener listener;
        JobEngine engine(s, progress);
        // test reports the rename problems without touching files. run must then report the same
        // single problem, fail, and leave every byte and name as it was.
        const RunResult tested = engine.test(listener);
        ASSERT_EQ(tested.renameProblems.size(), 1);
        EXPECT_TRUE(tested.renameProblems.first().contains(QLatin1String(c.expected)))
            << tested.renameProblems.first().toStdString();
        // Each case's problem arises at the first file, so its text must name a.mp3.
        EXPECT_TRUE(tested.renameProblems.first().contains(QLatin1String("a.mp3")));
        JobEngine::JournalPlace place;
        place.path = dir.file(QStringLiteral("undo.jsonl"));
        const RunResult run = engine.run(listener, place);
        EXPECT_FALSE(run.ok());
        EXPECT_EQ(run.renameProblems, tested.renameProblems);
        EXPECT_EQ(filesIn(dir.path()), before) << "something was written or moved";
        // A run stopped by rename problems leaves no journal for undo.
        EXPECT_FALSE(QFile::exists(place.path));
    }
}

TEST(Rename, ASymbolicLinkThatWouldLeadNowhereStopsTheRun)
{
    struct Case {
        const char *why;
        // The target is read relative to m/links. An empty target means the link holds the real
        // file's absolute path.
        const char *linkTarget; // from m/links/l.mp3
        bool targetListed;
        const char *templ;
        const char *expected;
    };
    const QList<Case> cases = {
        {"a relative link moved to another folder", "../real/a.mp3", false, "Out/%filname", "from its own folder"},
        {"a link whose file the job renames too", "", true, "%folp1 %filname", "renames too"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        TempDir dir;
        const QString root = dir.file(QStringLiteral("m"));
        const QString real = song(dir, QStringLiteral("m/real/a.mp3"), QStringLiteral("A"));
        QDir().mkpath(dir.file(QStringLiteral("m/links")));
        const QString link = dir.file(QStringLiteral("m/links/l.mp3"));
        // A first character of zero means the empty target, so the link gets the absolute path of
        // the real file.
        const QString target = *c.linkTarget ? QString::fromUtf8(c.linkTarget) : real;
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
        Session s;
        if (c.targetListed)
            s.fileList << real;
        s.fileList << link;
        renameJob(s, root, QString::fromUtf8(c.templ), QStringLiteral("New album"));
        const QMap<QString, QByteArray> before = filesIn(dir.path());
        Progress progress;
        JobListener listener;
        JobEngine engine(s, progress);
        const RunResult tested = engine.test(listener);
        ASSERT_EQ(tested.renameProblems.size(), 1);
        EXPECT_TRUE(tested.renameProblems.first().contains(QLatin1String(c.expected)))
            << tested.renameProblems.first().toStdString();
        JobEngine::JournalPlace place;
        place.path = dir.file(QStringLiteral("undo.jsonl"));
        EXPECT_FALSE(engine.run(listener, place).ok());
        EXPECT_EQ(filesIn(dir.path()), before) << "something was written or moved";
        // After the refused run the link still leads to the real file, compared through its
        // canonical path.
        EXPECT_EQ(QFileInfo(link).symLinkTarget(), QFileInfo(real).canonicalFilePath());
    }
}

TEST(Rename, SwapsCirclesAndChainsAreRenamedAndUndoneWithTheirTags)
{
    TempDir dir;
    const QString root = dir.file(QStringLiteral("m"));
    Session s;
    // a <-> b; c -> d -> e -> c; f -> g -> h; i into new folders; j keeps its name; k only
    // changes case. (Where case is not told apart, the last goes through a temporary name:
    // no such file system can be mounted here.)
    const QList<QPair<QString, QString>> songs = {{"a", "b"}, {"b", "a"}, {"c", "d"}, {"d", "e"}, {"e", "c"},
                                                  {"f", "g"}, {"g", "h"}, {"i", "New/Deep/i2"}, {"j", "j"},
                                                  {"k", "K"}};
    // Maps each file's name under root to the name it should have after the run.
    QMap<QString, QString> newName;
    // A title with slashes gives the artist from its first two parts and the title from the last.
    // For "New/Deep/i2" the artist is "New/Deep" and the title is "i2"; every other title gives an
    // empty artist, so no folder.
    for (const auto &[from, title] : songs) {
        const QStringList parts = title.split(QLatin1Char('/'));
        s.fileList << song(dir, QStringLiteral("m/%1.mp3").arg(from), parts.last(),
                           parts.size() > 1 ? parts.first() + QLatin1Char('/') + parts.at(1) : QString());
        newName.insert(from + QStringLiteral(".mp3"), title + QStringLiteral(".mp3"));
    }
    // The artist field gives the folders: "New/Deep" has its slash replaced, one folder.
    newName[QStringLiteral("i.mp3")] = QStringLiteral("New_Deep/i2.mp3");
    // The album template writes each file's old name into its tag, which is how each file is later
    // matched to the name it had.
    renameJob(s, root, QStringLiteral("%{artist}/%{title}"), QStringLiteral("Album %filname"));
    const QMap<QString, QByteArray> before = filesIn(root);

    Progress progress;
    JobListener listener;
    JobEngine engine(s, progress);
    JobEngine::JournalPlace place;
    place.path = dir.file(QStringLiteral("undo.jsonl"));
    const RunResult run = engine.run(listener, place);
    ASSERT_TRUE(run.ok()) << run.error.toStdString() << run.renameProblems.join(' ').toStdString();
    // Ten files, and j keeps its name, so nine moves. k's change of case alone counts as a move.
    EXPECT_EQ(run.renamed, 9);
    const QMap<QString, QByteArray> after = filesIn(root);
    // The same count before and after shows the swap, circle and chain lost and doubled nothing.
    // The new folder holds i2, so it adds no empty-folder entry.
    ASSERT_EQ(after.size(), before.size()) << QStringList(after.keys()).join(' ').toStdString();
    for (auto it = before.begin(); it != before.end(); ++it) {
        const QString now = newName.value(it.key());
        ASSERT_TRUE(after.contains(now)) << now.toStdString();
        // chopped(4) drops ".mp3" from the old name, which the album must repeat.
        TagRecord r;
        ClearTagRecord(r);
        ASSERT_TRUE(ReadTagRecord(root + QLatin1Char('/') + now, r));
        // Written before it moved: the album names the file it was.
        EXPECT_EQ(r.v2album.text(), QStringLiteral("Album ") + it.key().chopped(4));
    }

    // Undo must move all nine back and restore each tag. New_Deep must be removed too, since
    // filesIn would list it as an empty folder.
    const UndoResult undo = engine.undo(place.path, true);
    EXPECT_TRUE(undo.ok) << undo.messages.join('\n').toStdString();
    EXPECT_EQ(undo.movedBack, 9);
    EXPECT_EQ(filesIn(root), before) << "names, bytes or the made folders are not as they were";
}

TEST(Rename, UndoPutsTheTagsBackWhereTheFileIsAndKeepsAFolderInUse)
{
    TempDir dir;
    const QString root = dir.file(QStringLiteral("m"));
    Session s;
    const QString a = song(dir, QStringLiteral("m/a.mp3"), QStringLiteral("Song"), QStringLiteral("Band"));
    const QByteArray original = readAll(a);
    s.fileList << a;
    renameJob(s, root, QStringLiteral("%{artist}/%{title}"), QStringLiteral("Changed"));
    Progress progress;
    JobListener listener;
    JobEngine engine(s, progress);
    JobEngine::JournalPlace place;
    place.path = dir.file(QStringLiteral("undo.jsonl"));
    ASSERT_TRUE(engine.run(listener, place).ok());
    // Someone takes the old name and puts a file in the new folder.
    dir.write(QStringLiteral("m/a.mp3"), "someone else's");
    dir.write(QStringLiteral("m/Band/notes.txt"), "mine");

    // a.mp3 is now taken, so undo cannot move the file back and reports it. It still restores the
    // tags at the file's new place and keeps Band, which now holds notes.txt.
    const UndoResult undo = engine.undo(place.path, true);
    EXPECT_FALSE(undo.ok);
    EXPECT_TRUE(undo.messages.join('\n').contains(QLatin1String("is taken")));
    // The album "Changed" was undone where the file stayed, giving the bytes from before the run.
    EXPECT_EQ(readAll(root + QStringLiteral("/Band/Song.mp3")), original) << "its tags were not put back where it is";
    EXPECT_EQ(readAll(root + QStringLiteral("/a.mp3")), QByteArray("someone else's"));
    EXPECT_EQ(readAll(root + QStringLiteral("/Band/notes.txt")), QByteArray("mine"));
}

TEST(Rename, FilesInManyFoldersEachMoveIntoANewFolderOfTheirOwn)
{
    // More folders than the renames keep open at once.
    TempDir dir;
    Session s;
    // Only the first file is tagged through song. The other 299 are byte copies, each in a folder
    // of its own from f1 to f299.
    const QString first = song(dir, QStringLiteral("f0/x.mp3"), QStringLiteral("Song"));
    const QByteArray bytes = readAll(first);
    s.fileList << first;
    for (int i = 1; i < 300; ++i)
        s.fileList << dir.write(QStringLiteral("f%1/x.mp3").arg(i), bytes);
    // With no root the new name is placed under each file's own folder, which the check below
    // reads as f<i>/Sub/Song.mp3.
    renameJob(s, QString(), QStringLiteral("Sub/%{title}"));
    Progress progress;
    JobListener listener;
    JobEngine engine(s, progress);
    JobEngine::JournalPlace place;
    place.path = dir.file(QStringLiteral("undo.jsonl"));
    const RunResult run = engine.run(listener, place);
    // On failure the first failure's message is shown.
    EXPECT_TRUE(run.ok()) << (run.failures.isEmpty() ? "" : run.failures.first().second.toStdString());
    EXPECT_EQ(run.renamed, 300);
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(readAll(dir.file(QStringLiteral("f%1/Sub/Song.mp3").arg(i))), bytes) << i;
}

TEST(Rename, PlaylistIsWrittenAnewWithTheNewNamesAndUndoneWithThem)
{
    TempDir dir;
    const QString root = dir.file(QStringLiteral("m"));
    const QString a = song(dir, QStringLiteral("m/a.mp3"), QStringLiteral("Song A"), QStringLiteral("Band"));
    const QString b = song(dir, QStringLiteral("m/sub/b.mp3"), QStringLiteral("Song B"));
    // A mark, a comment, line ends of two kinds, a relative and an absolute entry.
    const QByteArray list = "\xEF\xBB\xBF#EXTM3U\r\na.mp3\r\n" + QFile::encodeName(b) + "\n";
    const QString playlist = dir.write(QStringLiteral("m/list.m3u"), list);
    // An old time, which undo gives back with the bytes.
    const struct timespec old[2] = {{1500000000, 123456789}, {1500000000, 123456789}};
    // Sets both times to a fixed moment, so the stat after undo can tell that undo put the
    // modification time back.
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(playlist).constData(), old, 0), 0);
    Session s;
    s.fileList << a << b;
    // No root: a moves to m/Band/Song A.mp3. b has no artist, so its empty folder part is left out
    // and it becomes m/sub/Song B.mp3.
    renameJob(s, QString(), QStringLiteral("%{artist}/%{title}"));
    s.rename.playlist = playlist;
    Progress progress;
    JobListener listener;
    JobEngine engine(s, progress);
    JobEngine::JournalPlace place;
    place.path = dir.file(QStringLiteral("undo.jsonl"));
    const RunResult run = engine.run(listener, place);
    ASSERT_TRUE(run.ok()) << (run.failures.isEmpty() ? "" : run.failures.first().second.toStdString());
    // The relative entry stays relative and the absolute one absolute. The mark, the comment and
    // each line's own ending are kept.
    EXPECT_EQ(readAll(playlist), "\xEF\xBB\xBF#EXTM3U\r\nBand/Song A.mp3\r\n" + QFile::encodeName(root)
                                     + "/sub/Song B.mp3\n");
    const UndoResult undo = engine.undo(place.path, true);
    EXPECT_TRUE(undo.ok) << undo.messages.join('\n').toStdString();
    EXPECT_EQ(readAll(playlist), list);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(playlist).constData(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1500000000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 123456789);
    EXPECT_TRUE(QFile::exists(a) && QFile::exists(b));
}

TEST(Rename, WindowsPlaylistThatCannotHoldANewNameStopsTheRenames)
{
    QByteArray out;
    QString error;
    // Old absolute paths map to new ones. Both entries resolve against the playlist's folder /m.
    const QHash<QString, QString> to = {{QStringLiteral("/m/caf\u00E9.mp3"), QStringLiteral("/m/caf\u00E9 2.mp3")},
                                        {QStringLiteral("/m/b.mp3"), QStringLiteral("/m/\u041A\u0438\u043D\u043E.mp3")}};
    // Windows-1252 ("café" as one byte): the first new name fits, the second does not.
    ASSERT_TRUE(RewrittenPlaylist(QStringLiteral("/m/l.m3u"), "caf\xE9.mp3\r\n", to, out, error));
    EXPECT_EQ(out, QByteArray("caf\xE9 2.mp3\r\n"));
    // b.mp3's new name is Cyrillic, which Windows-1252 cannot hold, so the rewrite fails with an
    // error naming that encoding.
    EXPECT_FALSE(RewrittenPlaylist(QStringLiteral("/m/l.m3u"), "caf\xE9.mp3\r\nb.mp3\r\n", to, out, error));
    EXPECT_TRUE(error.contains(QLatin1String("Windows-1252"))) << error.toStdString();
}
