// Tags other taggers leave damaged or in unusual layouts, built byte by byte. Every job
// kind runs on each through the real program with its journal, then undo: no tag may be
// lost, no ID3v1 value emptied, no audio byte changed, and undo gives the file back
// exactly. What is read must be what a careful reader finds there.
#include "TagBytes.h"
#include "TestSupport.h"

#include "tags/Id3Tags.h"
#include "tags/TagAccess.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace orv;
using namespace orv::test;

namespace {

QByteArray audio()
{
    return readAll(fixturesDir() + QStringLiteral("/notag.mp3"));
}

// The six fields as a 2.3 or 2.4 writer puts them, with a comment beside them.
QList<QByteArray> sixFrames(int major, const char *title = "Kept Title")
{
    const QByteArray t = QByteArray(1, '\0') + title;
    return {frame(major, "TIT2", t), frame(major, "TPE1", latin1("Kept Artist")),
            frame(major, "TALB", latin1("Kept Album")), frame(major, major == 4 ? "TDRC" : "TYER", latin1("1999")),
            frame(major, "TRCK", latin1("7")), frame(major, "TCON", latin1("(17)")),
            frame(major, "COMM", QByteArray("\0eng\0A comment", 14))};
}

// A header and a body of frames, the size field counting the body alone.
QByteArray rawTag(int major, quint8 flags, const QByteArray &body, qint64 claimed = -1)
{
    return QByteArray("ID3") + char(major) + char(0) + char(flags)
        + syncsafe(quint32(claimed >= 0 ? claimed : body.size())) + body;
}

QByteArray joined(const QList<QByteArray> &frames)
{
    QByteArray out;
    for (const auto &f : frames)
        out += f;
    return out;
}

enum Refuses { Nothing = 0, V2Change = 1, AnyWrite = 2 };

struct Layout {
    const char *name;
    QByteArray head;  // the ID3v2 region: tag(s) and whatever the layout puts around them
    // The fields a careful reader finds (the ID3v2 title, artist, album); empty where
    // the value cannot be read.
    const char *title = "Kept Title";
    const char *artist = "Kept Artist";
    const char *album = "Kept Album";
    int refuses = Nothing;
    // The title of a tag that removing the first one brings to the front (kept as bytes).
    const char *revealed = nullptr;
};

std::vector<Layout> layouts()
{
    std::vector<Layout> out;
    {
        // A 2.3 tag whose writer kept 2.2 identifiers, padded to four characters.
        const auto padded = [](const char *id, char pad, const QByteArray &body) {
            return QByteArray(id) + pad + be(quint32(body.size()), 4) + be(0, 2) + body;
        };
        QByteArray body = padded("TT2", ' ', latin1("Kept Title")) + padded("TP1", '\0', latin1("Kept Artist"))
            + padded("TAL", ' ', latin1("Kept Album")) + padded("TYE", ' ', latin1("1999"))
            + padded("TRK", ' ', latin1("7")) + padded("TCO", ' ', latin1("(17)")) + padded("COM", ' ', latin1("x"))
            + QByteArray(32, '\0');
        out.push_back({"2.2 identifiers in a 2.3 tag", rawTag(3, 0, body)});
    }
    {
        QByteArray body = QByteArray("\x01\x02JUNK", 6) + joined(sixFrames(3)) + QByteArray(32, '\0');
        out.push_back({"junk before the first frame", rawTag(3, 0, body)});
    }
    {
        // A 2.4 frame size with the high bit of its first byte set (not syncsafe).
        QByteArray title = frame(4, "TIT2", latin1("Kept Title"));
        title[4] = char(0x80);
        QList<QByteArray> frames = sixFrames(4);
        frames[0] = title;
        out.push_back({"2.4 frame size with its high bit set", rawTag(4, 0, joined(frames) + QByteArray(32, '\0'))});
    }
    {
        // The first frame claims 5,000 bytes of a tag that has 200.
        QByteArray title = QByteArray("TIT2") + be(5000, 4) + be(0, 2) + latin1("Kept Title");
        QList<QByteArray> frames = sixFrames(3);
        frames[0] = title;
        out.push_back({"first frame running past the tag", rawTag(3, 0, joined(frames) + QByteArray(32, '\0')), ""});
    }
    out.push_back({"2.3 extended-header flag without one",
                   rawTag(3, 0x40, joined(sixFrames(3)) + QByteArray(32, '\0'))});
    out.push_back({"2.4 footer flag without a footer", rawTag(4, 0x10, joined(sixFrames(4)) + QByteArray(16, '\0'))});
    out.push_back({"two tags back to back",
                   rawTag(3, 0, joined(sixFrames(3)) + QByteArray(16, '\0'))
                       + rawTag(3, 0, frame(3, "TIT2", latin1("Second Title")) + QByteArray(8, '\0')),
                   "Kept Title", "Kept Artist", "Kept Album", Nothing, "Second Title"});
    out.push_back({"tag size past the end of the file",
                   rawTag(3, 0, joined(sixFrames(3)) + QByteArray(16, '\0'), 900000), "Kept Title", "Kept Artist",
                   "Kept Album", AnyWrite});
    out.push_back({"tag behind leading junk", QByteArray(300, 'J') + rawTag(3, 0, joined(sixFrames(3))),
                   "Kept Title", "Kept Artist", "Kept Album", V2Change});
    return out;
}

enum class Job { NoOp, TitleOnly, EveryField, CopyV2ToV1, CopyV1ToV2, RemoveV1, RemoveV2 };

struct JobCase {
    Job job;
    const char *name;
    QStringList args;
};

QList<JobCase> jobs()
{
    const QStringList every{"--v1-title", "T", "--v1-artist", "A", "--v1-album", "B", "--v1-year", "2024",
                            "--v1-track", "5", "--v1-genre", "Jazz", "--v2-title", "T", "--v2-artist", "A",
                            "--v2-album", "B", "--v2-year", "2024", "--v2-track", "5", "--v2-genre", "Jazz"};
    return {{Job::NoOp, "no-op", {}},
            {Job::TitleOnly, "title only", {"--v1-title", "New Title", "--v2-title", "New Title"}},
            {Job::EveryField, "every field", every},
            {Job::CopyV2ToV1, "copy v2 to v1", {"--v1", "copy", "--v2", "skip"}},
            {Job::CopyV1ToV2, "copy v1 to v2", {"--v1", "skip", "--v2", "copy"}},
            {Job::RemoveV1, "remove v1", {"--v1", "remove", "--v2", "skip"}},
            {Job::RemoveV2, "remove v2", {"--v1", "skip", "--v2", "remove"}}};
}

// Where the audio starts after a tag at the file's start: a footer counts only where it
// is there.
qint64 firstTagEnd(const QByteArray &file)
{
    if (!file.startsWith("ID3") || file.size() < 10)
        return 0;
    qint64 size = 0;
    for (int i = 6; i < 10; ++i)
        size = (size << 7) | (uchar(file.at(i)) & 0x7F);
    qint64 end = 10 + size;
    if ((uchar(file.at(5)) & 0x10) && file.mid(end, 3) == "3DI")
        end += 10;
    return end;
}

void PrintTo(const Layout &layout, std::ostream *os)
{
    *os << layout.name;
}

class DamagedTags : public ::testing::TestWithParam<Layout> {};

} // namespace

TEST_P(DamagedTags, EveryJobKeepsWhatItCannotReadAndUndoesExactly)
{
    const Layout &layout = GetParam();
    const QByteArray v1 = id3v1("V1 Title", "1998", 3, 8);
    const QByteArray mpeg = audio();
    const QByteArray original = layout.head + mpeg + v1;

    {
        TempDir dir;
        TagRecord r;
        ClearTagRecord(r);
        ASSERT_TRUE(ReadTagRecord(dir.write(QStringLiteral("f.mp3"), original), r));
        EXPECT_TRUE(r.V2TAGEXIST);
        EXPECT_EQ(r.v2title.text().toStdString(), layout.title);
        EXPECT_EQ(r.v2artist.text().toStdString(), layout.artist);
        EXPECT_EQ(r.v2album.text().toStdString(), layout.album);
        EXPECT_EQ(r.v1title.text().toStdString(), "V1 Title");
    }

    for (const JobCase &job : jobs()) {
        SCOPED_TRACE(job.name);
        TempDir dir;
        const QString path = dir.write(QStringLiteral("music/f.mp3"), original);
        const QString journal = dir.file(QStringLiteral("undo.jsonl"));
        const CliResult run = runCli(QStringList{"run", "--yes", "--folder", dir.file(QStringLiteral("music")),
                                                 "--journal", journal}
                                     + job.args);
        const QByteArray after = readAll(path);
        const bool v2Stored = job.job == Job::TitleOnly || job.job == Job::EveryField || job.job == Job::CopyV1ToV2;
        // A copy from a field that cannot be read would write blanks over good values.
        const bool unreadableSource = job.job == Job::CopyV2ToV1 && QByteArray(layout.title).isEmpty();
        const bool refused = ((layout.refuses & AnyWrite) && job.job != Job::NoOp)
            || ((layout.refuses & V2Change) && v2Stored) || unreadableSource;

        if (job.job == Job::NoOp || refused) {
            EXPECT_TRUE(after == original) << run.out.toStdString() << run.err.toStdString();
            EXPECT_EQ(run.exitCode, refused ? 1 : 0) << run.err.toStdString();
            if (refused) {
                EXPECT_TRUE(run.out.contains(QStringLiteral("ID3v2 tag")) || run.err.contains(QStringLiteral("ID3v2 tag")))
                    << run.out.toStdString() << run.err.toStdString();
            }
            continue;
        }
        ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();

        TagRecord r;
        ClearTagRecord(r);
        ASSERT_TRUE(ReadTagRecord(path, r));
        // The ID3v2 tag is there unless the job removed it; what the job left alone reads
        // as it did.
        if (job.job == Job::RemoveV2 && layout.revealed)
            EXPECT_EQ(r.v2title.text().toStdString(), layout.revealed);
        else
            EXPECT_EQ(r.V2TAGEXIST, job.job != Job::RemoveV2);
        if (job.job == Job::TitleOnly || job.job == Job::RemoveV1) {
            EXPECT_EQ(r.v2artist.text().toStdString(), layout.artist);
            EXPECT_EQ(r.v2album.text().toStdString(), layout.album);
        }
        // No ID3v1 value the file had is emptied unless the job removed the tag.
        if (job.job != Job::RemoveV1) {
            EXPECT_TRUE(r.V1TAGEXIST);
            for (const FixedText *f : {&r.v1title, &r.v1Artist, &r.v1Album, &r.v1Year})
                EXPECT_FALSE(f->isBlank());
        }
        // The audio, and whatever followed the first tag, is there unchanged and last
        // but for the ID3v1 tag.
        const QByteArray rest = original.startsWith("ID3")
            ? original.mid(firstTagEnd(original), original.size() - firstTagEnd(original) - v1.size())
            : mpeg;
        const QByteArray body = after.endsWith(v1) || after.right(128).startsWith("TAG") ? after.chopped(128) : after;
        EXPECT_TRUE(body.endsWith(rest)) << "audio moved or changed";

        const CliResult undo = runCli({"undo", journal});
        EXPECT_EQ(undo.exitCode, 0) << undo.out.toStdString() << undo.err.toStdString();
        EXPECT_TRUE(readAll(path) == original) << "undo not exact";
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, DamagedTags, ::testing::ValuesIn(layouts()),
                         [](const ::testing::TestParamInfo<Layout> &info) {
                             std::string name;
                             for (const char *c = info.param.name; *c; ++c)
                                 name += std::isalnum(uchar(*c)) ? *c : '_';
                             return name;
                         });

namespace {

// The values of a frame in the file's ID3v2 tag, as our parser reads them.
QStringList frameValues(const QString &path, const char *id)
{
    const QByteArray file = readAll(path);
    Id3v2Tag tag;
    if (!tag.parse(file.left(firstTagEnd(file))))
        return {};
    const Id3v2Frame *f = tag.first(id);
    return f ? Id3v2Tag::values(*f) : QStringList{QStringLiteral("<none>")};
}

QString pathWith(const TempDir &dir, const TagSpec &tag)
{
    return dir.write(QStringLiteral("f.mp3"), tagBytes(tag) + audio() + id3v1("V1 Title", "1998", 3, 8));
}

} // namespace

// A frame the job leaves alone keeps its bytes, however long its value or many its values;
// a value the job sets is written whole.
TEST(DamagedTags, LongAndManyValuesStayWhole)
{
    const QByteArray longTitle(300, 'a');
    const QByteArray twoValues = QByteArray(150, 'b') + '\0' + QByteArray(150, 'c');
    const QByteArray title = frame(4, "TIT2", QByteArray(1, '\0') + longTitle);
    const QByteArray artist = frame(4, "TPE1", QByteArray(1, '\0') + twoValues);
    TempDir dir;
    const QString path = pathWith(dir, {4, 0, {}, {title, artist, frame(4, "TALB", latin1("Album"))}});
    TagRecord job;
    ClearTagRecord(job);
    ASSERT_TRUE(ReadTagRecord(path, job));
    EXPECT_EQ(job.v2title.text().size(), 300);
    job.V1MODIFY = job.V2MODIFY = true;
    job.v2album = "New Album";
    job.v1title = "New";
    ASSERT_TRUE(WriteTagRecord(path, job));
    const QByteArray after = readAll(path);
    EXPECT_TRUE(after.contains(title));
    EXPECT_TRUE(after.contains(artist));
    EXPECT_EQ(frameValues(path, "TALB"), QStringList{QStringLiteral("New Album")});

    job.v2title = QString(400, QLatin1Char('z'));
    ASSERT_TRUE(WriteTagRecord(path, job));
    EXPECT_EQ(frameValues(path, "TIT2"), QStringList{QString(400, QLatin1Char('z'))});
}

// A 2.4 extended header's CRC covers the frames and the padding: a write computes it anew.
TEST(DamagedTags, ExtendedHeaderCrcOf24IsComputedAnew)
{
    // Size 12, one flag byte, CRC flag; the CRC's data length 5, then 35 bits, 7 a byte.
    const QByteArray frames = frame(4, "TIT2", latin1("Old")) + frame(4, "TPE1", latin1("Ann"));
    const quint32 oldCrc = crc32(frames + QByteArray(64, '\0'));
    QByteArray crcBytes(5, '\0');
    for (int i = 4, v = 0; i >= 0; --i, ++v)
        crcBytes[i] = char((quint64(oldCrc) >> (7 * v)) & 0x7F);
    TempDir dir;
    const QString path = pathWith(dir, {4, 0x40, syncsafe(12) + QByteArray("\x01\x20\x05", 3) + crcBytes,
                                        {frame(4, "TIT2", latin1("Old")), frame(4, "TPE1", latin1("Ann"))}});
    TagRecord job;
    ClearTagRecord(job);
    ASSERT_TRUE(ReadTagRecord(path, job));
    job.V2MODIFY = true;
    job.v2title = "A new and longer title";
    ASSERT_TRUE(WriteTagRecord(path, job));
    const QByteArray file = readAll(path);
    const qint64 end = firstTagEnd(file);
    quint64 stored = 0;
    for (int i = 0; i < 5; ++i)
        stored = (stored << 7) | (uchar(file.at(10 + 7 + i)) & 0x7F);
    EXPECT_EQ(stored, crc32(file.mid(10 + 12, end - 10 - 12)));
    EXPECT_NE(stored, oldCrc);
}

// Setting the year sets every frame that states it; a full date keeps its month and day
// where the new value is a bare year.
TEST(DamagedTags, SettingTheYearSetsEveryYearFrame)
{
    const struct {
        const char *name;
        int major;
        const char *own, *ownText, *other, *otherText;
        const char *year;
        const char *ownAfter, *otherAfter;
    } cases[] = {
        {"2.3 with a TDRC", 3, "TYER", "1999", "TDRC", "1999-05-17", "2024", "2024", "2024-05-17"},
        {"2.4 with a TYER", 4, "TDRC", "1999-05-17", "TYER", "1999", "2024", "2024-05-17", "2024"},
        {"2.4, a full date set", 4, "TDRC", "1999-05-17", "TYER", "1999", "2024-01-02", "2024-01-02", "2024-01-02"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const QString path = pathWith(dir, {c.major, 0, {}, {frame(c.major, c.own, QByteArray(1, '\0') + c.ownText),
                                                             frame(c.major, c.other, QByteArray(1, '\0') + c.otherText)}});
        TagRecord job;
        ClearTagRecord(job);
        ASSERT_TRUE(ReadTagRecord(path, job));
        job.V2MODIFY = true;
        job.v2year = QString::fromLatin1(c.year);
        ASSERT_TRUE(WriteTagRecord(path, job));
        EXPECT_EQ(frameValues(path, c.own), QStringList{QString::fromLatin1(c.ownAfter)});
        EXPECT_EQ(frameValues(path, c.other), QStringList{QString::fromLatin1(c.otherAfter)});
    }
}

// Genre codes written the 2.3 way into a 2.4 tag read as they do in 2.3.
TEST(DamagedTags, GenreCodesIn24ReadAsIn23)
{
    for (int major : {3, 4}) {
        TempDir dir;
        TagRecord r;
        ClearTagRecord(r);
        ASSERT_TRUE(ReadTagRecord(pathWith(dir, {major, 0, {}, {frame(major, "TCON", latin1("(17)(6)"))}}), r));
        EXPECT_EQ(r.v2genre.text().toStdString(), "Rock") << major;
    }
}

// A job that would take a value from a field that could not be read leaves the file alone
// and says why; one that reads only what could be read goes on.
TEST(DamagedTags, ValuesFromAnUnreadableFieldAreNeverWritten)
{
    QList<QByteArray> frames = sixFrames(3);
    frames[0] = QByteArray("TIT2") + be(5000, 4) + be(0, 2) + latin1("Kept Title"); // runs past the tag
    const QByteArray original = rawTag(3, 0, joined(frames) + QByteArray(32, '\0')) + audio()
        + id3v1("V1 Title", "1998", 3, 8);
    const struct {
        QStringList args;
        bool refused;
    } cases[] = {
        {{"--v1-title", "%id3v2title", "--v2", "skip"}, true},
        {{"--v1", "skip", "--v2-album", "%id3v2title live"}, true},
        {{"--v1", "skip", "--v2-title", "$upp"}, false},    // modifiers on the field itself: nothing to write
        {{"--v1-album", "%id3v2album", "--v2", "skip"}, false},
        {{"--v1", "skip", "--v2-title", "New Title"}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        TempDir dir;
        const QString path = dir.write(QStringLiteral("music/f.mp3"), original);
        const QStringList source{"--folder", dir.file(QStringLiteral("music"))};
        const CliResult test = runCli(QStringList{"test", "--json"} + source + c.args);
        EXPECT_EQ(test.out.contains(QStringLiteral("its ID3v2 tag could not be read")), c.refused) << test.out.toStdString();
        const CliResult run = runCli(QStringList{"run", "--yes", "--journal", dir.file(QStringLiteral("j"))} + source + c.args);
        EXPECT_EQ(run.exitCode, c.refused ? 1 : 0) << run.err.toStdString();
        if (c.refused) {
            EXPECT_TRUE(readAll(path) == original);
        }
    }
    // What a write may change stays readable: the title set, the damage kept.
    TempDir dir;
    const QString path = dir.write(QStringLiteral("f.mp3"), original);
    TagRecord job;
    ClearTagRecord(job);
    ASSERT_TRUE(ReadTagRecord(path, job));
    // The title is damaged; the later fields' frames, missing, may be in the bytes after it
    // (the comment is found, so it is not).
    EXPECT_EQ(job.v2Unreadable, TagRecord::V2UnreadableTitle | TagRecord::V2UnreadableAlbumArtist
                                    | TagRecord::V2UnreadableDisc | TagRecord::V2UnreadableComposer
                                    | TagRecord::V2UnreadableCompilation);
    EXPECT_TRUE(job.v2Problem.startsWith(QStringLiteral("its ID3v2 tag could not be read: ")));
    job.V2MODIFY = true;
    job.v2title = "New Title";
    ASSERT_TRUE(WriteTagRecord(path, job));
    TagRecord back;
    ClearTagRecord(back);
    ASSERT_TRUE(ReadTagRecord(path, back));
    EXPECT_EQ(back.v2title.text().toStdString(), "New Title");
    EXPECT_EQ(back.v2artist.text().toStdString(), "Kept Artist");
    EXPECT_TRUE(readAll(path).contains(frames[0]));
}

// A large picture is neither copied out nor decoded by a read; a write that converts the
// tag to the other version still carries it whole.
TEST(DamagedTags, LargePictureSurvivesAVersionConversion)
{
    QByteArray picture(3 << 20, '\0');
    for (qsizetype i = 0; i < picture.size(); ++i)
        picture[i] = char((i * 131) >> 3);
    const QByteArray apic = QByteArray("\0image/png\0\x03\0", 13) + picture;
    TempDir dir;
    const QString path = pathWith(dir, {3, 0, {}, {frame(3, "TIT2", latin1("Title")), frame(3, "APIC", apic)}});
    TagRecord job;
    ClearTagRecord(job);
    ASSERT_TRUE(ReadTagRecord(path, job));
    job.V2MODIFY = true;
    job.v2Version = 4;
    ASSERT_TRUE(WriteTagRecord(path, job));
    const QByteArray file = readAll(path);
    EXPECT_EQ(file.at(3), 4);
    EXPECT_TRUE(file.contains(apic)) << "the picture's body is not in the converted tag";
}

// A comment frame that cannot be read (encrypted: its language and description are hidden)
// may be the plain English one: the comment reads as unreadable, a job that takes its value
// leaves the file alone, and one that sets other fields keeps the frame byte for byte.
TEST(DamagedTags, AnUnreadableCommentFrameIsNeverTakenForNone)
{
    constexpr quint16 Encrypted23 = 0x0040;
    const QByteArray hidden = frame(3, "COMM", QByteArray("\x01", 1) + QByteArray("\0eng\0secret", 11), Encrypted23);
    const QByteArray original = tagBytes({3, 0, {}, {frame(3, "TIT2", latin1("Title")), hidden}})
        + audio() + id3v1("V1 Title", "1998", 3, 8);
    TempDir dir;
    const QString path = dir.write(QStringLiteral("music/f.mp3"), original);
    TagRecord r;
    ClearTagRecord(r);
    ASSERT_TRUE(ReadTagRecord(path, r));
    EXPECT_EQ(r.v2Unreadable, TagRecord::V2UnreadableComment);
    EXPECT_TRUE(r.v2OtherFrames);

    const QStringList source{"--folder", dir.file(QStringLiteral("music"))};
    const CliResult taken = runCli(QStringList{"run", "--yes", "--journal", dir.file(QStringLiteral("j1"))} + source
                                   + QStringList{"--v1", "skip", "--v2-title", "%id3v2comment"});
    EXPECT_EQ(taken.exitCode, 1);
    EXPECT_TRUE(readAll(path) == original);
    // Copied to ID3v1 it would be blank, and a blank comment is not copied: the copy goes on.
    const CliResult copied = runCli(QStringList{"run", "--yes", "--journal", dir.file(QStringLiteral("j2"))} + source
                                    + QStringList{"--v1", "copy", "--v2", "skip"});
    EXPECT_EQ(copied.exitCode, 0) << copied.out.toStdString() << copied.err.toStdString();
    const CliResult other = runCli(QStringList{"run", "--yes", "--journal", dir.file(QStringLiteral("j3"))} + source
                                   + QStringList{"--v1", "skip", "--v2-composer", "Bach"});
    EXPECT_EQ(other.exitCode, 0) << other.out.toStdString() << other.err.toStdString();
    EXPECT_TRUE(readAll(path).contains(hidden));
    TagRecord back;
    ClearTagRecord(back);
    ASSERT_TRUE(ReadTagRecord(path, back));
    EXPECT_EQ(back.v2composer.text(), QStringLiteral("Bach"));
    EXPECT_EQ(back.v1Comment.text(), QStringLiteral("v1 comment")); // the copy left it
}

// A comment larger than the frames whose bodies are left undecoded (pictures) is still
// read as the comment it is.
TEST(DamagedTags, ALargeCommentIsReadNotTakenForUnreadable)
{
    const QByteArray text(3 << 19, 'c');
    const QByteArray comment = frame(3, "COMM", QByteArray("\0eng\0", 5) + text);
    TempDir dir;
    TagRecord r;
    ClearTagRecord(r);
    ASSERT_TRUE(ReadTagRecord(pathWith(dir, {3, 0, {}, {frame(3, "TIT2", latin1("Title")), comment}}), r));
    EXPECT_EQ(r.v2Unreadable, 0);
    EXPECT_EQ(r.v2comment.text().size(), text.size());
}

// A frame flagged as compressed whose bytes do not inflate (a flag bit flipped on a plain
// frame, as damage leaves it) cannot be read: it is no empty artist. A copy to ID3v1 leaves
// the file alone, in the test run and the real one; a job that sets another field goes on
// and keeps the frame as it stands.
TEST(DamagedTags, ACompressedFrameThatDoesNotInflateIsUnreadable)
{
    const struct {
        const char *name;
        int major;
        QByteArray artist;
    } cases[] = {
        // 2.3: the inflated size, then what should be zlib data.
        {"2.3", 3, frame(3, "TPE1", be(12, 4) + latin1("Kept Artist"), 0x0080)},
        // 2.4: compressed with a data length indicator.
        {"2.4", 4, frame(4, "TPE1", syncsafe(12) + latin1("Kept Artist"), 0x0009)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray original = tagBytes({c.major, 0, {}, {frame(c.major, "TIT2", latin1("Kept Title")), c.artist}})
            + audio() + id3v1("V1 Title", "1998", 3, 8);
        TempDir dir;
        const QString path = dir.write(QStringLiteral("music/f.mp3"), original);
        TagRecord r;
        ClearTagRecord(r);
        ASSERT_TRUE(ReadTagRecord(path, r));
        EXPECT_EQ(r.v2Unreadable, TagRecord::V2UnreadableArtist);

        const QStringList source{"--folder", dir.file(QStringLiteral("music"))};
        const QStringList copy{"--v1", "copy", "--v2", "skip"};
        const CliResult test = runCli(QStringList{"test"} + source + copy);
        EXPECT_TRUE(test.out.contains(QStringLiteral("its ID3v2 tag could not be read"))) << test.out.toStdString();
        const CliResult run = runCli(QStringList{"run", "--yes", "--journal", dir.file(QStringLiteral("j1"))} + source + copy);
        EXPECT_EQ(run.exitCode, 1) << run.out.toStdString();
        EXPECT_TRUE(run.out.contains(QStringLiteral("its ID3v2 tag could not be read"))) << run.out.toStdString();
        EXPECT_TRUE(readAll(path) == original);

        const CliResult title = runCli(QStringList{"run", "--yes", "--journal", dir.file(QStringLiteral("j2"))} + source
                                       + QStringList{"--v1", "skip", "--v2-title", "New Title"});
        EXPECT_EQ(title.exitCode, 0) << title.out.toStdString() << title.err.toStdString();
        EXPECT_TRUE(readAll(path).contains(c.artist));
        TagRecord back;
        ClearTagRecord(back);
        ASSERT_TRUE(ReadTagRecord(path, back));
        EXPECT_EQ(back.v2title.text(), QStringLiteral("New Title"));
        EXPECT_EQ(back.v1Artist.text(), QStringLiteral("V1 Artist"));
    }
}
