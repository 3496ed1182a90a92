// Names that are bytes rather than text: listed, found and loaded exactly as they are.
#include "filelist/FileList.h"

#include "OddNames.h"
#include "TestSupport.h"
#include "platform/PathCodec.h"
#include "tags/TagAccess.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace orv;
using namespace orv::test;

namespace {

QSet<QByteArray> exact(const QStringList &paths)
{
    QSet<QByteArray> out;
    for (const QString &p : paths)
        out.insert(EncodePath(p));
    return out;
}

} // namespace

TEST(ExactPaths, TheWalkListsEveryNameAsItsBytesAndEachCanBeRead)
{
    TempDir dir;
    const OddNamesTree tree = MakeOddNamesTree(dir);
    QStringList list;
    ScanFolderTree(tree.root, StartupPatternList(), list, true);
    EXPECT_EQ(exact(list), QSet<QByteArray>(tree.files.begin(), tree.files.end()));
    EXPECT_EQ(list.size(), tree.files.size());
    RecordingProgress progress;
    EXPECT_TRUE(AllFilesExist(list, progress));
    for (const QString &path : list) {
        EXPECT_TRUE(FileExists(path)) << DisplayPath(path).toStdString();
        TagRecord record;
        EXPECT_TRUE(ReadTagRecord(path, record)) << DisplayPath(path).toStdString();
        EXPECT_EQ(CountFolderMatches(FolderOf(path), "*.mp3"), FolderOf(path).endsWith("misc/") ? 3 : 1);
    }
    // A wildcard finds a name that is not UTF-8 as well.
    EXPECT_TRUE(FileExists(DecodePath(EncodePath(tree.root) + "/Caf\xE9 - Alb\xFAm [L\xE1" "bel]/*caf?.mp3")));
}

TEST(ExactPaths, Windows1252PlaylistResolvesToTheFilesTheWalkLists)
{
    TempDir dir;
    const QByteArray root = EncodePath(dir.path());
    // One file kept under its Latin-1 name, one whose name was converted to UTF-8 on copying.
    WriteExact(root + "/music/caf\xE9.mp3", "a");
    WriteExact(root + "/music/na\xC3\xAFve.mp3", "b");
    WriteExact(root + "/list.m3u", "#EXTM3U\r\nmusic/caf\xE9.mp3\r\nmusic/na\xEFve.mp3\r\n"
                                   "music/missing \xE9.mp3\r\n");

    QStringList entries;
    ASSERT_TRUE(ReadPlaylist(DecodePath(root + "/list.m3u"), StartupPatternList(), entries));
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(EncodePath(entries.at(0)), root + "/music/caf\xE9.mp3");
    EXPECT_EQ(EncodePath(entries.at(1)), root + "/music/na\xC3\xAFve.mp3");
    // A line that names no file keeps its text, for the consistency check to reject.
    EXPECT_EQ(entries.at(2), dir.path() + QStringLiteral("/music/missing \u00e9.mp3"));

    QStringList walked;
    ScanFolderTree(dir.path() + "/music", StartupPatternList(), walked, true);
    EXPECT_EQ(exact(entries.mid(0, 2)), exact(walked));

    WriteExact(root + "/list.m3u", "music/caf\xE9.mp3\rmusic/na\xEFve.mp3");
    FileList list;
    FakePrompts prompts;
    RecordingProgress progress;
    EXPECT_TRUE(LoadPlaylist(DecodePath(root + "/list.m3u"), true, StartupPatternList(), list, prompts, progress));
    EXPECT_EQ(exact(list), exact(walked));
}
