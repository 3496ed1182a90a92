#include "filelist/FileList.h"

#include "OddNames.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <thread>
#include <unistd.h>

using namespace orv;
using orv::test::FakePrompts;
using orv::test::RecordingProgress;
using orv::test::TempDir;

namespace {

const QString kNotAll = QStringLiteral("Not all items in this playlist are pointed to correctly.\r\n"
                                       "This M3U file requires fixing or re-editing.");
const QString kCouldNotOpen = QStringLiteral("Could not open the file or file is empty.    ");
const QString kNotM3u = QStringLiteral("This is not an M3U file.    ");

QStringList read(const QString &playlist, const PatternList &patterns = StartupPatternList())
{
    QStringList out;
    ReadPlaylist(playlist, patterns, out);
    return out;
}

} // namespace

TEST(ReadPlaylist, EntriesCommentsAndLineEnds)
{
    TempDir dir;
    const QString folder = dir.path() + "/lists/";
    struct Row {
        const char *name;
        QByteArray bytes;
        QStringList entries; // relative entries are written with the playlist folder as "@"
    };
    const Row rows[] = {
        {"header and info lines are comments",
         "#EXTM3U\r\n#EXTINF:200,Artist - Song.mp3\r\nMusic/a.mp3\r\n/other/B.MP3\r\n",
         {"@Music/a.mp3", "/other/B.MP3"}},
        {"lone LF ends lines", "#EXTM3U\na.mp3\nb.mp3", {"@a.mp3", "@b.mp3"}},
        {"lone CR ends lines", "#EXTM3U\ra.mp3\rb.mp3\r", {"@a.mp3", "@b.mp3"}},
        {"mixed ends, empty lines", "a.mp3\r\n\r\n\nb.mp3\n\rc.mp3", {"@a.mp3", "@b.mp3", "@c.mp3"}},
        {".mp3 anywhere in the line", "song.MP3.txt\r\nnotes.txt\r\nreadme\r\n", {"@song.MP3.txt"}},
        {"kept exactly as written", " /a.mp3 \r\n../up/x.mp3\r\nsub\\win.mp3\r\n",
         {"@ /a.mp3 ", "@../up/x.mp3", "@sub\\win.mp3"}},
        {"a leading slash is absolute", "//net/a.mp3\r\n", {"//net/a.mp3"}},
        {"only comments", "#EXTM3U\r\n#a.mp3\r\n", {}},
        {"empty file", "", {}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const QString path = dir.write("lists/p.m3u", r.bytes);
        QStringList expected;
        for (const QString &e : r.entries)
            expected << (e.startsWith('@') ? folder + e.mid(1) : e);
        QStringList target{"before"};
        EXPECT_EQ(ReadPlaylist(path, StartupPatternList(), target), !expected.isEmpty());
        EXPECT_EQ(target, QStringList{"before"} + expected);
    }
}

TEST(ReadPlaylist, PatternsAreSearchedWithoutStarsOncePerMatch)
{
    TempDir dir;
    const QString path = dir.write("p.m3u", "/a.mp3\n/b.ogg\n/c.mp3.ogg\n");
    EXPECT_EQ(read(path, {"*.mp3", "*.ogg"}), (QStringList{"/a.mp3", "/b.ogg", "/c.mp3.ogg", "/c.mp3.ogg"}));
    // The line is lower-cased for the search, the pattern is not.
    EXPECT_TRUE(read(path, {"*.MP3"}).isEmpty());
}

TEST(ReadPlaylist, Utf8WhenValidOtherwiseWindows1252)
{
    TempDir dir;
    EXPECT_EQ(read(dir.write("u.m3u", "/M\xC3\xBCsik/\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE.mp3\n")),
              QStringList{QString::fromUtf8("/Müsik/Кино.mp3")});
    EXPECT_EQ(read(dir.write("bom.m3u", "\xEF\xBB\xBF/caf\xC3\xA9.mp3\n")), QStringList{QString::fromUtf8("/café.mp3")});
    EXPECT_EQ(read(dir.write("w.m3u", "/caf\xE9 \x80.mp3\r\n")), QStringList{QString::fromUtf8("/café €.mp3")});
    // A mark in front of text that is not valid UTF-8 is not part of the first entry.
    EXPECT_EQ(read(dir.write("bom-w.m3u", "\xEF\xBB\xBF/caf\xE9.mp3\n")), QStringList{QString::fromUtf8("/café.mp3")});
    // An upper-case non-ASCII letter is lower-cased for the search only.
    EXPECT_EQ(read(dir.write("upper.m3u", "/\xC3\x84.MP3\n")), QStringList{QString::fromUtf8("/Ä.MP3")});
}

TEST(ReadPlaylist, BadInputEndsWithoutCrashOrHang)
{
    TempDir dir;
    // A 100,000-character line holding ".mp3" is one entry; without it, none.
    const QByteArray longLine = "/" + QByteArray(100000, 'x') + ".mp3";
    const QStringList one = read(dir.write("long.m3u", longLine));
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one.first().size(), longLine.size());
    EXPECT_TRUE(read(dir.write("long2.m3u", QByteArray(100000, 'y'))).isEmpty());

    // Binary garbage: every byte value, NULs included, many times over.
    QByteArray garbage;
    for (int round = 0; round < 64; ++round)
        for (int b = 0; b < 256; ++b)
            garbage.append(static_cast<char>((b * 37 + round) & 0xFF));
    QStringList target;
    ReadPlaylist(dir.write("garbage.m3u", garbage), StartupPatternList(), target);
    for (const QString &entry : target)
        EXPECT_FALSE(FileExists(entry));

    QStringList untouched{"x"};
    EXPECT_FALSE(ReadPlaylist(dir.path() + "/missing.m3u", StartupPatternList(), untouched));
    QDir().mkpath(dir.path() + "/folder.m3u");
    EXPECT_FALSE(ReadPlaylist(dir.path() + "/folder.m3u", StartupPatternList(), untouched));
    if (QFile::exists("/dev/zero")) {
        ASSERT_TRUE(QFile::link("/dev/zero", dir.path() + "/zero.m3u"));
        EXPECT_FALSE(ReadPlaylist(dir.path() + "/zero.m3u", StartupPatternList(), untouched));
    }
    EXPECT_EQ(untouched, QStringList{"x"});
}

// A pipe named as a playlist is refused at once; it used to block the open until something
// wrote to it, for ever from a terminal.
TEST(ReadPlaylist, PipeIsRefusedWithoutWaitingForAWriter)
{
    TempDir dir;
    const QByteArray fifo = QFile::encodeName(dir.path() + "/pipe.m3u");
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    auto reading = std::async(std::launch::async, [&] {
        QStringList target;
        return ReadPlaylist(dir.path() + "/pipe.m3u", StartupPatternList(), target);
    });
    const bool ended = reading.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (!ended) {
        // Release the blocked reader (a writer that comes and goes gives it an end of file).
        const int w = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
        if (w >= 0)
            ::close(w);
    }
    EXPECT_TRUE(ended) << "reading a pipe waited for a writer";
    EXPECT_FALSE(reading.get());
}

TEST(CheckConsistency, KeepsExistingEntriesInOrderAndReportsProgress)
{
    TempDir dir;
    const QString a = dir.write("a.mp3", ""), c = dir.write("c.mp3", "");
    QDir().mkpath(dir.path() + "/folder.mp3");
    const QString hidden = dir.write(".h.mp3", "");
    RecordingProgress progress;

    QStringList list{a, dir.path() + "/missing.mp3", c};
    EXPECT_FALSE(CheckConsistency(list, progress));
    EXPECT_EQ(list, (QStringList{a, c}));
    EXPECT_EQ(progress.calls, (QStringList{"busy:1", "repaint", "caption:Checking Consistency...", "range:0:3",
                                           "show", "value:1", "value:2", "value:3", "hide", "busy:0"}));

    QStringList good{a, dir.path() + "/folder.mp3", a}; // a folder counts, duplicates stay
    EXPECT_TRUE(CheckConsistency(good, progress));
    EXPECT_EQ(good.size(), 3);

    QStringList withHidden{hidden};
    EXPECT_FALSE(CheckConsistency(withHidden, progress));
    EXPECT_TRUE(withHidden.isEmpty());
}

TEST(AllFilesExist, LooksAtEveryEntryAndChangesNothing)
{
    TempDir dir;
    const QString a = dir.write("a.mp3", "");
    RecordingProgress progress;
    EXPECT_TRUE(AllFilesExist({}, progress));
    EXPECT_TRUE(AllFilesExist({a, a}, progress));
    const QStringList list{dir.path() + "/gone.mp3", a, a};
    const QStringList copy = list;
    EXPECT_FALSE(AllFilesExist(list, progress));
    EXPECT_FALSE(AllFilesExist({a, a, dir.path() + "/gone.mp3"}, progress));
    EXPECT_EQ(list, copy);
    EXPECT_EQ(progress.calls.first(), "busy:1");
    EXPECT_EQ(progress.calls.last(), "busy:0");
}

// A long run of entries in one folder is checked against one reading of the folder: it
// must answer as asking for each file does, for every kind of entry among them, also in a
// folder whose names can be listed but whose files cannot be examined.
TEST(AllFilesExist, LongFolderAgreesWithAskingEachFile)
{
    TempDir dir;
    QStringList many;
    for (int i = 0; i < 100; ++i) {
        many << dir.write(QStringLiteral("long/%1.mp3").arg(i), "");
        dir.write(QStringLiteral("listed/%1.mp3").arg(i), "");
    }
    const QString folder = dir.path() + "/long/";
    dir.write("long/.hidden.mp3", "");
    dir.write("elsewhere/target.mp3", "");
    QDir().mkpath(folder + "sub");
    ASSERT_EQ(::symlink(QFile::encodeName(dir.path() + "/elsewhere/target.mp3").constData(),
                        QFile::encodeName(folder + "link.mp3").constData()), 0);
    ASSERT_EQ(::symlink("nowhere.mp3", QFile::encodeName(folder + "dangling.mp3").constData()), 0);
    RecordingProgress progress;
    for (const char *name : {"gone.mp3", ".hidden.mp3", "sub", "link.mp3", "dangling.mp3", "*.mp3", "5.mp3"}) {
        const QString entry = folder + QString::fromLatin1(name);
        for (const int at : {0, 50, 100}) {
            QStringList list = many;
            list.insert(at, entry);
            EXPECT_EQ(AllFilesExist(list, progress), FileExists(entry)) << name << " at " << at;
        }
    }
    EXPECT_TRUE(AllFilesExist(many, progress));

    // Names that can be listed, files that cannot be examined: none of them exists.
    QStringList listed;
    for (int i = 0; i < 100; ++i)
        listed << dir.path() + QStringLiteral("/listed/%1.mp3").arg(i);
    test::GiveToNobody(dir.path());
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path() + "/listed").constData(), 0644), 0);
    test::Unprivileged nobody;
    ASSERT_TRUE(nobody.ok());
    EXPECT_FALSE(FileExists(listed.first()));
    EXPECT_FALSE(AllFilesExist(listed, progress));
}

// A check that remembers the last one (or the walk that made the list) reads again only
// the folders changed since, and must still tell every change that matters: a file
// deleted, renamed within the same second, a link's target gone. A file replaced under
// its own name is still there.
TEST(AllFilesExist, RememberedCheckStillTellsEveryChange)
{
    TempDir dir;
    struct statfs fs {};
    ASSERT_EQ(::statfs(QFile::encodeName(dir.path()).constData(), &fs), 0);
    if (fs.f_type != 0xEF53 && fs.f_type != 0x01021994)
        GTEST_SKIP() << "the folder times are not trusted on this file system (" << std::hex << fs.f_type << ")";
    dir.write("elsewhere/target.mp3", "");
    dir.write("elsewhere/new.mp3", "new");
    const char *changes[] = {"delete", "rename", "replace", "link target"};
    for (size_t c = 0; c < std::size(changes); ++c) {
        for (int i = 0; i < 80; ++i)
            dir.write(QStringLiteral("f%1/%2.mp3").arg(c).arg(i), "");
    }
    const QString link = dir.path() + "/f3/link.mp3";
    ASSERT_TRUE(QFile::link(dir.path() + "/elsewhere/target.mp3", link));
    // Folders changed in the last moments are read on every check; these are let settle.
    std::this_thread::sleep_for(std::chrono::milliseconds(2200));

    RecordingProgress progress;
    for (size_t c = 0; c < std::size(changes); ++c) {
        SCOPED_TRACE(changes[c]);
        const QString change = QString::fromLatin1(changes[c]);
        QStringList list;
        FileCheckMemo memo;
        if (change == "link target") {
            // A link among the files: its target can go without the folder changing.
            for (int i = 0; i < 80; ++i)
                list << dir.path() + QStringLiteral("/f3/%1.mp3").arg(i);
            list << link;
            ASSERT_TRUE(AllFilesExist(list, progress, &memo));
            ASSERT_EQ(memo.runs.size(), 1u);
            EXPECT_FALSE(memo.runs[0].trusted);
        } else {
            ScanFolderTree(dir.path() + QStringLiteral("/f%1").arg(c), StartupPatternList(), list, false, &memo);
            ASSERT_EQ(list.size(), 80);
            ASSERT_EQ(memo.runs.size(), 1u);
            EXPECT_TRUE(memo.runs[0].trusted);
            ASSERT_TRUE(AllFilesExist(list, progress, &memo)); // by what the walk saw
            EXPECT_TRUE(memo.runs[0].trusted);
        }
        ASSERT_TRUE(AllFilesExist(list, progress, &memo)); // by the last check
        const QString five = list.at(5);
        bool stillThere = false;
        if (change == "delete") {
            ASSERT_TRUE(QFile::remove(five));
        } else if (change == "rename") {
            ASSERT_EQ(::rename(QFile::encodeName(five).constData(), QFile::encodeName(five + "x").constData()), 0);
        } else if (change == "replace") {
            ASSERT_EQ(::rename(QFile::encodeName(dir.path() + "/elsewhere/new.mp3").constData(),
                               QFile::encodeName(five).constData()), 0);
            stillThere = true;
        } else {
            ASSERT_TRUE(QFile::remove(dir.path() + "/elsewhere/target.mp3"));
        }
        EXPECT_EQ(AllFilesExist(list, progress, &memo), stillThere);
        EXPECT_EQ(AllFilesExist(list, progress, &memo), stillThere); // and again, after the new reading
        // The same entries in another list are checked in full.
        QStringList other = list;
        other.detach();
        EXPECT_EQ(AllFilesExist(other, progress, &memo), stillThere);
    }
}

TEST(LoadPlaylist, OutcomesAndMessages)
{
    TempDir dir;
    dir.write("music/a.mp3", "");
    dir.write("music/b.mp3", "");
    const QString abs = dir.path() + "/music/b.mp3";
    dir.write("lists/good.m3u", "#EXTM3U\n../music/a.mp3\n" + QFile::encodeName(abs) + "\n");
    dir.write("lists/LIST.M3U", "../music/a.mp3\r\n");
    dir.write("lists/list.m3u.txt", "../music/a.mp3\r\n");
    dir.write("lists/one-missing.m3u", "../music/a.mp3\n../music/gone.mp3\n../music/b.mp3\n");
    dir.write("lists/comments.m3u", "#EXTM3U\n#x.mp3\n");
    const QString lists = dir.path() + "/lists/";

    struct Row {
        QString path;
        bool announce;
        bool result;
        QString message;
        MessageIcon icon;
        QStringList list; // afterwards; "old" = the list before the call
    };
    const QString loaded2 = LoadedMessage(2);
    const Row rows[] = {
        {lists + "good.m3u", true, true, loaded2, MessageIcon::Information, {lists + "../music/a.mp3", abs}},
        {lists + "good.m3u", false, true, QString(), MessageIcon::None, {lists + "../music/a.mp3", abs}},
        {lists + "LIST.M3U", true, true, LoadedMessage(1), MessageIcon::Information, {lists + "../music/a.mp3"}},
        {lists + "list.m3u.txt", true, false, kNotM3u, MessageIcon::Critical, {"old"}},
        {QString(), true, false, QString(), MessageIcon::None, {"old"}},
        {lists + "missing.m3u", true, false, kCouldNotOpen, MessageIcon::Critical, {}},
        {lists + "comments.m3u", true, false, kCouldNotOpen, MessageIcon::Critical, {}},
        {lists + "one-missing.m3u", true, false, kNotAll, MessageIcon::Critical, {}},
        // Not files at all: said so, and the list is kept.
        {lists + "pipe.m3u", true, false, "This is not a playlist file (it is a pipe).    ", MessageIcon::Critical, {"old"}},
        {lists + "folder.m3u", true, false, "This is not a playlist file (it is a folder).    ", MessageIcon::Critical,
         {"old"}},
    };
    ASSERT_EQ(::mkfifo(QFile::encodeName(lists + "pipe.m3u").constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(lists + "folder.m3u"));
    for (const Row &r : rows) {
        SCOPED_TRACE(r.path.toStdString());
        FakePrompts prompts;
        RecordingProgress progress;
        FileList list{"old"};
        EXPECT_EQ(LoadPlaylist(r.path, r.announce, StartupPatternList(), list, prompts, progress), r.result);
        EXPECT_EQ(list, r.list);
        if (r.message.isEmpty()) {
            EXPECT_TRUE(prompts.shown.isEmpty());
        } else {
            ASSERT_EQ(prompts.shown.size(), 1);
            EXPECT_EQ(prompts.shown[0].text, r.message);
            EXPECT_EQ(prompts.shown[0].icon, r.icon);
            EXPECT_EQ(prompts.shown[0].buttons, MessageButtons::Ok);
        }
    }
}

TEST(LoadPlaylist, RefusesMoreEntriesThanTheListCanTake)
{
    TempDir dir;
    QByteArray lines;
    for (int i = 0; i <= MaxListEntries; ++i)
        lines += "/nowhere/" + QByteArray::number(i) + ".mp3\n";
    const QString path = dir.write("huge.m3u", lines);
    FakePrompts prompts;
    RecordingProgress progress;
    FileList list{"old"};
    EXPECT_FALSE(LoadPlaylist(path, true, StartupPatternList(), list, prompts, progress));
    EXPECT_EQ(list, QStringList{"old"});
    ASSERT_EQ(prompts.texts().size(), 1);
    EXPECT_TRUE(prompts.texts()[0].contains("32767"));
}
