/*
 * Exercises the tag reading and writing functions and the tag component against fixture MP3 files
 * copied into temporary folders. Each test copies a fixture and calls ReadTagRecord,
 * WriteTagRecord, the copy and clip helpers or a TagComponent. It then checks the file's bytes
 * with the local helpers and reads the record back. The helpers split a file into its ID3v2 head,
 * its MPEG audio and a trailing 128-byte ID3v1 block, so a test can assert that a write left the
 * audio byte-identical to the tagless fixture. Tests that need chattr, or root to mount a small
 * tmpfs, skip themselves when the system refuses.
 */
#include "platform/FileAttributes.h"
#include "tags/TagAccess.h"
#include "tags/TagComponent.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace orv;
using orv::test::readAll;
using orv::test::TempDir;

namespace {

// The MPEG frames of a file: after the ID3v2 tag (header size is syncsafe) and before a
// trailing ID3v1 tag.
QByteArray audioOf(const QByteArray &file)
{
    // Without an ID3v2 header the audio starts at byte 0; with one, it starts after the 10-byte
    // header plus the tag size stored in bytes 6 to 9.
    qsizetype start = 0;
    if (file.startsWith("ID3") && file.size() >= 10) {
        const auto b = [&file](int i) { return static_cast<qsizetype>(static_cast<uchar>(file.at(i))); };
        // Each size byte carries 7 bits, so size bytes 0,0,2,1 give (2<<7)|1 = 257 and the audio
        // starts at 267; the stored size excludes the header, hence the added 10.
        start = 10 + ((b(6) << 21) | (b(7) << 14) | (b(8) << 7) | b(9));
    }
    qsizetype end = file.size();
    // The length check keeps a short audio part from being taken for an ID3v1 block that would
    // overlap the ID3v2 tag.
    if (end - start >= 128 && file.mid(end - 128, 3) == "TAG")
        end -= 128;
    return file.mid(start, end - start);
}

QByteArray fixtureAudio()
{
    // The audio of the tagless fixture, the reference that round-trip tests compare audioOf of a
    // written file against.
    return readAll(test::fixturesDir() + QStringLiteral("/notag.mp3"));
}

int id3v2Major(const QByteArray &file)
{
    // Byte 3 of an ID3v2 header is the major version; 0 stands for no ID3v2 header at all.
    return file.startsWith("ID3") ? file.at(3) : 0;
}

QByteArray id3v1Of(const QByteArray &file)
{
    // An ID3v1 tag is the last 128 bytes when they start with "TAG"; an empty array means none, so
    // two files without ID3v1 compare equal.
    return file.size() >= 128 && file.mid(file.size() - 128, 3) == "TAG" ? file.right(128) : QByteArray();
}

TagRecord readBack(const QString &path)
{
    TagRecord r;
    // Clearing first makes the fields a file lacks come back as ClearTagRecord leaves them, not as
    // leftovers.
    ClearTagRecord(r);
    // EXPECT rather than ASSERT: a failed read is reported with its path, and the record is still
    // returned so the caller's checks run.
    EXPECT_TRUE(ReadTagRecord(path, r)) << path.toStdString();
    return r;
}

// A record whose every field differs from what any read could give.
TagRecord sentinel()
{
    TagRecord r;
    // Only these two flags are set here; the read test below checks that ReadTagRecord keeps them.
    r.v1tov2copy = r.V2MODIFY = true;
    // Every text field holds sentinel text, so a read that skips a tag version leaves visible
    // marks in the record.
    r.v1Artist = r.v1title = r.v1Album = r.v1Year = r.v1Track = "sentinel-1";
    r.v2artist = r.v2title = r.v2album = r.v2genre = r.v2year = r.v2track = "sentinel-2";
    r.v1Genre = 99;
    return r;
}

TagRecord fullRecord()
{
    TagRecord r;
    // Both tags are marked present and to be modified, so a write with this record updates ID3v1
    // and ID3v2 together.
    r.V1MODIFY = r.V2MODIFY = r.V1TAGEXIST = r.V2TAGEXIST = true;
    // The outer blanks here and in the track are there to be trimmed: round-trip reads expect them
    // gone.
    r.v1title = "  New V1 Title  ";
    r.v1Artist = "New V1 Artist";
    r.v1Album = "New V1 Album";
    r.v1Year = "2020";
    r.v1Track = " 11 ";
    r.v1Genre = 20;
    r.v2title = "  New V2 Title  ";
    r.v2artist = "New V2 Artist";
    r.v2album = "New V2 Album";
    r.v2year = "2021";
    r.v2genre = "Alternative";
    // A track with a total, which ID3v2 keeps as text.
    r.v2track = "11/20";
    return r;
}

} // namespace

// ------------------------------------------------------------------ reading

struct ReadCase {
    const char *file;
    bool v1, v2;
    const char *v1title, *v1artist, *v1album, *v1year, *v1track;
    // 254 is what a file without ID3v1 reads as; v1notrack.mp3 shows a present tag reading as
    // track "0" and genre 0.
    int v1genre;
    const char *v2title, *v2artist, *v2album, *v2year, *v2genre, *v2track;
};

TEST(ReadTagRecord, ReadsEveryFixtureAsAnIndependentReaderDoes)
{
    // The tcon_* fixtures store one genre in different forms (number, parenthesised number,
    // refinement, remix marker, several v2.4 values); each must read as a single name.
    const ReadCase cases[] = {
        {"v1only.mp3", true, false, "V1 Title", "V1 Artist", "V1 Album", "2001", "7", 17, "", "", "", "", "", ""},
        {"v23only.mp3", false, true, "", "", "", "", "", 254, "V23 Title", "V23 Artist", "V23 Album", "2003", "Jazz", "3/12"},
        {"v24only.mp3", false, true, "", "", "", "", "", 254, "V24 Title", "V24 Artist", "V24 Album", "2004", "Blues", "4"},
        {"both.mp3", true, true, "Both V1 Title", "Both V1 Artist", "Both V1 Album", "1997", "5", 13,
         "Both V2 Title", "Both V2 Artist", "Both V2 Album", "1998", "Pop", "5"},
        {"notag.mp3", false, false, "", "", "", "", "", 254, "", "", "", "", "", ""},
        {"v1notrack.mp3", true, false, "No Track", "Somebody", "Something", "1985", "0", 0, "", "", "", "", "", ""},
        {"v24fulldate.mp3", false, true, "", "", "", "", "", 254, "Full Date", "", "", "1999-05-17", "Rock", "9"},
        {"tcon_numeric.mp3", false, true, "", "", "", "", "", 254, "Numeric Genre", "", "", "", "Rock", ""},
        {"tcon_paren.mp3", false, true, "", "", "", "", "", 254, "Parenthesised Genre", "", "", "", "Rock", ""},
        {"tcon_refined.mp3", false, true, "", "", "", "", "", 254, "Refined Genre", "", "", "", "Grindcore", ""},
        {"tcon_remix.mp3", false, true, "", "", "", "", "", 254, "Remix Genre", "", "", "", "Remix", ""},
        {"tcon_v24multi.mp3", false, true, "", "", "", "", "", 254, "Two Genres", "", "", "", "Art Rock", ""},
        {"unicode.mp3", true, true, "Kino", "Bj\u00f6rk", "\u20acuro Hits", "1988", "2", 17,
         "\u041a\u0438\u043d\u043e \u2013 \u0413\u0440\u0443\u043f\u043f\u0430 \u043a\u0440\u043e\u0432\u0438",
         "Bj\u00f6rk", "\u20acuro Hits", "1988", "Rock", "2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        // A fresh folder per case, so one fixture's copy cannot affect another case.
        TempDir dir;
        const TagRecord r = readBack(dir.copyFixture(QString::fromUtf8(c.file)));
        EXPECT_EQ(r.V1TAGEXIST, c.v1);
        EXPECT_EQ(r.V2TAGEXIST, c.v2);
        EXPECT_EQ(r.v1title.text(), QString::fromUtf8(c.v1title));
        EXPECT_EQ(r.v1Artist.text(), QString::fromUtf8(c.v1artist));
        EXPECT_EQ(r.v1Album.text(), QString::fromUtf8(c.v1album));
        EXPECT_EQ(r.v1Year.text(), QString::fromUtf8(c.v1year));
        EXPECT_EQ(r.v1Track.text(), QString::fromUtf8(c.v1track));
        EXPECT_EQ(r.v1Genre, c.v1genre);
        EXPECT_EQ(r.v2title.text(), QString::fromUtf8(c.v2title));
        EXPECT_EQ(r.v2artist.text(), QString::fromUtf8(c.v2artist));
        EXPECT_EQ(r.v2album.text(), QString::fromUtf8(c.v2album));
        EXPECT_EQ(r.v2year.text(), QString::fromUtf8(c.v2year));
        EXPECT_EQ(r.v2genre.text(), QString::fromUtf8(c.v2genre));
        EXPECT_EQ(r.v2track.text(), QString::fromUtf8(c.v2track));
    }
}

TEST(ReadTagRecord, NeverTouchesTheFlagsItDoesNotOwn)
{
    TempDir dir;
    TagRecord r = sentinel();
    // The fixture has no ID3v2 tag, so the ID3v2 text fields must keep what the record held before
    // the read.
    ASSERT_TRUE(ReadTagRecord(dir.copyFixture(QStringLiteral("v1only.mp3")), r));
    EXPECT_TRUE(r.v1tov2copy);
    EXPECT_FALSE(r.v2tov1copy);
    EXPECT_FALSE(r.V1MODIFY);
    EXPECT_TRUE(r.V2MODIFY);
    // The version the file lacks keeps what the record held.
    EXPECT_EQ(r.v2title.text(), QStringLiteral("sentinel-2"));
}

// Small files are read whole, large ones where TagLib looks: both ways must give the
// same answer. Each fixture's audio is repeated until the file is well past that size.
// Files are read in different ways by size: whole, as their two ends (from 16 KiB on, with
// a second read where the tag is longer than the first), or where TagLib looks. Each way
// gives the record the whole small file gives, the tag's padding past the first read too.
TEST(ReadTagRecord, LargeFileReadsLikeItsSmallTwin)
{
    // A 2.3 tag given this much more padding (its size field rewritten); other tags as
    // they are.
    const auto padded = [](const QByteArray &head, int more) {
        // Only a 2.3 tag gets padding; the early return keeps any other head unchanged, including
        // the empty head of an untagged file.
        if (head.size() < 10 || !head.startsWith("ID3") || head.at(3) != 3 || more == 0)
            return head;
        // The new size excludes the 10-byte header: a 1034-byte head with 20480 more gives 1024 +
        // 20480 = 21504.
        const qint64 size = head.size() - 10 + more;
        QByteArray out = head.left(6);
        // Written as four 7-bit groups from the top: 21504 becomes 0,1,40,0, that is 1*16384 +
        // 40*128.
        for (int shift = 21; shift >= 0; shift -= 7)
            out += char((size >> shift) & 0x7F);
        // Bytes 0 to 5 (marker, version, flags) are kept, the old size bytes are replaced, and the
        // extra padding is zeros appended to the tag.
        return out + head.mid(10) + QByteArray(more, '\0');
    };
    // Fixtures that fail to read are included too, so small and large files must also agree on
    // refusal.
    for (const char *name : {"both.mp3", "v24only.mp3", "v1only.mp3", "unicode.mp3", "notag.mp3",
                             "garbage.mp3", "notmp3.mp3", "v23only.mp3", "extraframes.mp3", "tcon_v24multi.mp3",
                             "v24fulldate.mp3"}) {
        // Two 40 KiB files, one with 20 KiB of extra padding so the tag is longer than the first
        // read of the two-ends path, and one 600 KiB file.
        for (const auto &[target, padding] : {std::pair{40 * 1024, 0}, std::pair{40 * 1024, 20 * 1024},
                                              std::pair{600 * 1024, 0}}) {
            SCOPED_TRACE(std::string(name) + " grown to " + std::to_string(target) + " with "
                         + std::to_string(padding) + " bytes more padding");
            TempDir dir;
            const QString small = dir.copyFixture(QString::fromLatin1(name));
            const QByteArray bytes = readAll(small);
            // The fixture is split into head, audio and ID3v1 block so that only the audio is
            // repeated.
            const QByteArray audio = audioOf(bytes);
            const QByteArray v1 = id3v1Of(bytes);
            // Everything before the audio: the ID3v2 tag, or nothing when audioOf found no ID3v2
            // header.
            const QByteArray head = bytes.left(bytes.size() - audio.size() - v1.size());
            QByteArray large = padded(head, padding);
            // Whole copies of the audio are appended until the target is reached, so the file ends
            // at or past it.
            while (large.size() < target)
                large += audio;
            large += v1;
            const QString big = dir.write(QStringLiteral("big.mp3"), large);

            // Both records start as the sentinel, so fields that a read leaves alone must also
            // match.
            TagRecord fromSmall = sentinel();
            TagRecord fromBig = sentinel();
            qint64 smallSize = -1;
            qint64 bigSize = -1;
            const bool smallRead = ReadTagRecord(small, fromSmall, smallSize);
            // The three-argument read also reports the file size, which must equal the real byte
            // count for both files.
            EXPECT_EQ(ReadTagRecord(big, fromBig, bigSize), smallRead);
            EXPECT_EQ(fromBig, fromSmall);
            EXPECT_EQ(smallSize, bytes.size());
            EXPECT_EQ(bigSize, large.size());
        }
    }
}

// ------------------------------------------------------------------ bad input

// Every kind of path that is not an MP3 file: reads give false and leave the record as it
// was; writes give false and change nothing, whatever the record asks for.
TEST(TagAccessBadInput, RefusedAndNeverChanged)
{
    TempDir dir;
    QStringList paths;
    // Fixtures the tag code must refuse, followed by a folder, a FIFO and a path that does not
    // exist, all named like MP3 files.
    for (const char *name : {"notmp3.mp3", "empty.mp3", "truncated.mp3", "garbage.mp3"})
        paths << dir.copyFixture(QString::fromLatin1(name));
    // A folder named like an MP3 file; no write may create anything inside it, as checked at the
    // end of each pass.
    const QString folder = dir.file(QStringLiteral("x.mp3"));
    ASSERT_TRUE(QDir().mkpath(folder));
    paths << folder;
    const QString fifo = dir.file(QStringLiteral("fifo.mp3"));
    // Opening a FIFO for reading with no writer blocks, so the checks below only read paths that
    // QFileInfo reports as files.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    paths << fifo;
    paths << dir.file(QStringLiteral("missing.mp3"));

    for (const QString &path : paths) {
        SCOPED_TRACE(path.toStdString());
        const QByteArray before = QFileInfo(path).isFile() ? readAll(path) : QByteArray();
        TagRecord r = sentinel();
        EXPECT_FALSE(ReadTagRecord(path, r));
        // A refused read must leave every field of the record as the sentinel set it.
        EXPECT_EQ(r, sentinel());

        // Both an update and a delete request must be refused on every such path.
        for (bool exist : {true, false}) {
            TagRecord w = fullRecord();
            w.V1TAGEXIST = w.V2TAGEXIST = exist;
            EXPECT_FALSE(WriteTagRecord(path, w));
        }
        if (QFileInfo(path).isFile()) {
            EXPECT_EQ(readAll(path), before);
        }
        // No path changes kind: the folder stays a folder and the missing path is not created.
        EXPECT_EQ(QFileInfo(path).isDir(), path == folder);
        EXPECT_EQ(QFileInfo::exists(path), !path.endsWith(QLatin1String("missing.mp3")));
        EXPECT_TRUE(QDir(folder).isEmpty());
    }
}

// ------------------------------------------------------------------ writing

TEST(WriteTagRecord, RoundTripKeepsAudioAndTheTagVersion)
{
    const struct {
        const char *file;
        // New ID3v2 tags come out as version 3; an existing 2.4 tag stays at 4.
        int major; // ID3v2 version after the write
    } cases[] = {{"notag.mp3", 3}, {"v1only.mp3", 3}, {"v23only.mp3", 3}, {"v24only.mp3", 4},
                 {"both.mp3", 3}, {"extraframes.mp3", 3}, {"unicode.mp3", 3}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        TempDir dir;
        const QString path = dir.copyFixture(QString::fromLatin1(c.file));
        ASSERT_TRUE(WriteTagRecord(path, fullRecord()));

        const QByteArray after = readAll(path);
        // Whatever the tags became, the bytes between them must be the tagless fixture's audio.
        EXPECT_EQ(audioOf(after), fixtureAudio());
        EXPECT_EQ(id3v2Major(after), c.major);

        const TagRecord r = readBack(path);
        EXPECT_TRUE(r.V1TAGEXIST);
        EXPECT_TRUE(r.V2TAGEXIST);
        EXPECT_EQ(r.v1title.text(), QStringLiteral("New V1 Title"));
        EXPECT_EQ(r.v1Artist.text(), QStringLiteral("New V1 Artist"));
        EXPECT_EQ(r.v1Album.text(), QStringLiteral("New V1 Album"));
        EXPECT_EQ(r.v1Year.text(), QStringLiteral("2020"));
        // The blanks around the track are trimmed before it is written.
        EXPECT_EQ(r.v1Track.text(), QStringLiteral("11"));
        EXPECT_EQ(r.v1Genre, 20);
        EXPECT_EQ(r.v2title.text(), QStringLiteral("New V2 Title"));
        EXPECT_EQ(r.v2artist.text(), QStringLiteral("New V2 Artist"));
        EXPECT_EQ(r.v2album.text(), QStringLiteral("New V2 Album"));
        EXPECT_EQ(r.v2year.text(), QStringLiteral("2021"));
        EXPECT_EQ(r.v2genre.text(), QStringLiteral("Alternative"));
        EXPECT_EQ(r.v2track.text(), QStringLiteral("11/20"));
        // The padding blanks of the fixed fields never reach the file.
        EXPECT_FALSE(after.contains("  New V"));
    }
}

TEST(WriteTagRecord, OtherFramesAndTheOtherVersionSurvive)
{
    TempDir dir;
    const QString path = dir.copyFixture(QStringLiteral("extraframes.mp3"));
    const QByteArray before = readAll(path);

    // Only ID3v2 is written, so the ID3v1 block must stay byte-identical.
    TagRecord v2only = fullRecord();
    v2only.V1MODIFY = false;
    // The plain English comment is a field of the record: the record keeps it.
    v2only.v2comment = "A comment";
    ASSERT_TRUE(WriteTagRecord(path, v2only));
    QByteArray after = readAll(path);
    EXPECT_EQ(id3v1Of(after), id3v1Of(before));
    // Frames the record has no field for, and their payloads, must still be in the rewritten tag.
    for (const char *kept : {"COMM", "A comment", "TXXX", "MOOD", "Happy", "APIC", "image/png"})
        EXPECT_TRUE(after.contains(kept)) << kept;
    const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452");
    EXPECT_TRUE(after.contains(png));

    TempDir dir2;
    const QString v1path = dir2.copyFixture(QStringLiteral("extraframes.mp3"));
    TagRecord v1only = fullRecord();
    // Only ID3v1 is written: all but the last 128 bytes stay identical while those bytes change.
    v1only.V2MODIFY = false;
    ASSERT_TRUE(WriteTagRecord(v1path, v1only));
    after = readAll(v1path);
    EXPECT_EQ(after.left(after.size() - 128), before.left(before.size() - 128));
    EXPECT_NE(id3v1Of(after), id3v1Of(before));

    // A 2.4 tag keeps the frames that only 2.4 knows.
    TempDir dir3;
    const QString v24 = dir3.copyFixture(QStringLiteral("v24only.mp3"));
    ASSERT_TRUE(WriteTagRecord(v24, fullRecord()));
    after = readAll(v24);
    EXPECT_EQ(id3v2Major(after), 4);
    // The 2.4-only frame and its text must still be in the rewritten 2.4 tag.
    EXPECT_TRUE(after.contains("TMOO"));
    EXPECT_TRUE(after.contains("Calm"));
}

TEST(WriteTagRecord, YearKeepsAFullDateUnlessTheYearChanges)
{
    const struct {
        const char *file;
        const char *year;
        // Each row: the year to write, a string the file must contain afterwards, one it must not,
        // and what v2year reads back as.
        const char *inFile;    // must be in the file afterwards
        const char *notInFile; // must not
        const char *readsAs;
    } cases[] = {
        {"v24fulldate.mp3", "1999", "1999-05-17", nullptr, "1999-05-17"},
        {"v24fulldate.mp3", "2000", "2000-05-17", "1999", "2000-05-17"},
        {"v23only.mp3", "2003", "TYER", "TDRC", "2003"},
        {"v23only.mp3", "2005", "TYER", "2003", "2005"},
        {"notag.mp3", "1977", "TYER", "TDRC", "1977"},
    };
    // A 2.4 full date survives when the written year equals its year, and a new year replaces only
    // the year part; a 2.3 tag and a new tag store the year in TYER, never in TDRC.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.year);
        TempDir dir;
        const QString path = dir.copyFixture(QString::fromLatin1(c.file));
        TagRecord r = readBack(path);
        // The record read from the file is written back with only the year changed, so every other
        // field stays as the file had it.
        r.V2MODIFY = r.V2TAGEXIST = true;
        r.v2year = QString::fromLatin1(c.year);
        ASSERT_TRUE(WriteTagRecord(path, r));
        const QByteArray after = readAll(path);
        EXPECT_TRUE(after.contains(c.inFile));
        if (c.notInFile) {
            EXPECT_FALSE(after.contains(c.notInFile));
        }
        EXPECT_EQ(readBack(path).v2year.text(), QString::fromLatin1(c.readsAs));
    }
}

// A genre that reads as the name set keeps its code; another name is written as it is.
TEST(WriteTagRecord, GenreNameIsWrittenAsItIs)
{
    TempDir dir;
    const QString path = dir.copyFixture(QStringLiteral("tcon_paren.mp3"));
    const QByteArray before = readAll(path);
    TagRecord r = readBack(path);
    r.V2MODIFY = true;
    r.v2genre = "Rock";
    ASSERT_TRUE(WriteTagRecord(path, r));
    // Writing the genre the tag already reads as leaves the file byte-identical, so the
    // parenthesised code stays.
    EXPECT_EQ(readAll(path), before);
    r.v2genre = "Jazz";
    ASSERT_TRUE(WriteTagRecord(path, r));
    const QByteArray after = readAll(path);
    // A different name replaces the stored code with the name as text.
    EXPECT_FALSE(after.contains("(17)"));
    EXPECT_TRUE(after.contains("Jazz"));
    EXPECT_EQ(readBack(path).v2genre.text(), QStringLiteral("Jazz"));
}

TEST(WriteTagRecord, EmptyFieldsRemoveFramesAndAnEmptyTagGoes)
{
    TempDir dir;
    const QString path = dir.copyFixture(QStringLiteral("both.mp3"));
    TagRecord r = readBack(path);
    r.V2MODIFY = true;
    // An empty field removes its frame while the other frames stay.
    r.v2title = "";
    ASSERT_TRUE(WriteTagRecord(path, r));
    QByteArray after = readAll(path);
    EXPECT_FALSE(after.contains("TIT2"));
    EXPECT_TRUE(after.contains("Both V2 Artist"));

    // Fields holding only blanks count as empty; with every ID3v2 field empty the whole ID3v2 tag
    // is removed.
    r.v2artist = r.v2album = r.v2year = r.v2genre = r.v2track = "   ";
    ASSERT_TRUE(WriteTagRecord(path, r));
    after = readAll(path);
    EXPECT_FALSE(after.startsWith("ID3"));
    // Removing the tag leaves the audio intact, and the ID3v1 tag still reads back.
    EXPECT_EQ(audioOf(after), fixtureAudio());
    const TagRecord back = readBack(path);
    EXPECT_FALSE(back.V2TAGEXIST);
    EXPECT_TRUE(back.V1TAGEXIST);
    EXPECT_EQ(back.v1title.text(), QStringLiteral("Both V1 Title"));
}

TEST(WriteTagRecord, TagExistFalseDeletesOnlyThatTag)
{
    for (bool v1 : {true, false}) {
        SCOPED_TRACE(v1 ? "delete ID3v1" : "delete ID3v2");
        TempDir dir;
        const QString path = dir.copyFixture(QStringLiteral("both.mp3"));
        TagRecord r = fullRecord();
        // The modify flag picks the tag the write acts on; with its exist flag false that tag is
        // deleted, and the other stays as the file had it, so no "New V" text appears.
        r.V1MODIFY = v1;
        r.V2MODIFY = !v1;
        r.V1TAGEXIST = r.V2TAGEXIST = false;
        ASSERT_TRUE(WriteTagRecord(path, r));
        const QByteArray after = readAll(path);
        EXPECT_EQ(audioOf(after), fixtureAudio());
        EXPECT_FALSE(after.contains("New V"));
        const TagRecord back = readBack(path);
        EXPECT_EQ(back.V1TAGEXIST, !v1);
        EXPECT_EQ(back.V2TAGEXIST, v1);
        EXPECT_EQ(v1 ? back.v2title.text() : back.v1title.text(),
                  v1 ? QStringLiteral("Both V2 Title") : QStringLiteral("Both V1 Title"));
    }
}

// Track text and genre number become bytes before the file is looked at; a bad one fails
// the write and leaves the file alone.
TEST(WriteTagRecord, TrackAndGenreBytes)
{
    const struct {
        const char *track;
        int genre;
        // -1 marks a write that must fail; in every other row the track and genre read back as
        // given.
        int wantTrack; // -1: the write fails
        int wantGenre;
    } cases[] = {
        {"", 17, 0, 17},      {" 7 ", 17, 7, 17},   {"1234", 17, 234, 17}, {"300", 17, -1, 0},
        {"12.7", 17, 2, 17},  {"3/12", 17, 0, 17},  {"abc", 17, 0, 17},    {"-1", 17, -1, 0},
        {"+8", 17, 8, 17},    {"1e2", 17, 100, 17}, {"5", 254, 5, 254},    {"5", 255, 5, 255},
        {"5", -1, -1, 0},     {"5", -100, -1, 0},   {"5", 300, -1, 0},     {"5", 1017, 5, 17},
        {"007", 2000, 7, 0},  {"1255", 1255, 255, 255}, {"1256", 17, -1, 0}, {"5", 1256, -1, 0},
    };
    // The table pins the conversion: "1234" reads back as 234, "1255" as 255 and genre 1017 as 17,
    // while "300", "-1", "1256" and genres -1, 300 and 1256 fail the write; "abc" and "3/12" give
    // track 0.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("track '") + c.track + "' genre " + std::to_string(c.genre));
        TempDir dir;
        const QString path = dir.copyFixture(QStringLiteral("v1only.mp3"));
        const QByteArray before = readAll(path);
        TagRecord r = readBack(path);
        r.V1MODIFY = true;
        r.v1Track = QString::fromLatin1(c.track);
        // Every case genre fits int16_t, so the cast keeps it exact.
        r.v1Genre = static_cast<int16_t>(c.genre);
        if (c.wantTrack < 0) {
            EXPECT_FALSE(WriteTagRecord(path, r));
            // A rejected value fails before any byte of the file changes.
            EXPECT_EQ(readAll(path), before);
            continue;
        }
        ASSERT_TRUE(WriteTagRecord(path, r));
        const TagRecord back = readBack(path);
        EXPECT_EQ(back.v1Track.text(), QString::number(c.wantTrack));
        EXPECT_EQ(back.v1Genre, c.wantGenre);
    }
}

TEST(WriteTagRecord, Id3v1TextIsWindows1252WithQuestionMarks)
{
    TempDir dir;
    const QString path = dir.copyFixture(QStringLiteral("notag.mp3"));
    TagRecord r;
    r.V1MODIFY = r.V1TAGEXIST = true;
    // Cyrillic has no Windows-1252 bytes, so each letter becomes "?".
    r.v1title = QStringLiteral("\u041a\u0438\u043d\u043e");
    r.v1Artist = QStringLiteral("Caf\u00e9 \u20ac");
    r.v1Album = QStringLiteral("Kino \u2013 \u041a");
    ASSERT_TRUE(WriteTagRecord(path, r));
    const QByteArray v1 = id3v1Of(readAll(path));
    ASSERT_FALSE(v1.isEmpty());
    // Title bytes start at offset 3, after "TAG"; the artist starts at 33, after the 30-byte
    // title.
    EXPECT_EQ(v1.mid(3, 4), QByteArray("????"));
    // The e with acute and the euro sign become the single code-page bytes 0xE9 and 0x80.
    EXPECT_EQ(v1.mid(33, 6), QByteArray("Caf\xe9 \x80"));
    const TagRecord back = readBack(path);
    EXPECT_EQ(back.v1title.text(), QStringLiteral("????"));
    EXPECT_EQ(back.v1Artist.text(), QStringLiteral("Caf\u00e9 \u20ac"));
    // The en dash exists in the code page and survives; the Cyrillic letter does not.
    EXPECT_EQ(back.v1Album.text(), QStringLiteral("Kino \u2013 ?"));
}

TEST(WriteTagRecord, LongValuesAreWrittenWhole)
{
    TempDir dir;
    const QString path = dir.copyFixture(QStringLiteral("notag.mp3"));
    TagRecord r;
    r.V2MODIFY = r.V2TAGEXIST = true;
    // 300 characters, far past any ID3v1 field width, must reach ID3v2 uncut.
    r.v2title = QString(300, QLatin1Char('x'));
    ASSERT_TRUE(WriteTagRecord(path, r));
    EXPECT_EQ(readBack(path).v2title.text(), QString(300, QLatin1Char('x')));
}

TEST(WriteTagRecord, ReadOnlyFileIsNotWrittenEvenAsRoot)
{
    for (bool modify : {true, false}) {
        SCOPED_TRACE(modify ? "with modify flags" : "without modify flags");
        TempDir dir;
        const QString path = dir.copyFixture(QStringLiteral("both.mp3"));
        const QByteArray before = readAll(path);
        // Root can open such a file for writing anyway, so this test only passes if WriteTagRecord
        // itself refuses a read-only file.
        ASSERT_TRUE(SetFileAttributes(path, Attr::ReadOnly));
        TagRecord r = fullRecord();
        // Refused even with no modify flags, unlike the next test, where the same no-op on a
        // writable file succeeds.
        r.V1MODIFY = r.V2MODIFY = modify;
        EXPECT_FALSE(WriteTagRecord(path, r));
        EXPECT_EQ(readAll(path), before);
    }
}

TEST(WriteTagRecord, NothingToDoOnAWritableFileSucceedsWithoutTouchingIt)
{
    TempDir dir;
    const QString path = dir.copyFixture(QStringLiteral("both.mp3"));
    const QByteArray before = readAll(path);
    const QDateTime modified = QFileInfo(path).lastModified();
    TagRecord r = fullRecord();
    r.V1MODIFY = r.V2MODIFY = false;
    EXPECT_TRUE(WriteTagRecord(path, r));
    EXPECT_EQ(readAll(path), before);
    // The modification time is unchanged, so the file was not rewritten at all.
    EXPECT_EQ(QFileInfo(path).lastModified(), modified);
}

// A file the system refuses to change (immutable) must give false, not a silent success.
TEST(WriteTagRecord, FailedWriteIsReported)
{
    const QString chattr = QStandardPaths::findExecutable(QStringLiteral("chattr"));
    if (chattr.isEmpty())
        GTEST_SKIP() << "chattr not available";
    TempDir dir;
    const QString path = dir.copyFixture(QStringLiteral("both.mp3"));
    const QByteArray before = readAll(path);
    // +i makes the file immutable; when the file system or user cannot set it, the test cannot
    // run.
    if (QProcess::execute(chattr, {QStringLiteral("+i"), path}) != 0)
        GTEST_SKIP() << "this file system or user cannot set the immutable flag";
    // Clears the immutable flag on leaving the test scope, so TempDir can remove the file.
    struct Undo {
        QString chattr, path;
        ~Undo() { QProcess::execute(chattr, {QStringLiteral("-i"), path}); }
    } undo{chattr, path};

    for (int version : {1, 2}) {
        TagRecord r = fullRecord();
        r.V1MODIFY = version == 1;
        // One version at a time, so the update and delete paths of each tag meet the immutable
        // file.
        r.V2MODIFY = version == 2;
        EXPECT_FALSE(WriteTagRecord(path, r)) << "ID3v" << version;
        r.V1TAGEXIST = r.V2TAGEXIST = false;
        EXPECT_FALSE(WriteTagRecord(path, r)) << "delete ID3v" << version;
    }
    // None of the four refused writes changed a byte.
    EXPECT_EQ(readAll(path), before);
}

// ------------------------------------------------------------------ genres and copies

TEST(Genres, ListNamesAndIndexes)
{
    // The genre list is one string joined by '|'; split, it must equal GenreNames() in the same
    // order.
    const QStringList pieces = GenreList().split(QLatin1Char('|'));
    EXPECT_EQ(pieces.size(), 192);
    EXPECT_EQ(pieces, GenreNames());
    EXPECT_EQ(pieces.at(0), QStringLiteral("Blues"));

    const struct {
        int number;
        const char *name;
    } names[] = {{0, "Blues"}, {17, "Rock"}, {192, ""}, {254, ""}, {255, ""}};
    for (const auto &n : names)
        EXPECT_EQ(GenreName(n.number), QString::fromLatin1(n.name)) << n.number;
    EXPECT_EQ(GenreName(191), pieces.last());

    const struct {
        const char *name;
        int index;
    } indexes[] = {{"Rock", 17},         {"rock", 17},          {"  ROCK  ", 17}, {"Classic Rock", 1},
                   {"classic  rock", 254}, {"No Such Genre", 254}, {"", 254},      {"blues", 0}};
    for (const auto &i : indexes)
        EXPECT_EQ(GenreIndex(QString::fromLatin1(i.name)), i.index) << i.name;
}

TEST(CopyTags, BetweenVersionsAlsoWithinOneRecord)
{
    TagRecord r;
    r.V1MODIFY = true;
    r.v1title = "  T1";
    r.v1Artist = "A1";
    r.v1Album = "B1";
    r.v1Year = "2001";
    r.v1Track = "7";
    r.v1Genre = 17;
    r.v2title = "T2";
    r.v2genre = " jazz ";
    r.v2track = "3/12";

    // Copying into another record changes only its ID3v1 fields: the cleared ID3v2 title stays
    // empty.
    TagRecord to1;
    ClearTagRecord(to1);
    CopyID3v2ToID3v1(r, to1);
    EXPECT_EQ(to1.v1title.text(), QStringLiteral("T2"));
    // The genre name is trimmed and matched without regard to case, giving index 8.
    EXPECT_EQ(to1.v1Genre, 8);
    // The track text is copied as it stands, total included.
    EXPECT_EQ(to1.v1Track.text(), QStringLiteral("3/12"));
    EXPECT_EQ(to1.v2title.text(), QString());

    // Source and target may be the same record.
    CopyID3v1ToID3v2(r, r);
    EXPECT_EQ(r.v2title.text(), QStringLiteral("  T1")); // copied as it stands
    EXPECT_EQ(r.v2artist.text(), QStringLiteral("A1"));
    EXPECT_EQ(r.v2album.text(), QStringLiteral("B1"));
    EXPECT_EQ(r.v2year.text(), QStringLiteral("2001"));
    EXPECT_EQ(r.v2track.text(), QStringLiteral("7"));
    // Genre 17 becomes its name; below, 254 becomes an empty genre.
    EXPECT_EQ(r.v2genre.text(), QStringLiteral("Rock"));
    EXPECT_EQ(r.v1title.text(), QStringLiteral("  T1"));
    EXPECT_TRUE(r.V1MODIFY);

    r.v1Genre = 254;
    CopyID3v1ToID3v2(r, r);
    EXPECT_EQ(r.v2genre.text(), QString());
}

// Real files that are not tidy are still MP3 files: an interrupted download that ends
// inside a frame, a single frame, bytes of junk before the first frame. A write keeps every
// byte of their audio part.
TEST(WriteTagRecord, UntidyAudioStaysReadableAndIntact)
{
    // Each case is a tagless file built from the fixture audio; after a write, audioOf must give
    // back those exact bytes, junk and cut frame included.
    const QByteArray audio = fixtureAudio();
    const struct {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"cut inside a frame", audio.left(audio.size() - 200)},
        {"one frame", audio.left(417)},
        {"junk first", QByteArray(300, '\0') + audio},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const QString path = dir.write(QStringLiteral("untidy.mp3"), c.bytes);
        ASSERT_TRUE(WriteTagRecord(path, fullRecord()));
        EXPECT_EQ(audioOf(readAll(path)), c.bytes);
        EXPECT_EQ(readBack(path).v2title.text(), QStringLiteral("New V2 Title"));
    }
}

// The component refuses calls out of order instead of writing a tag it was not asked for.
TEST(TagComponent, RefusesCallsWithoutTheMatchingLoad)
{
    TempDir dir;
    const QString path = dir.copyFixture(QStringLiteral("both.mp3"));
    const QString other = dir.copyFixture(QStringLiteral("v1only.mp3"));
    const QByteArray before = readAll(path);
    {
        // With nothing loaded, every setter and saver refuses and GetFrame gives an empty string.
        TagComponent c;
        EXPECT_FALSE(c.SetTitle(QStringLiteral("x")));
        EXPECT_FALSE(c.SetFrame(QStringLiteral("TIT2"), QStringLiteral("x")));
        EXPECT_FALSE(c.SaveID3v1(path));
        EXPECT_FALSE(c.DeleteID3v2(path));
        EXPECT_EQ(c.GetFrame(QStringLiteral("TIT2")), QString());
    }
    {
        TagComponent c;
        // LoadTags loads for reading only: frames can be read, but not set or saved.
        ASSERT_TRUE(c.LoadTags(path));
        EXPECT_FALSE(c.SetTitle(QStringLiteral("x"))); // read-only load
        EXPECT_FALSE(c.SetFrame(QStringLiteral("TIT2"), QStringLiteral("x")));
        EXPECT_FALSE(c.SaveID3v2(path));
        EXPECT_EQ(c.GetFrame(QStringLiteral("TIT2")), QStringLiteral("Both V2 Title"));
        EXPECT_EQ(c.GetFrame(QStringLiteral("WXXX")), QString());
    }
    {
        TagComponent c;
        // Loading ID3v1 allows ID3v1 setters and a save to the same path only.
        ASSERT_TRUE(c.LoadID3v1(path));
        EXPECT_TRUE(c.SetTitle(QStringLiteral("x")));
        EXPECT_FALSE(c.SetFrame(QStringLiteral("TIT2"), QStringLiteral("x"))); // ID3v2 not current
        EXPECT_FALSE(c.SaveID3v1(other));                                     // not the loaded file
        EXPECT_FALSE(c.SaveID3v2(path));
    }
    {
        TagComponent c;
        ASSERT_TRUE(c.LoadID3v2(path));
        // Even after loading ID3v2, an APIC frame, a TXXX frame and the three-letter id TIT cannot
        // be set as text.
        EXPECT_FALSE(c.SetFrame(QStringLiteral("APIC"), QStringLiteral("x")));
        EXPECT_FALSE(c.SetFrame(QStringLiteral("TXXX"), QStringLiteral("x")));
        EXPECT_FALSE(c.SetFrame(QStringLiteral("TIT"), QStringLiteral("x")));
    }
    // None of the refused calls changed the file.
    EXPECT_EQ(readAll(path), before);
}

// A full disk: TagLib reports success while it cuts the file short. The write must fail
// and leave the file whole. Needs root to mount a tiny tmpfs; skipped elsewhere.
TEST(WriteTagRecord, FullDiskFailsAndKeepsTheFile)
{
    TempDir dir;
    const QString mountPoint = dir.file(QStringLiteral("small/"));
    // Mounting needs root; a 64 KiB tmpfs is quickly filled.
    if (QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                    QStringLiteral("size=64k"), QStringLiteral("tmpfs"), mountPoint})
        != 0)
        GTEST_SKIP() << "cannot mount a small file system here";
    // Unmounts on leaving the test scope, so TempDir can delete the folder.
    struct Unmount {
        QString path;
        ~Unmount() { QProcess::execute(QStringLiteral("umount"), {path}); }
    } unmount{mountPoint};

    QStringList paths;
    // The fixtures are copied onto the small mount before it is filled.
    for (const char *name : {"notag.mp3", "both.mp3", "v1only.mp3"})
        paths << dir.copyFixture(QString::fromLatin1(name), QStringLiteral("small/") + QString::fromLatin1(name));
    {
        QFile fill(mountPoint + QStringLiteral("/fill"));
        ASSERT_TRUE(fill.open(QIODevice::WriteOnly));
        const QByteArray block(4096, '\0');
        // Writes blocks until a write or flush fails, leaving no room for a grown tag.
        while (fill.write(block) == block.size() && fill.flush()) {
        }
    }
    for (const QString &path : paths) {
        SCOPED_TRACE(path.toStdString());
        const QByteArray before = readAll(path);
        TagRecord r = fullRecord();
        r.v2title = QString(256, QLatin1Char('x')); // grows every tag past its padding
        EXPECT_FALSE(WriteTagRecord(path, r));
        const QByteArray after = readAll(path);
        EXPECT_EQ(audioOf(after), fixtureAudio());
        // The ID3v2 tag neither appeared nor vanished, and the audio is whole.
        EXPECT_EQ(after.startsWith("ID3"), before.startsWith("ID3"));
    }
}

// What an ID3v1 field will hold of a value: cut to its width in Windows-1252 bytes, blanks
// trimmed, "?" for what the code page lacks; the record says which fields were cut.
TEST(ClipToId3v1, FieldsAreWhatTheTagWillHold)
{
    struct Row {
        QString value;
        QString title; // what the 30-byte title holds
        QString year;  // what the 4-byte year holds
        bool titleCut;  // the title is marked as shown differently
    };
    // 31 characters: one past the 30-byte title, so it is cut and marked.
    const QString thirtyOne = QString(30, QLatin1Char('a')) + QLatin1Char('b');
    const Row rows[] = {
        {QStringLiteral("Plain"), QStringLiteral("Plain"), QStringLiteral("Plai"), false},
        {QStringLiteral("  padded  "), QStringLiteral("padded"), QStringLiteral("padd"), false},
        {thirtyOne, QString(30, QLatin1Char('a')), QStringLiteral("aaaa"), true},
        {QStringLiteral("Caf\u00e9 \u20ac"), QStringLiteral("Caf\u00e9 \u20ac"), QStringLiteral("Caf\u00e9"), false},
        {QStringLiteral("\u65e5\u672c"), QStringLiteral("??"), QStringLiteral("??"), true},
        {QStringLiteral("\U0001F3B5x"), QStringLiteral("?x"), QStringLiteral("?x"), true},
        {QStringLiteral("\ttab\t"), QStringLiteral("tab"), QStringLiteral("tab"), true},
        {QStringLiteral("a\x01" "b"), QStringLiteral("a\x01" "b"), QStringLiteral("a\x01" "b"), false},
        {QStringLiteral("19 9"), QStringLiteral("19 9"), QStringLiteral("19 9"), false},
        {QStringLiteral("199 "), QStringLiteral("199"), QStringLiteral("199"), false},
    };
    // Outer blanks are trimmed without marking a cut, while a trimmed tab, a replaced character or
    // a dropped byte marks the title; a control character and inner blanks are kept, and one emoji
    // gives a single "?".
    for (const Row &row : rows) {
        SCOPED_TRACE(row.value.toStdString());
        TagRecord r;
        ClearTagRecord(r);
        r.v1title = row.value;
        r.v1Year = row.value;
        ClipToId3v1(r);
        EXPECT_EQ(r.v1title.trimmed(), row.title);
        EXPECT_EQ(r.v1Year.trimmed(), row.year);
        // v1Clipped is a set of bits; only the title bit is checked here.
        EXPECT_EQ(bool(r.v1Clipped & TagRecord::V1ClippedTitle), row.titleCut);
    }
}

// The ID3v1 comment holds 30 characters, 28 beside a track; a copy carries it both ways but
// never blanks a comment out, and a copy to ID3v2 keeps a longer comment that starts with
// what ID3v1 holds. Written to a file, the comment reads back as the record says.
TEST(CopyTags, CommentWidthAndWhatACopyLeaves)
{
    // 40 characters, longer than both the 30- and 28-character ID3v1 comment widths.
    const QString forty = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyzABCD");
    struct Row {
        const char *name;
        QString v1, v2, v1Track;
        QString toV1;  // the ID3v1 comment after a copy from ID3v2 and the clip
        bool cut;
        QString toV2;  // the ID3v2 comment after a copy from ID3v1
    };
    const Row rows[] = {
        {"long comment beside a track", "", forty, "5", forty.left(28), true, forty},
        {"long comment, no track", "", forty, "0", forty.left(30), true, forty},
        {"ID3v1 holds the start of the ID3v2 comment", forty.left(28), forty, "5", forty.left(28), true, forty},
        {"different comments", "v1 note", "v2 note", "5", "v2 note", false, "v1 note"},
        {"blank ID3v2 comment", "v1 note", "", "5", "v1 note", false, "v1 note"},
        {"blank ID3v1 comment", "", "v2 note", "5", "v2 note", false, "v2 note"},
    };
    // Track "0" counts as no track, so the comment keeps 30 characters; a blank comment on either
    // side never overwrites the other, and a copy to ID3v2 keeps the 40-character comment when
    // ID3v1 holds its first 28.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TagRecord r;
        ClearTagRecord(r);
        r.V1MODIFY = r.V1TAGEXIST = true;
        r.v1Comment = row.v1;
        r.v2comment = row.v2;
        r.v1Track = r.v2track = row.v1Track; // a copy carries the track too
        r.v2albumartist = QStringLiteral("Various");

        TagRecord toV1 = r;
        CopyID3v2ToID3v1(toV1, toV1);
        ClipToId3v1(toV1);
        EXPECT_EQ(toV1.v1Comment.trimmed(), row.toV1);
        EXPECT_EQ(bool(toV1.v1Clipped & TagRecord::V1ClippedComment), row.cut);

        TagRecord toV2 = r;
        CopyID3v1ToID3v2(toV2, toV2);
        EXPECT_EQ(toV2.v2comment.trimmed(), row.toV2);
        EXPECT_EQ(toV2.v2albumartist.trimmed(), QStringLiteral("Various")); // ID3v1 has none: left alone

        TempDir dir;
        const QString path = dir.copyFixture(QStringLiteral("v1only.mp3"));
        // The clipped record is written to a real file; its comment and track must read back
        // unchanged.
        ASSERT_TRUE(WriteTagRecord(path, toV1));
        TagRecord back;
        ClearTagRecord(back);
        ASSERT_TRUE(ReadTagRecord(path, back));
        EXPECT_EQ(back.v1Comment.trimmed(), row.toV1);
        EXPECT_EQ(back.v1Track.trimmed(), row.v1Track);
    }
}
