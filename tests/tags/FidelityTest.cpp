// A job changes exactly what it says. Each file here is built byte by byte (a comment per
// field), each job kind is run on it, and a frame parser of the test's own checks that
// every frame the job did not change is still there with the bytes it had.
#include "tags/Id3Tags.h"
#include "tags/TagAccess.h"
#include "TagBytes.h"
#include "TestSupport.h"

#include <QFileInfo>
#include <gtest/gtest.h>

#include <array>
#include <iostream>
#include <set>

using namespace orv;
using orv::test::readAll;
using orv::test::TempDir;
using namespace orv::test;

namespace {

// ------------------------------------------------------------------ building files

// An APE tag with one item and a footer only: APETAGEX, version 2000, size of items and
// footer, item count, flags, 8 reserved bytes; all little-endian.
QByteArray apeTag()
{
    const auto le = [](quint32 v) {
        QByteArray b(4, '\0');
        for (int i = 0; i < 4; ++i, v >>= 8)
            b[i] = char(v & 0xFF);
        return b;
    };
    const QByteArray item = le(5) + le(0) + QByteArray("Title", 6) + QByteArray("Hello");
    return item + QByteArray("APETAGEX") + le(2000) + le(item.size() + 32) + le(1) + le(0) + QByteArray(8, '\0');
}

QByteArray audio()
{
    return readAll(test::fixturesDir() + QStringLiteral("/notag.mp3"));
}

QByteArray tinyPng()
{
    // Not a real picture: bytes that need unsynchronisation (0xFF before 0xE0 and 0x00).
    return QByteArray("\x89PNG\xFF\xE0\xFF\x00\xFF\xFB", 10);
}

// The frames most writers leave in a tag, beside the six the job knows.
QList<QByteArray> others(int major)
{
    if (major == 2)
        return {frame(2, "COM", QByteArray("\0eng\0A comment", 14)),
                frame(2, "PIC", QByteArray("\0PNG\x03\0", 6) + tinyPng())};
    return {
        frame(major, "COMM", QByteArray("\0eng\0English", 12)),
        frame(major, "COMM", QByteArray("\0deu\0Deutsch", 12)),
        frame(major, "TXXX", latin1("MOOD\0Happy")),
        frame(major, "USLT", QByteArray("\0eng\0La la la", 13)),
        frame(major, "POPM", QByteArray("a@b.c\0\xC4\0\0\0\x05", 11)),
        frame(major, "PRIV", QByteArray("owner\0\x01\x02\x03", 9)),
        frame(major, "GEOB", QByteArray("\0text/plain\0f.txt\0obj\0data", 27)),
        frame(major, "APIC", QByteArray("\0image/png\0\x03\0", 13) + tinyPng()),
    };
}

struct Fixture {
    const char *name;
    QByteArray head;  // ID3v2 tag, or empty
    QByteArray junk;  // between the tag and the audio
    QByteArray ape;   // APE tag after the audio
    QByteArray v1;    // ID3v1 tag, or empty
};

std::vector<Fixture> fixtures()
{
    std::vector<Fixture> out;
    const auto add = [&out](const char *name, const TagSpec &t, QByteArray v1 = {}, QByteArray junk = {},
                            QByteArray ape = {}) { out.push_back({name, tagBytes(t), junk, ape, v1}); };
    TagSpec v22{2, 0, {}, {frame(2, "TT2", latin1("Old Title")), frame(2, "TP1", latin1("Ann")),
                           frame(2, "TAL", latin1("Album")), frame(2, "TYE", latin1("99")),
                           frame(2, "TCO", latin1("(17)(6)")), frame(2, "TRK", latin1("3/9"))}};
    v22.frames += others(2);
    add("2.2", v22);

    // The frames a 2.3 writer such as mutagen leaves: terminators, TYER "c.1999", genre
    // codes with refinements, and frames that exist only in 2.3 (RVAD, TRDA, TSIZ).
    TagSpec v23{3, 0, {}, {frame(3, "TIT2", latin1("Old Title", true)), frame(3, "TPE1", latin1("Ann/Bob", true)),
                           frame(3, "TALB", latin1("Album")), frame(3, "TYER", latin1("c.1999")),
                           frame(3, "TCON", latin1("(Live) Rock")), frame(3, "TRCK", latin1("03", true)),
                           frame(3, "RVAD", QByteArray("\x03\x10\x01\x00\x01\x00", 6)),
                           frame(3, "TRDA", latin1("May 17")), frame(3, "TSIZ", latin1("12345"))}};
    v23.frames += others(3);
    add("2.3 Latin-1", v23, id3v1("V1 Title", "199x", 4, 17));

    TagSpec le{3, 0, {}, {frame(3, "TIT2", utf16(QStringLiteral("\u041a\u0438\u043d\u043e"), true)),
                          frame(3, "TPE1", utf16(QStringLiteral("Bj\u00f6rk"), false)),
                          frame(3, "TYER", latin1("0")), frame(3, "TCON", latin1("((Live)) Rock")),
                          frame(3, "TIT3", latin1("sub"))}};
    le.frames += others(3);
    add("2.3 UTF-16 both orders", le, id3v1("", "", 0, 255, ""));

    TagSpec paren{3, 0, {}, {frame(3, "TIT2", latin1("Old Title")), frame(3, "TCON", latin1("(200)")),
                             frame(3, "TYER", latin1("99"))}};
    add("2.3 genre (200), year 99", paren);

    // 2.3 extended header: size 6 (not counting itself), flags 0, padding size.
    TagSpec ext3 = v23;
    ext3.flags = 0x40;
    ext3.extended = be(6, 4) + be(0, 2) + be(64, 4);
    add("2.3 extended header", ext3);

    // The same with a CRC of the frames: size 10, flag 0x8000, padding size, CRC.
    TagSpec crc3 = v23;
    crc3.flags = 0x40;
    QByteArray crcFrames;
    for (const auto &f : crc3.frames)
        crcFrames += f;
    crc3.extended = be(10, 4) + be(0x8000, 2) + be(64, 4) + be(crc32(crcFrames), 4);
    add("2.3 extended header with CRC", crc3);

    TagSpec unsync3 = v23;
    unsync3.flags = 0x80;
    add("2.3 unsynchronised", unsync3, id3v1("V1 Title", "2001", 7, 17));

    TagSpec v24{4, 0, {}, {frame(4, "TIT2", utf8("Old Title \xc3\xa9")), frame(4, "TPE1", latin1("Ann\0Bob")),
                           frame(4, "TALB", utf16(QStringLiteral("Album"), false)),
                           frame(4, "TDRC", latin1("1999-05-17")), frame(4, "TCON", latin1("Rock\0Pop")),
                           frame(4, "TRCK", latin1("3")), frame(4, "TMOO", latin1("Calm"))}};
    v24.frames += others(4);
    add("2.4 UTF-8 multi-value", v24, id3v1("V1 Title", "1999", 3, 17));

    // 2.4 extended header: syncsafe size 6 (counting itself), one flag byte, flags 0.
    TagSpec ext4 = v24;
    ext4.flags = 0x40;
    ext4.extended = syncsafe(6) + QByteArray("\x01\x00", 2);
    add("2.4 extended header", ext4);

    // A footer, and so no padding; the last frame is the track.
    TagSpec footer{4, 0x10, {}, {frame(4, "TIT2", latin1("Old Title")), frame(4, "TXXX", latin1("K\0V")),
                                 frame(4, "TRCK", latin1("7"))}, 0};
    add("2.4 footer", footer);

    // Frame-level unsynchronisation (format flag 0x02), on a frame whose data needs it.
    TagSpec unsync4{4, 0, {}, {frame(4, "TIT2", latin1("Old Title")),
                               frame(4, "APIC", unsync(QByteArray("\0image/png\0\x03\0", 13) + tinyPng()), 0x0002),
                               frame(4, "TPE1", latin1("Ann"))}};
    add("2.4 unsynchronised frame", unsync4);

    TagSpec plain{3, 0, {}, {frame(3, "TIT2", latin1("Old Title")), frame(3, "TPE1", latin1("Ann"))}};
    add("APE tag at the end", plain, id3v1("V1 Title", "2001", 7, 17), {}, apeTag());
    add("junk before the audio", plain, {}, QByteArray(300, 'j'));
    return out;
}

// ------------------------------------------------------------------ reading files back

struct Frame {
    QByteArray id, raw;
};

struct Parsed {
    QByteArray header; // the 10 header bytes minus the size
    QByteArray extended;
    std::vector<Frame> frames;
    qsizetype end = 0; // where the tag ends in the file
    QByteArray v1;
};

quint32 syncsafeAt(const QByteArray &b, qsizetype at)
{
    quint32 v = 0;
    for (int i = 0; i < 4; ++i)
        v = (v << 7) | (uchar(b.at(at + i)) & 0x7F);
    return v;
}

QByteArray resync(QByteArray b)
{
    return b.replace(QByteArray("\xFF\x00", 2), QByteArray("\xFF", 1));
}

// The test's own frame parser: every frame's raw bytes (after whole-tag
// unsynchronisation is undone), in order.
Parsed parse(const QByteArray &file)
{
    Parsed p;
    if (file.size() >= 128 && file.mid(file.size() - 128, 3) == "TAG")
        p.v1 = file.right(128);
    if (!file.startsWith("ID3"))
        return p;
    const int major = file.at(3);
    const quint8 flags = quint8(file.at(5));
    p.header = file.left(6);
    const quint32 size = syncsafeAt(file, 6);
    p.end = 10 + size + ((major == 4 && (flags & 0x10)) ? 10 : 0);
    QByteArray body = file.mid(10, size);
    if (major < 4 && (flags & 0x80))
        body = resync(body);
    qsizetype at = 0;
    if (flags & 0x40) {
        at = major == 3 ? 4 + qsizetype(uchar(body.at(3))) : syncsafeAt(body, 0);
        p.extended = body.left(at);
    }
    const int idLen = major == 2 ? 3 : 4, headLen = major == 2 ? 6 : 10;
    while (at + headLen <= body.size() && body.at(at) != 0) {
        quint32 n = 0;
        if (major == 2)
            n = (uchar(body.at(at + 3)) << 16) | (uchar(body.at(at + 4)) << 8) | uchar(body.at(at + 5));
        else if (major == 3)
            n = (uchar(body.at(at + 4)) << 24) | (uchar(body.at(at + 5)) << 16) | (uchar(body.at(at + 6)) << 8)
                | uchar(body.at(at + 7));
        else
            n = syncsafeAt(body, at + 4);
        p.frames.push_back({body.mid(at, idLen), body.mid(at, headLen + n)});
        at += headLen + n;
    }
    return p;
}

// ------------------------------------------------------------------ jobs

enum class Job { TitleOnly, EveryField, CopyV1ToV2, CopyV2ToV1, RemoveV1, RemoveV2, NoOp };

const char *jobName(Job j)
{
    switch (j) {
    case Job::TitleOnly: return "title only";
    case Job::EveryField: return "every field";
    case Job::CopyV1ToV2: return "copy v1 to v2";
    case Job::CopyV2ToV1: return "copy v2 to v1";
    case Job::RemoveV1: return "remove v1";
    case Job::RemoveV2: return "remove v2";
    case Job::NoOp: return "no-op";
    }
    return "";
}

TagRecord jobRecord(Job job, const TagRecord &old)
{
    TagRecord r = old;
    switch (job) {
    case Job::TitleOnly:
        r.V1MODIFY = r.V2MODIFY = r.V1TAGEXIST = r.V2TAGEXIST = true;
        r.v1title = "New V1 Title";
        r.v2title = "New V2 Title";
        break;
    case Job::EveryField:
        r.V1MODIFY = r.V2MODIFY = r.V1TAGEXIST = r.V2TAGEXIST = true;
        r.v1title = r.v2title = "T";
        r.v1Artist = r.v2artist = "A";
        r.v1Album = r.v2album = "B";
        r.v1Year = r.v2year = "2024";
        r.v1Track = r.v2track = "5";
        r.v1Genre = 8;
        r.v2genre = "Jazz";
        break;
    case Job::CopyV1ToV2:
        r.V2MODIFY = r.V2TAGEXIST = true;
        CopyID3v1ToID3v2(old, r);
        break;
    case Job::CopyV2ToV1:
        r.V1MODIFY = r.V1TAGEXIST = true;
        CopyID3v2ToID3v1(old, r);
        break;
    case Job::RemoveV1:
        r.V1MODIFY = true;
        r.V1TAGEXIST = false;
        break;
    case Job::RemoveV2:
        r.V2MODIFY = true;
        r.V2TAGEXIST = false;
        break;
    case Job::NoOp:
        // Both versions "edited" into what they hold already.
        r.V1MODIFY = r.V2MODIFY = true;
        break;
    }
    return r;
}

// The ID3v2 frames whose value the job changes; every other frame must stay as it was.
std::set<QByteArray> framesAsked(const TagRecord &old, const TagRecord &job, int major)
{
    std::set<QByteArray> ids;
    if (!job.V2MODIFY || !job.V2TAGEXIST)
        return ids;
    const bool v22 = major == 2;
    const auto differs = [](const FixedText &a, const FixedText &b) { return a.trimmed() != b.trimmed(); };
    if (differs(old.v2title, job.v2title))
        ids.insert(v22 ? "TT2" : "TIT2");
    if (differs(old.v2artist, job.v2artist))
        ids.insert(v22 ? "TP1" : "TPE1");
    if (differs(old.v2album, job.v2album))
        ids.insert(v22 ? "TAL" : "TALB");
    if (differs(old.v2genre, job.v2genre))
        ids.insert(v22 ? "TCO" : "TCON");
    if (differs(old.v2track, job.v2track))
        ids.insert(v22 ? "TRK" : "TRCK");
    // Only the plain comment is the field's (see askedFrame): the id stands for it here.
    if (differs(old.v2comment, job.v2comment))
        ids.insert(v22 ? "COM" : "COMM");
    if (differs(old.v2year, job.v2year)) {
        ids.insert(v22 ? "TYE" : major == 4 ? "TDRC" : "TYER");
    }
    return ids;
}

} // namespace

// Whether a frame holds a field the job asks to change: its id is asked, and for a comment,
// it is the plain one (language "eng", no description); every other comment is kept.
bool askedFrame(const std::set<QByteArray> &asked, const Frame &f, int major)
{
    if (!asked.count(f.id))
        return false;
    if (f.id != "COMM" && f.id != "COM")
        return true;
    Id3v2Frame frame;
    frame.id = f.id;
    frame.data = f.raw.mid(major == 2 ? 6 : 10);
    frame.readable = true;
    return Id3v2Tag::isPlainComment(frame);
}

TEST(Fidelity, EveryJobChangesOnlyWhatItAsksFor)
{
    ASSERT_EQ(crc32("123456789"), 0xCBF43926u); // the check value of CRC-32
    const QByteArray mpeg = audio();
    int unaskedChanges = 0, noOpTouched = 0, runs = 0;
    for (const auto &fx : fixtures()) {
        const QByteArray file = fx.head + fx.junk + mpeg + fx.ape + fx.v1;
        const Parsed before = parse(file);
        for (Job job : {Job::TitleOnly, Job::EveryField, Job::CopyV1ToV2, Job::CopyV2ToV1, Job::RemoveV1,
                        Job::RemoveV2, Job::NoOp}) {
            SCOPED_TRACE(std::string(fx.name) + " / " + jobName(job));
            TempDir dir;
            const QString path = dir.write(QStringLiteral("f.mp3"), file);
            TagRecord old;
            ClearTagRecord(old);
            ASSERT_TRUE(ReadTagRecord(path, old));
            const TagRecord rec = jobRecord(job, old);
            TagWrite plan;
            ASSERT_TRUE(PrepareTagWrite(path, rec, plan));
            const QDateTime mtime = QFileInfo(path).lastModified();
            ASSERT_TRUE(WriteTagRecord(path, rec));
            const QByteArray afterFile = readAll(path);
            const Parsed after = parse(afterFile);
            ++runs;

            if (job == Job::NoOp) {
                EXPECT_FALSE(plan.changes());
                EXPECT_EQ(afterFile, file);
                EXPECT_EQ(QFileInfo(path).lastModified(), mtime);
                noOpTouched += afterFile != file || plan.changes();
                continue;
            }
            // Junk, audio and any APE tag between the two tags stay.
            const QByteArray middle = fx.junk + mpeg + fx.ape;
            EXPECT_EQ(afterFile.mid(after.end, afterFile.size() - after.end - after.v1.size()), middle);

            // The ID3v1 tag: kept byte for byte unless the job stores or removes it.
            if (!rec.V1MODIFY)
                EXPECT_EQ(after.v1, before.v1);
            else if (!rec.V1TAGEXIST)
                EXPECT_TRUE(after.v1.isEmpty());
            else
                EXPECT_EQ(after.v1.size(), 128); // written even when every text is empty

            if (rec.V2MODIFY && !rec.V2TAGEXIST) {
                EXPECT_FALSE(afterFile.startsWith("ID3"));
                continue;
            }
            if (!rec.V2MODIFY) {
                EXPECT_EQ(afterFile.left(after.end), file.left(before.end));
                continue;
            }
            if (before.header.isEmpty())
                continue;
            // Same version, revision and flags, same extended header (a 2.3 one states the
            // padding, which may change).
            if (after.header.isEmpty()) {
                // Only a tag the job left with no frame may go.
                const std::set<QByteArray> asked = framesAsked(old, rec, before.header.at(3));
                for (const auto &f : before.frames)
                    EXPECT_TRUE(asked.count(f.id)) << f.id.constData();
                continue;
            }
            EXPECT_EQ(after.header, before.header);
            EXPECT_EQ(after.extended.left(6), before.extended.left(6));
            if (after.header.at(3) == 3 && after.extended.size() >= 14) {
                // A 2.3 CRC covers the frames, so it follows them.
                QByteArray frames;
                for (const auto &f : after.frames)
                    frames += f.raw;
                EXPECT_EQ(after.extended.mid(10, 4), be(crc32(frames), 4));
            } else {
                EXPECT_EQ(after.extended.mid(10), before.extended.mid(10));
            }

            // Every frame the job did not ask to change is there, byte for byte, in order.
            const std::set<QByteArray> asked = framesAsked(old, rec, before.header.at(3));
            std::vector<QByteArray> kept, left;
            for (const auto &f : before.frames)
                if (!askedFrame(asked, f, before.header.at(3)))
                    kept.push_back(f.raw);
            for (const auto &f : after.frames)
                if (!askedFrame(asked, f, after.header.at(3)))
                    left.push_back(f.raw);
            EXPECT_EQ(left, kept);
            for (const auto &raw : kept)
                unaskedChanges += std::find(left.begin(), left.end(), raw) == left.end();

            // And the values asked for read back.
            TagRecord back;
            ClearTagRecord(back);
            ASSERT_TRUE(ReadTagRecord(path, back));
            EXPECT_EQ(back.v2title.trimmed(), rec.v2title.trimmed());
            EXPECT_EQ(back.v2artist.trimmed(), rec.v2artist.trimmed());
            EXPECT_EQ(back.v2album.trimmed(), rec.v2album.trimmed());
            // Setting the year a full date has keeps the date.
            EXPECT_TRUE(back.v2year.trimmed() == rec.v2year.trimmed()
                        || back.v2year.trimmed().startsWith(rec.v2year.trimmed() + QLatin1Char('-')));
            EXPECT_EQ(back.v2track.trimmed(), rec.v2track.trimmed());
            EXPECT_EQ(back.v2comment.trimmed(), rec.v2comment.trimmed());
        }
    }
    std::cout << "[ fidelity ] " << runs << " jobs: " << unaskedChanges << " frames changed unasked, "
              << noOpTouched << " files touched by a no-op job\n";
    EXPECT_EQ(unaskedChanges, 0);
    EXPECT_EQ(noOpTouched, 0);
}

// TagLib 1.13 reads a 2.3 extended header's size as 2.4's, and subtracts a 2.4 footer
// twice; both files must read whole.
TEST(Fidelity, ExtendedHeaderAndFooterReadWhole)
{
    for (const auto &fx : fixtures()) {
        const std::string name = fx.name;
        if (name != "2.3 extended header" && name != "2.3 extended header with CRC" && name != "2.4 footer")
            continue;
        SCOPED_TRACE(name);
        TempDir dir;
        const QString path = dir.write(QStringLiteral("f.mp3"), fx.head + audio());
        TagRecord r;
        ClearTagRecord(r);
        ASSERT_TRUE(ReadTagRecord(path, r));
        EXPECT_EQ(r.v2title.text(), QStringLiteral("Old Title"));
        EXPECT_EQ(r.v2track.text(), name == "2.4 footer" ? QStringLiteral("7") : QStringLiteral("03"));
    }
}

// What the file says is what a read gives: odd years and genre codes as they stand.
TEST(Fidelity, ValuesReadAsTheyStand)
{
    const struct {
        const char *fixture;
        const char *year, *genre, *artist;
    } rows[] = {
        {"2.2", "99", "Rock", "Ann"},
        {"2.3 Latin-1", "c.1999", "(Live) Rock", "Ann/Bob"},
        {"2.3 UTF-16 both orders", "0", "(Live)) Rock", "Bj\u00f6rk"},
        {"2.3 genre (200), year 99", "99", "200", ""},
        {"2.4 UTF-8 multi-value", "1999-05-17", "Rock", "Ann Bob"},
    };
    const auto all = fixtures();
    for (const auto &row : rows) {
        SCOPED_TRACE(row.fixture);
        const auto fx = std::find_if(all.begin(), all.end(), [&](const Fixture &f) { return std::string(f.name) == row.fixture; });
        ASSERT_NE(fx, all.end());
        TempDir dir;
        const QString path = dir.write(QStringLiteral("f.mp3"), fx->head + audio() + fx->v1);
        TagRecord r;
        ClearTagRecord(r);
        ASSERT_TRUE(ReadTagRecord(path, r));
        EXPECT_EQ(r.v2year.text(), QString::fromUtf8(row.year));
        EXPECT_EQ(r.v2genre.text(), QString::fromUtf8(row.genre));
        EXPECT_EQ(r.v2artist.text(), QString::fromUtf8(row.artist));
    }
}

// ID3v1: the year is four characters of text, an unchanged field keeps its bytes, and a
// tag asked for is written even with every text empty.
TEST(Fidelity, Id3v1YearIsTextAndAnEmptyTagIsKept)
{
    const QByteArray mpeg = audio();
    const struct {
        const char *year;   // the job's year
        const char *stored; // what the file holds afterwards
    } rows[] = {{"199x", "199x"}, {"1999-05-17", "1999"}, {"'99", "'99"}, {"c.1999", "c.19"}, {"", ""}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.year);
        TempDir dir;
        const QString path = dir.write(QStringLiteral("f.mp3"), mpeg + id3v1("Title", "2001", 7, 17));
        TagRecord r;
        ClearTagRecord(r);
        ASSERT_TRUE(ReadTagRecord(path, r));
        r.V1MODIFY = true;
        r.v1Year = QString::fromUtf8(row.year);
        ASSERT_TRUE(WriteTagRecord(path, r));
        const QByteArray v1 = readAll(path).right(128);
        EXPECT_EQ(v1.mid(93, 4), QByteArray(row.stored).leftJustified(4, '\0'));
        EXPECT_EQ(v1.left(93), id3v1("Title", "2001", 7, 17).left(93));
        EXPECT_EQ(v1.mid(97), id3v1("Title", "2001", 7, 17).mid(97));
        TagRecord back;
        ClearTagRecord(back);
        ASSERT_TRUE(ReadTagRecord(path, back));
        EXPECT_EQ(back.v1Year.text(), QString::fromUtf8(row.stored));
    }

    // Untagged, and a tag with every text empty: the default job leaves a valid tag.
    for (const QByteArray &tail : {QByteArray(), id3v1("", "", 0, 255, "")}) {
        TempDir dir;
        const QString path = dir.write(QStringLiteral("f.mp3"), mpeg + tail);
        TagRecord r;
        ClearTagRecord(r);
        ASSERT_TRUE(ReadTagRecord(path, r));
        r.V1MODIFY = r.V1TAGEXIST = true;
        r.v1Genre = 254;
        ASSERT_TRUE(WriteTagRecord(path, r));
        const QByteArray after = readAll(path);
        ASSERT_EQ(after.size(), mpeg.size() + 128);
        EXPECT_EQ(after.mid(mpeg.size(), 3), QByteArray("TAG"));
        EXPECT_EQ(uchar(after.at(after.size() - 1)), 254);
        TagRecord back;
        ClearTagRecord(back);
        ASSERT_TRUE(ReadTagRecord(path, back));
        EXPECT_TRUE(back.V1TAGEXIST);
    }
}

// An ID3v1 field set to what it already holds keeps its bytes (blanks, what follows its
// terminator); any other value is stored. Covers the printable-ASCII comparison and the
// conversions alike.
TEST(Fidelity, Id3v1FieldKeepsItsBytesOnlyForTheValueItHolds)
{
    const struct {
        QByteArray field; // the title field's 30 bytes as the file holds them (NUL-padded)
        QString value;    // set as the title
        bool kept;
    } rows[] = {
        {"Title", QStringLiteral("Title"), true},
        {"Title", QStringLiteral("  Title  "), true},
        {"  Title   ", QStringLiteral("Title"), true},
        {QByteArray("Title\0junk", 10), QStringLiteral("Title"), true},
        {QByteArray("Title\0junk", 10), QStringLiteral("Title junk"), false},
        {"Title", QStringLiteral("Titl"), false},
        {"Title", QStringLiteral("title"), false},
        {"Title", QString(), false},
        {"", QString(), true},
        {"      ", QStringLiteral(" "), true},
        {QByteArray(30, 'x'), QString(31, u'x'), true},
        {QByteArray(29, 'x'), QString(31, u'x'), false},
        {"Caf\xE9", QStringLiteral("Caf\u00E9"), true},
        {"Caf\xE9", QStringLiteral("Cafe"), false},
        {"Cafe", QStringLiteral("Caf\u00E9"), false},
        {"Tab\t", QStringLiteral("Tab"), true},
        {"Tab\t", QStringLiteral("Tab\t"), true},
        {"Tab", QStringLiteral("Tab\t"), true},
        {"\xA0Nbsp", QStringLiteral("Nbsp"), true},
        {"Snow\x80", QStringLiteral("Snow\u20AC"), true},
        {"Snow?", QStringLiteral("Snow\u2603"), true},
        {"Snow", QStringLiteral("Snow\u2603"), false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.field.toStdString() + " <- " + row.value.toStdString());
        QByteArray bytes = Id3v1Tag::make().bytes();
        bytes.replace(3, 30, row.field.leftJustified(30, '\0', true));
        Id3v1Tag tag;
        ASSERT_TRUE(tag.parse(bytes));
        tag.setTitle(row.value);
        if (row.kept) {
            EXPECT_EQ(tag.bytes(), bytes);
        } else {
            EXPECT_NE(tag.bytes(), bytes);
            EXPECT_EQ(tag.title(), Id3v1Tag::stored(row.value, 30));
            EXPECT_EQ(tag.bytes().mid(33), bytes.mid(33));
        }
    }
}

// Damaged tags: a byte of each layout's extended header or first frame headers set to
// 0xFF or 0x7F (the tag header's own size is left alone: a tag that claims the audio
// start takes it). A read and a write never crash, and whatever happens to the tags, the
// audio stays.
TEST(Fidelity, DamagedTagsNeverCrashAndKeepTheAudio)
{
    const QByteArray mpeg = audio();
    TempDir dir;
    for (const auto &fx : fixtures()) {
        for (qsizetype at = 10; at < std::min<qsizetype>(fx.head.size(), 60); ++at) {
            {
                const char value = at % 2 ? '\xFF' : '\x7F';
                SCOPED_TRACE(std::string(fx.name) + " byte " + std::to_string(at));
                QByteArray head = fx.head;
                head[at] = value;
                const QString path = dir.write(QStringLiteral("f.mp3"), head + fx.junk + mpeg + fx.ape + fx.v1);
                TagRecord r;
                ClearTagRecord(r);
                if (!ReadTagRecord(path, r))
                    continue;
                r.V1MODIFY = r.V2MODIFY = r.V1TAGEXIST = r.V2TAGEXIST = true;
                r.v2title = r.v1title = "Damaged";
                WriteTagRecord(path, r);
                EXPECT_TRUE(readAll(path).contains(mpeg));
            }
        }
    }
}
