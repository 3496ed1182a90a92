#include "filelist/FileList.h"
#include "filelist/NaturalOrder.h"
#include "filelist/Wildcard.h"

#include "OddNames.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace orv;
using orv::test::FakePrompts;
using orv::test::RecordingProgress;
using orv::test::TempDir;

namespace {

// Creates empty files (and their folders) below root: a walk only looks at names.
void touch(const TempDir &dir, const QStringList &relatives)
{
    for (const QString &r : relatives)
        dir.write(r, QByteArray());
}

// The list with root's path taken off the front of each entry.
QStringList relative(const QStringList &list, const QString &root)
{
    QStringList out;
    for (const QString &p : list)
        out << (p.startsWith(root + '/') ? p.mid(root.size() + 1) : QStringLiteral("<outside>") + p);
    return out;
}

} // namespace

TEST(PathHelpers, SplitAtTheLastSeparatorAndDot)
{
    struct Row {
        const char *path, *extension, *name, *folder;
    };
    const Row rows[] = {
        {"/music/a/b.mp3", ".mp3", "b.mp3", "/music/a/"},
        {"b.mp3", ".mp3", "b.mp3", ""},
        {"/my.music/readme", ".music/readme", "readme", "/my.music/"}, // the dot search covers folders
        {"/music/a.b.MP3", ".MP3", "a.b.MP3", "/music/"},
        {"/music/", "", "", "/music/"},
        {"noext", "", "noext", ""},
        {"", "", "", ""},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.path);
        const QString p = QString::fromUtf8(r.path);
        EXPECT_EQ(ExtensionOf(p), QString::fromUtf8(r.extension));
        EXPECT_EQ(FileNameOf(p), QString::fromUtf8(r.name));
        EXPECT_EQ(FolderOf(p), QString::fromUtf8(r.folder));
        EXPECT_EQ(FolderOf(p) + FileNameOf(p), p);
    }
}

TEST(NaturalOrder, ReadsNumbersAsNumbers)
{
    // Each row: a before b.
    const std::pair<const char *, const char *> before[] = {
        {"track2.mp3", "track10.mp3"},
        {"2 - b.mp3", "10 - a.mp3"},
        {"a.mp3", "B.mp3"},          // case ignored
        {"B.mp3", "b.mp3"},          // equal ignoring case: exact name breaks the tie
        {"7.mp3", "007.mp3"},        // equal value: shorter run first
        {"007.mp3", "8.mp3"},
        {"a1.mp3", "a.mp3"},         // run by run: "a" is shorter than "a.mp"
        {"x99999999999999999999998", "x99999999999999999999999"}, // beyond any integer type
        {"x9", "x10000000000000000000000"},
        {"10.mp3", "a.mp3"},         // digits sort before letters
    };
    for (const auto &[a, b] : before) {
        SCOPED_TRACE(std::string(a) + " < " + b);
        EXPECT_LT(CompareNatural(QString::fromUtf8(a), QString::fromUtf8(b)), 0);
        EXPECT_GT(CompareNatural(QString::fromUtf8(b), QString::fromUtf8(a)), 0);
    }
    EXPECT_EQ(CompareNatural(QStringLiteral("same"), QStringLiteral("same")), 0);

    std::vector<QString> names{"Track 10.mp3", "track 1.mp3", "Track 2.mp3", "track 01.mp3", "intro.mp3"};
    SortNatural(names);
    EXPECT_EQ(QStringList(names.begin(), names.end()),
              (QStringList{"intro.mp3", "track 1.mp3", "track 01.mp3", "Track 2.mp3", "Track 10.mp3"}));
}

TEST(Wildcard, MatchesIgnoringCase)
{
    struct Row {
        const char *pattern, *name;
        bool match;
    };
    const Row rows[] = {
        {"*.mp3", "a.MP3", true},     {"*.mp3", "a.mp3.txt", false}, {"*.mp3", ".mp3", true},
        {"?.mp3", "a.mp3", true},     {"?.mp3", "ab.mp3", false},    {"a*b*c", "aXXbYYc", true},
        {"a*b*c", "aXXbYY", false},   {"*", "anything", true},       {"[a].mp3", "[A].MP3", true},
        {"*[a].mp3", "x.mp3", false}, {"Ä*.mp3", "äx.MP3", true},    {"?.mp3", "😀.mp3", true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.pattern) + " / " + r.name);
        EXPECT_EQ(Wildcard(QString::fromUtf8(r.pattern)).matches(QString::fromUtf8(r.name)), r.match);
    }
}

TEST(FileExists, FilesAndFoldersButNotHiddenOrMalformed)
{
    TempDir dir;
    touch(dir, {"a.mp3", ".hidden.mp3", "sub/b.mp3", ".hiddendir/c.mp3"});
    const QString root = dir.path();
    QDir().mkpath(root + "/.hiddendir");
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/pipe.mp3").constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(root + "/a.mp3", root + "/link.mp3"));
    ASSERT_TRUE(QFile::link(root + "/gone.mp3", root + "/dangling.mp3"));

    struct Row {
        QString path;
        bool exists;
    };
    const Row rows[] = {
        {root + "/a.mp3", true},
        {root + "/sub", true},
        {root + "/sub/", true},
        {root + "/link.mp3", true},
        {root + "/.hiddendir/c.mp3", true},   // only the last name counts
        {root + "/.hidden.mp3", false},
        {root + "/.hiddendir", false},
        {root + "/missing.mp3", false},
        {root + "/dangling.mp3", false},
        {root + "/pipe.mp3", false},          // not a normal entry
        {root + "/a.mp3/x", false},
        {QString(), false},
        {root + "/a.mp3" + QChar(0) + "junk", false}, // a NUL must not cut the path short
        {root + "/*.mp3", true},
        {root + "/S*", true},                 // a folder matches, case ignored
        {root + "/*.wav", false},
        {root + "/.hidden*", false},
        {root + "/su?/b.mp3", false},         // wildcards only in the last name
        {root + "/nofolder/*.mp3", false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.path.toStdString());
        EXPECT_EQ(FileExists(r.path), r.exists);
    }
}

TEST(ScanFolderTree, FilesFirstThenEachSubFolderTreeInNaturalOrder)
{
    TempDir dir;
    touch(dir, {"A/a10.mp3", "A/a2.mp3", "A/notes.txt", "A/C/c1.mp3", "A/C/D/d1.mp3", "A/B/b1.MP3",
                "A/B10/x.mp3", "A/B9/y.mp3", "A/.hidden.mp3", "A/.h/inhidden.mp3", "A/E/empty.txt",
                "A/F.mp3/notafile.txt"});
    const QString a = dir.path() + "/A";
    QStringList list{"kept"};
    ScanFolderTree(a, StartupPatternList(), list, true);
    EXPECT_EQ(relative(list.mid(1), a),
              (QStringList{"a2.mp3", "a10.mp3", ".h/inhidden.mp3", "B/b1.MP3", "B9/y.mp3", "B10/x.mp3",
                           "C/c1.mp3", "C/D/d1.mp3"}));
    EXPECT_EQ(list.first(), "kept"); // appends only

    QStringList flat;
    ScanFolderTree(a + "/", StartupPatternList(), flat, false); // a trailing separator is not doubled
    EXPECT_EQ(flat, (QStringList{a + "/a2.mp3", a + "/a10.mp3"}));

    // Every pattern in every folder, in list order: a file matching two is listed twice.
    QStringList twice;
    ScanFolderTree(a + "/C", {"*.mp3", "c*"}, twice, false);
    EXPECT_EQ(relative(twice, a), (QStringList{"C/c1.mp3", "C/c1.mp3"}));

    QStringList none;
    ScanFolderTree(dir.path() + "/missing", StartupPatternList(), none, true);
    EXPECT_TRUE(none.isEmpty());
}

// Checked as the unprivileged user "nobody" (permission bits do not stop root).
TEST(ScanFolderTree, WhatCannotBeReachedIsLeftOutAndTheGateAgrees)
{
    TempDir dir;
    touch(dir, {"A/a.mp3", "A/locked/l.mp3", "A/locked/deeper/d.mp3", "A/listed/l.mp3",
                "A/listed/deeper/d.mp3", "A/z/z.mp3"});
    test::GiveToNobody(dir.path());
    // "locked" cannot be listed; "listed" can be listed but not entered (after a careless
    // chmod -R 644): its names are there, its files cannot be examined or opened.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path() + "/A/locked").constData(), 0), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path() + "/A/listed").constData(), 0644), 0);
    test::Unprivileged nobody;
    ASSERT_TRUE(nobody.ok());

    QStringList list;
    ScanFolderTree(dir.path() + "/A", StartupPatternList(), list, true);
    EXPECT_EQ(relative(list, dir.path() + "/A"), (QStringList{"a.mp3", "z/z.mp3"}));
    test::RecordingProgress progress;
    EXPECT_TRUE(AllFilesExist(list, progress));
    EXPECT_FALSE(FileExists(dir.path() + "/A/listed/l.mp3"));
    EXPECT_EQ(CountFolderMatches(dir.path() + "/A/locked", "*.mp3"), 0);
    EXPECT_FALSE(FileExists(dir.path() + "/A/listed/*.mp3"));

    // The gate still tells a file that went away after the list was made.
    ASSERT_EQ(::unlink(QFile::encodeName(dir.path() + "/A/z/z.mp3").constData()), 0);
    EXPECT_FALSE(AllFilesExist(list, progress));
}

// Links inside the chosen folder are followed, each real folder once; a link that leads
// out of it (to "/", to another user's files) is left out, file or folder.
TEST(ScanFolderTree, SymbolicLinksAreFollowedOnceInsideTheFolderOnly)
{
    TempDir dir;
    touch(dir, {"A/a.mp3", "A/sub/s.mp3", "A/other/x.mp3", "outside/o.mp3", "A-sibling/p.mp3"});
    const QString a = dir.path() + "/A";
    ASSERT_TRUE(QFile::link(a, a + "/sub/loop"));                          // back to the top
    ASSERT_TRUE(QFile::link(a + "/sub", a + "/sub/self"));                 // to itself
    ASSERT_TRUE(QFile::link(a + "/other", a + "/sub/via"));                // to a folder inside
    ASSERT_TRUE(QFile::link(a + "/a.mp3", a + "/sub/c.mp3"));              // to a file inside
    ASSERT_TRUE(QFile::link(dir.path() + "/outside", a + "/zlinked"));     // a folder elsewhere
    ASSERT_TRUE(QFile::link(dir.path() + "/outside/o.mp3", a + "/b.mp3")); // a file elsewhere
    ASSERT_TRUE(QFile::link(dir.path() + "/A-sibling", a + "/sib"));       // shares the name's start
    ASSERT_TRUE(QFile::link("/", a + "/root"));                            // everything
    ASSERT_TRUE(QFile::link(a + "/gone", a + "/dangling.mp3"));

    QStringList list;
    ScanFolderTree(a, StartupPatternList(), list, true);
    EXPECT_EQ(relative(list, a), (QStringList{"a.mp3", "other/x.mp3", "sub/c.mp3", "sub/s.mp3"}));

    // Chosen through a link itself: the folder it resolves to is the boundary.
    ASSERT_TRUE(QFile::link(a, dir.path() + "/chosen"));
    QStringList viaLink;
    ScanFolderTree(dir.path() + "/chosen", StartupPatternList(), viaLink, true);
    EXPECT_EQ(relative(viaLink, dir.path() + "/chosen"),
              (QStringList{"a.mp3", "other/x.mp3", "sub/c.mp3", "sub/s.mp3"}));
}

TEST(ScanFolder, OneFolderOnePattern)
{
    TempDir dir;
    touch(dir, {"x/2.mp3", "x/10.MP3", "x/.h.mp3", "x/sub/s.mp3", "x/a.wav"});
    QDir().mkpath(dir.path() + "/x/folder.mp3");
    QStringList list;
    ScanFolder(dir.path() + "/x", "*.mp3", list);
    EXPECT_EQ(relative(list, dir.path() + "/x"), (QStringList{"2.mp3", "10.MP3"}));
}

TEST(LoadFolder, FillsTheListAndSaysHowMany)
{
    TempDir dir;
    touch(dir, {"top/sub/1.mp3", "top/sub/2.mp3", "empty/readme.txt"});
    FakePrompts prompts;
    RecordingProgress progress;
    FileList list{"old"};

    EXPECT_TRUE(LoadFolder(dir.path() + "/top", StartupPatternList(), list, prompts, progress));
    EXPECT_EQ(relative(list, dir.path() + "/top"), (QStringList{"sub/1.mp3", "sub/2.mp3"}));
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].text, "Loaded 2 items for processing.    ");
    EXPECT_EQ(prompts.shown[0].icon, MessageIcon::Information);
    EXPECT_EQ(progress.calls.first(), "busy:1");
    EXPECT_EQ(progress.calls.last(), "busy:0");

    EXPECT_FALSE(LoadFolder(dir.path() + "/empty", StartupPatternList(), list, prompts, progress));
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(prompts.shown.last().text, "No MP3 files found in this folder.    ");
    EXPECT_EQ(prompts.shown.last().icon, MessageIcon::Critical);
}

TEST(LoadFolder, RefusesMoreFilesThanTheListCanTakeAndKeepsTheOldList)
{
    TempDir dir;
    const QString big = dir.path() + "/big";
    ASSERT_TRUE(QDir().mkpath(big));
    for (int i = 0; i <= MaxListEntries; ++i) {
        const int fd = ::open(QFile::encodeName(big + QStringLiteral("/%1.mp3").arg(i)).constData(),
                              O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    FakePrompts prompts;
    RecordingProgress progress;
    FileList list{"/earlier/a.mp3"};
    EXPECT_FALSE(LoadFolder(big, StartupPatternList(), list, prompts, progress));
    EXPECT_EQ(list, QStringList{"/earlier/a.mp3"});
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].text.contains("32768")) << prompts.shown[0].text.toStdString();
    EXPECT_TRUE(prompts.shown[0].text.contains("32767"));
    EXPECT_EQ(prompts.shown[0].icon, MessageIcon::Critical);

    // Exactly at the limit is fine.
    ASSERT_TRUE(QFile::remove(big + "/0.mp3"));
    EXPECT_TRUE(LoadFolder(big, StartupPatternList(), list, prompts, progress));
    EXPECT_EQ(list.size(), MaxListEntries);
    EXPECT_EQ(list.first(), big + "/1.mp3");
    EXPECT_EQ(list.last(), big + "/32767.mp3");
}

// The count must agree with the listing it replaces, whatever the folder holds.
TEST(CountFolderMatches, CountsWhatScanFolderLists)
{
    TempDir dir;
    touch(dir, {"x/2.mp3", "x/10.MP3", "x/.h.mp3", "x/sub/s.mp3", "x/a.wav", "target/t.mp3"});
    QDir().mkpath(dir.path() + "/x/folder.mp3");
    const QString x = dir.path() + "/x";
    ASSERT_TRUE(QFile::link(dir.path() + "/target/t.mp3", x + "/linked.mp3")); // counts as a file
    ASSERT_TRUE(QFile::link(dir.path() + "/target", x + "/dir.mp3"));          // a folder: not counted
    ASSERT_TRUE(QFile::link(x + "/gone", x + "/dangling.mp3"));               // leads nowhere
    ASSERT_EQ(::mkfifo(QFile::encodeName(x + "/pipe.mp3").constData(), 0644), 0);

    for (const QString &pattern : {QStringLiteral("*.mp3"), QStringLiteral("?.MP3"), QStringLiteral("*")}) {
        QStringList list;
        ScanFolder(x, pattern, list);
        EXPECT_EQ(CountFolderMatches(x, pattern), list.size()) << pattern.toStdString();
        EXPECT_EQ(CountFolderMatches(x + "/", pattern), list.size()) << pattern.toStdString();
    }
    EXPECT_EQ(CountFolderMatches(x, "*.mp3"), 3);
    EXPECT_EQ(CountFolderMatches(dir.path() + "/missing", "*.mp3"), 0);
    EXPECT_EQ(CountFolderMatches(x + "/2.mp3", "*.mp3"), 0); // a file, not a folder
}
