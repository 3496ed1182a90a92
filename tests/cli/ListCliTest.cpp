/*
 * Runs the command-line tool's list command on folders and playlists built in temporary
 * directories, and checks its standard output, standard error and exit status exactly. Each test
 * creates files with TempDir, calls runCli and compares the whole captured text. Any change to a
 * message's wording, its trailing spaces or its line ending therefore fails here. A loaded source
 * prints one full path a line and a count. A refused source prints nothing on standard output and
 * exits with 2.
 */
#include "TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

using orv::test::runCli;
using orv::test::TempDir;

TEST(ListCli, FolderListsOnePathALineInWalkOrder)
{
    TempDir dir;
    // Only the three files expected below are listed: the hidden file and the .jpg are left out,
    // while the upper-case .MP3 suffix is accepted.
    dir.write("music/track10.mp3", "");
    dir.write("music/track2.mp3", "");
    dir.write("music/sub/a.MP3", "");
    dir.write("music/.hidden.mp3", "");
    dir.write("music/cover.jpg", "");
    const QString m = dir.path() + "/music/";

    // A relative folder is taken from the current directory; paths come out whole.
    const auto r = runCli({"list", "--folder", "music"}, {}, dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The expected order puts track2 before track10, so numbers in names compare by value, and the
    // subfolder's file comes after the folder's own files.
    EXPECT_EQ(r.out, m + "track2.mp3\n" + m + "track10.mp3\n" + m + "sub/a.MP3\n");
    EXPECT_EQ(r.err, "Loaded 3 items for processing.    \n");
}

TEST(ListCli, PlaylistEntriesAndTheLoadersMessages)
{
    TempDir dir;
    dir.write("music/a.mp3", "");
    dir.write("music/b.mp3", "");
    dir.write("lists/good.m3u", "#EXTM3U\n../music/b.mp3\n../music/a.mp3\n");
    dir.write("lists/bad.m3u", "../music/a.mp3\n../music/gone.mp3\n");
    dir.write("lists/comments.m3u", "#EXTM3U\n");
    dir.write("lists/list.txt", "../music/a.mp3\n");
    dir.write("empty/readme.txt", "");
    const QString lists = dir.path() + "/lists/";

    const auto good = runCli({"list", "--playlist", lists + "good.m3u"});
    EXPECT_EQ(good.exitCode, 0);
    // Entries keep playlist order (b before a) and are joined to the playlist's folder as written,
    // with the ../ left in place.
    EXPECT_EQ(good.out, lists + "../music/b.mp3\n" + lists + "../music/a.mp3\n");
    EXPECT_EQ(good.err, "Loaded 2 items for processing.    \n");

    struct Row {
        QStringList args;
        QString err; // exact standard error
    };
    // Messages are compared whole, including the four trailing spaces and the \r\n in the first
    // one; a playlist holding only a header and a missing playlist get the same message.
    const Row rows[] = {
        {{"--playlist", lists + "bad.m3u"},
         "Not all items in this playlist are pointed to correctly.\r\nThis M3U file requires fixing or re-editing.\n"},
        {{"--playlist", lists + "comments.m3u"}, "Could not open the file or file is empty.    \n"},
        {{"--playlist", lists + "missing.m3u"}, "Could not open the file or file is empty.    \n"},
        {{"--playlist", lists + "list.txt"}, "This is not an M3U file.    \n"},
        {{"--folder", dir.path() + "/empty"}, "No MP3 files found in this folder.    \n"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.args.join(' ').toStdString());
        const auto r = runCli(QStringList{"list"} + row.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_EQ(r.err, row.err);
    }
}

TEST(ListCli, BadUsageExitsWithTwo)
{
    TempDir dir;
    dir.write("music/a.mp3", "");
    const QString music = dir.path() + "/music";
    // Each case breaks usage in a different way: no source, a flag with no value, two sources, a
    // stray argument, a file given as a folder, and a folder that does not exist. Only a non-empty
    // standard error is required, not its wording.
    const QStringList cases[] = {
        {"list"},
        {"list", "--folder"},
        {"list", "--folder", music, "--playlist", "x.m3u"},
        {"list", "--folder", music, "extra"},
        {"list", "--folder", music + "/a.mp3"}, // not a folder
        {"list", "--folder", dir.path() + "/nowhere"},
    };
    for (const QStringList &args : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const auto r = runCli(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_FALSE(r.err.isEmpty());
    }
}
