// Converting a tag between ID3v2.3 and 2.4 keeps every frame: a tag built byte by byte goes
// 2.3 -> 2.4 -> 2.3 and comes back with every frame, its values as our reader and mutagen
// read them, and (where the frame needed no mapping on the way) its very bytes.
#include "tags/Id3Tags.h"
#include "tags/TagAccess.h"
#include "TagBytes.h"
#include "TestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

using namespace orv;
using namespace orv::test;

namespace {

QByteArray audio()
{
    return readAll(fixturesDir() + QStringLiteral("/notag.mp3"));
}

QByteArray picture()
{
    return QByteArray("\x89PNG\xFF\xE0\xFF\x00\xFF\xFB", 10);
}

// A 2.3 tag with the frames that differ between the versions, beside frames that do not.
TagSpec tag23()
{
    return {3, 0, {}, {
        frame(3, "TIT2", latin1("Old Title", true)),
        frame(3, "TPE1", latin1("Ann/Bob", true)),         // "/" stays: not split
        frame(3, "TALB", utf16(QStringLiteral("Kino \u041a"), true)),
        frame(3, "TYER", latin1("1999")),
        frame(3, "TDAT", latin1("1705")),                  // ddMM
        frame(3, "TIME", latin1("2130")),                  // HHmm
        frame(3, "TORY", latin1("1987")),
        frame(3, "TCON", latin1("(17)(6)")),
        frame(3, "TRCK", latin1("03")),
        frame(3, "IPLS", latin1("producer\0Ann\0mix\0Bob")),
        frame(3, "TSIZ", latin1("12345")),
        frame(3, "TRDA", latin1("May 17")),
        frame(3, "RVAD", QByteArray("\x03\x10\x01\x00\x01\x00", 6)),
        frame(3, "EQUA", QByteArray("\x10\x00\x01\x00\x02", 5)),
        frame(3, "TXXX", latin1("MOOD\0Happy")),
        // Status "file alter preservation", format "grouped": group byte 7 before the text.
        frame(3, "TIT3", QByteArray(1, '\x07') + latin1("sub"), 0x4020),
        frame(3, "COMM", QByteArray("\0eng\0A comment", 14)),
        frame(3, "APIC", QByteArray("\0image/png\0\x03\0", 13) + picture()),
        frame(3, "PRIV", QByteArray("owner\0\x01\x02\x03", 9)),
        // Compressed: the inflated size, then zlib data (which is what qCompress gives).
        frame(3, "TPE3", qCompress(latin1("Conductor")), 0x0080),
    }};
}

Id3v2Tag parsed(const QByteArray &bytes)
{
    Id3v2Tag tag;
    EXPECT_TRUE(tag.parse(bytes));
    return tag;
}

QList<QByteArray> ids(const Id3v2Tag &tag)
{
    QList<QByteArray> out;
    for (const auto &f : tag.frames())
        out << (f.id == "TXXX" ? "TXXX:" + Id3v2Tag::values(f).value(0).toLatin1() : f.id);
    return out;
}

const Id3v2Frame *find(const Id3v2Tag &tag, const QByteArray &key)
{
    for (const auto &f : tag.frames())
        if ((f.id == "TXXX" ? "TXXX:" + Id3v2Tag::values(f).value(0).toLatin1() : f.id) == key)
            return &f;
    return nullptr;
}

QStringList valuesOf(const Id3v2Tag &tag, const QByteArray &key)
{
    const Id3v2Frame *f = find(tag, key);
    return f ? Id3v2Tag::values(*f) : QStringList{QStringLiteral("<missing>")};
}

// The tag as written into a file, rendered and parsed again, so what is checked is what a
// file would hold.
Id3v2Tag converted(const Id3v2Tag &from, int major, Id3v2Conversion &report)
{
    Id3v2Tag tag = from;
    EXPECT_TRUE(tag.convertTo(major, &report)) << report.refusal.toStdString();
    EXPECT_EQ(tag.major(), major);
    return parsed(tag.render(0));
}

} // namespace

TEST(VersionConversion, RoundTripKeepsEveryFrame)
{
    const Id3v2Tag original = parsed(tagBytes(tag23()));

    Id3v2Conversion up;
    const Id3v2Tag v24 = converted(original, 4, up);
    EXPECT_EQ(ids(v24), (QList<QByteArray>{"TIT2", "TPE1", "TALB", "TDRC", "TDOR", "TCON", "TRCK", "TIPL",
                                           "TXXX:TSIZ", "TXXX:TRDA", "RVAD", "EQUA", "TXXX:MOOD", "TIT3", "COMM",
                                           "APIC", "PRIV", "TPE3"}));
    const QMap<QString, int> upKinds = {{"TYER\u2192TDRC", 1}, {"TDAT\u2192TDRC", 1}, {"TIME\u2192TDRC", 1},
                                        {"TORY\u2192TDOR", 1}, {"TCON codes", 1},     {"IPLS\u2192TIPL", 1},
                                        {"TSIZ\u2192TXXX", 1}, {"TRDA\u2192TXXX", 1}, {"compressed\u2192stored", 1}};
    EXPECT_EQ(up.mapped, upKinds);
    EXPECT_EQ(up.note(), QStringLiteral("2.3\u21922.4, 9 frames mapped"));
    EXPECT_EQ(valuesOf(v24, "TDRC"), QStringList{"1999-05-17T21:30"});
    EXPECT_EQ(valuesOf(v24, "TDOR"), QStringList{"1987"});
    EXPECT_EQ(valuesOf(v24, "TCON"), (QStringList{"17", "6"}));
    EXPECT_EQ(valuesOf(v24, "TPE1"), QStringList{"Ann/Bob"});
    EXPECT_EQ(valuesOf(v24, "TIPL"), (QStringList{"producer", "Ann", "mix", "Bob"}));
    EXPECT_EQ(valuesOf(v24, "TXXX:TSIZ"), (QStringList{"TSIZ", "12345"}));
    EXPECT_EQ(valuesOf(v24, "TPE3"), QStringList{"Conductor"});
    // Flags at the 2.4 positions: status 0x20 (file alter), format 0x40 (grouped), group 7.
    EXPECT_EQ(find(v24, "TIT3")->raw.mid(8, 3), QByteArray("\x20\x40\x07", 3));
    EXPECT_EQ(find(v24, "TALB")->data, find(original, "TALB")->data); // UTF-16 stays

    Id3v2Conversion down;
    const Id3v2Tag back = converted(v24, 3, down);
    const QMap<QString, int> downKinds = {{"TDRC\u2192TYER", 1}, {"TDOR\u2192TORY", 1}, {"TCON codes", 1},
                                          {"TIPL\u2192IPLS", 1}, {"TXXX\u2192TSIZ", 1}, {"TXXX\u2192TRDA", 1}};
    EXPECT_EQ(down.mapped, downKinds);
    ASSERT_EQ(ids(back), ids(original));
    for (size_t i = 0; i < original.frames().size(); ++i) {
        const Id3v2Frame &was = original.frames()[i];
        const Id3v2Frame &now = back.frames()[i];
        EXPECT_EQ(Id3v2Tag::values(now), Id3v2Tag::values(was)) << was.id.constData();
        // Every frame comes back as its bytes, but the one stored inflated.
        if (was.id != "TPE3")
            EXPECT_EQ(now.raw.toHex(), was.raw.toHex()) << was.id.constData();
        else
            EXPECT_EQ(now.data, was.data);
    }
}

// The way down: UTF-8 re-encoded, values joined, dates 2.3 cannot hold whole kept in a
// TXXX, 2.4-only frames kept as TXXX, frame unsynchronisation undone, the footer gone;
// and up again, each comes back as it was.
TEST(VersionConversion, From24KeepsWhat23CannotHold)
{
    TagSpec t{4, 0x10, {}, {
        frame(4, "TIT2", utf8("Caf\xc3\xa9 \xe2\x82\xac")),        // needs UTF-16 in 2.3
        frame(4, "TPE1", latin1("Ann\0Bob")),                       // people: "/"
        frame(4, "TALB", QByteArray("\x03One\0Two", 8)),                        // others: " / "
        frame(4, "TDRC", latin1("1999-05-17T21:30:15")),            // seconds: no 2.3 frame
        frame(4, "TDOR", latin1("1987-03")),
        frame(4, "TCON", latin1("17\0(Live) Rock")),
        frame(4, "TMOO", latin1("Calm")),
        frame(4, "TMCL", latin1("piano\0Ann\0drums\0Bob")),
        frame(4, "TSOP", latin1("Ann, The")),
        frame(4, "COMM", QByteArray("\x03" "eng", 4) + QByteArray("d\xc3\xa9sc\0t\xe2\x82\xac xt", 13)),
        frame(4, "APIC", unsync(QByteArray("\0image/png\0\x03\0", 13) + picture()), 0x0002),
        frame(4, "RVA2", QByteArray("track\0\x01\x00\x10\x00", 10)),
    }, 0};
    const Id3v2Tag original = parsed(tagBytes(t));

    Id3v2Conversion down;
    const Id3v2Tag v23 = converted(original, 3, down);
    EXPECT_EQ(ids(v23), (QList<QByteArray>{"TIT2", "TPE1", "TALB", "TYER", "TDAT", "TIME", "TXXX:TDRC", "TORY",
                                           "TXXX:TDOR", "TCON", "TXXX:TMOO", "TXXX:TMCL", "TSOP", "COMM", "APIC",
                                           "RVA2"}));
    const QMap<QString, int> kinds = {{"UTF-8\u2192UTF-16", 2}, {"UTF-8\u2192Latin-1", 1}, {"values joined", 1},
                                      {"TDRC\u2192TYER", 1},
                                      {"TDOR\u2192TORY", 1},      {"TCON codes", 1},   {"TMOO\u2192TXXX", 1},
                                      {"TMCL\u2192TXXX", 1}};
    EXPECT_EQ(down.mapped, kinds);
    EXPECT_EQ(find(v23, "TIT2")->data.at(0), '\x01');
    EXPECT_EQ(valuesOf(v23, "TIT2"), QStringList{QStringLiteral("Caf\u00e9 \u20ac")});
    EXPECT_EQ(valuesOf(v23, "TPE1"), QStringList{"Ann/Bob"});
    EXPECT_EQ(valuesOf(v23, "TALB"), QStringList{"One / Two"});
    EXPECT_EQ(valuesOf(v23, "TYER"), QStringList{"1999"});
    EXPECT_EQ(valuesOf(v23, "TDAT"), QStringList{"1705"});
    EXPECT_EQ(valuesOf(v23, "TIME"), QStringList{"2130"});
    EXPECT_EQ(valuesOf(v23, "TXXX:TDRC"), (QStringList{"TDRC", "1999-05-17T21:30:15"}));
    EXPECT_EQ(valuesOf(v23, "TCON"), QStringList{"(17)((Live) Rock"});
    EXPECT_EQ(valuesOf(v23, "TXXX:TMCL"), (QStringList{"TMCL", "piano", "Ann", "drums", "Bob"}));
    const Id3v2Frame *comm = find(v23, "COMM");
    EXPECT_EQ(comm->data.toHex(), (QByteArray("\x01" "eng", 4) + QByteArray("\xFF\xFE" "d\0\xe9\0s\0c\0\0\0", 12)
                                   + QByteArray("\xFF\xFE" "t\0\xac\x20 \0x\0t\0", 12)).toHex());
    EXPECT_EQ(find(v23, "APIC")->data, QByteArray("\0image/png\0\x03\0", 13) + picture()); // resynchronised
    EXPECT_EQ(find(v23, "APIC")->raw.at(9), '\0');
    EXPECT_EQ(find(v23, "RVA2")->data, find(original, "RVA2")->data);
    ASSERT_TRUE(original.render(0).contains(QByteArray("3DI\x04\x00\x10", 6)));
    Id3v2Tag footless = original;
    ASSERT_TRUE(footless.convertTo(3));
    EXPECT_FALSE(footless.render(0).contains("3DI"));

    Id3v2Conversion up;
    const Id3v2Tag again = converted(v23, 4, up);
    EXPECT_EQ(ids(again), (QList<QByteArray>{"TIT2", "TPE1", "TALB", "TDRC", "TDOR", "TCON", "TMOO", "TMCL", "TSOP",
                                             "COMM", "APIC", "RVA2"}));
    EXPECT_EQ(valuesOf(again, "TDRC"), QStringList{"1999-05-17T21:30:15"});
    EXPECT_EQ(valuesOf(again, "TDOR"), QStringList{"1987-03"});
    EXPECT_EQ(valuesOf(again, "TMOO"), QStringList{"Calm"});
    EXPECT_EQ(valuesOf(again, "TMCL"), valuesOf(original, "TMCL"));
    EXPECT_EQ(valuesOf(again, "TCON"), (QStringList{"17", "(Live) Rock"}));
    EXPECT_EQ(valuesOf(again, "TIT2"), valuesOf(original, "TIT2"));
}

// A frame that cannot be carried over refuses the whole conversion, and the tag stays as
// it was; bytes that are no frame are carried over as they stand.
TEST(VersionConversion, RefusesWhatItWouldLoseAndKeepsDamage)
{
    struct Case {
        const char *name;
        QByteArray frame;
        const char *reason;
    };
    const Case cases[] = {
        {"encrypted", frame(3, "TIT3", QByteArray("\x80secret", 7), 0x0040), "TIT3 is encrypted"},
        {"compressed, does not inflate", frame(3, "TIT3", be(100, 4) + QByteArray("junk"), 0x0080),
         "TIT3 holds compressed data that does not inflate"},
    };
    for (const Case &c : cases) {
        const QByteArray bytes = tagBytes({3, 0, {}, {frame(3, "TIT2", latin1("T")), c.frame}});
        Id3v2Tag tag = parsed(bytes);
        Id3v2Conversion report;
        EXPECT_FALSE(tag.convertTo(4, &report)) << c.name;
        EXPECT_TRUE(report.refusal.contains(QLatin1String(c.reason))) << report.refusal.toStdString();
        EXPECT_EQ(tag.major(), 3);
        EXPECT_FALSE(tag.modified());
        EXPECT_EQ(tag.render(bytes.size()), bytes) << c.name;
    }

    // A 2.2 frame that no later version names (CRM: encrypted meta frame).
    Id3v2Tag v22 = parsed(tagBytes({2, 0, {}, {frame(2, "TT2", latin1("T")), frame(2, "CRM", QByteArray("o\0d\0x", 5))}}));
    Id3v2Conversion report;
    EXPECT_FALSE(v22.convertTo(3, &report));
    EXPECT_TRUE(report.refusal.contains(QLatin1String("2.2 frame CRM"))) << report.refusal.toStdString();
    EXPECT_EQ(v22.major(), 2);

    // Junk between two frames: kept as it stands, the frames around it converted.
    const QByteArray junk("\x01\x02garbage\x03", 10);
    Id3v2Tag damaged = parsed(tagBytes({3, 0, {}, {frame(3, "TIT2", latin1("T")), junk, frame(3, "TYER", latin1("2001"))}}));
    ASSERT_TRUE(damaged.hasUnparsed());
    ASSERT_TRUE(damaged.convertTo(4));
    const QByteArray out = damaged.render(0);
    EXPECT_TRUE(out.contains(junk));
    const Id3v2Tag reread = parsed(out);
    EXPECT_EQ(valuesOf(reread, "TDRC"), QStringList{"2001"});
}

// A 2.2 tag takes the later names of its frames, into either version.
TEST(VersionConversion, From22)
{
    TempDir dir;
    const QByteArray tag = tagBytes({2, 0, {}, {
        frame(2, "TT2", latin1("Old Title")), frame(2, "TP1", latin1("Ann")), frame(2, "TAL", latin1("Album")),
        frame(2, "TYE", latin1("1999")), frame(2, "TDA", latin1("1705")), frame(2, "TCO", latin1("(17)(6)")),
        frame(2, "TRK", latin1("3/9")), frame(2, "COM", QByteArray("\0eng\0A comment", 14)),
        frame(2, "PIC", QByteArray("\0PNG\x03\0", 6) + picture())}});
    TagRecord was;
    ASSERT_TRUE(ReadTagRecord(dir.write("v22.mp3", tag + audio()), was));
    for (const int major : {3, 4}) {
        Id3v2Conversion report;
        const Id3v2Tag to = converted(parsed(tag), major, report);
        EXPECT_EQ(ids(to), major == 3 ? (QList<QByteArray>{"TIT2", "TPE1", "TALB", "TYER", "TDAT", "TCON", "TRCK",
                                                            "COMM", "APIC"})
                                      : (QList<QByteArray>{"TIT2", "TPE1", "TALB", "TDRC", "TCON", "TRCK", "COMM",
                                                            "APIC"}));
        EXPECT_EQ(report.mapped.value("TT2\u2192TIT2"), 1);
        EXPECT_EQ(report.mappedFrames(), major == 3 ? 9 : 12); // 2.4: TYER, TDAT, TCON mapped again
        EXPECT_EQ(find(to, "APIC")->data, QByteArray("\0image/png\0\x03\0", 13) + picture());
        EXPECT_EQ(valuesOf(to, "COMM"), valuesOf(parsed(tag), "COM"));
        TagRecord now;
        ASSERT_TRUE(ReadTagRecord(dir.write(QStringLiteral("to%1.mp3").arg(major), to.render(0) + audio()), now));
        EXPECT_EQ(now.v2Version, major);
        if (major == 4) {
            EXPECT_EQ(now.v2year.text(), QStringLiteral("1999-05-17"));
        }
        now.v2Version = was.v2Version;
        now.v2year = was.v2year;
        EXPECT_EQ(now, was) << major;
    }
}

// Files written in each version read the same through our reader and through mutagen.
TEST(VersionConversion, ReadersSeeTheSameValues)
{
    TempDir dir;
    const Id3v2Tag original = parsed(tagBytes(tag23()));
    Id3v2Conversion report;
    const Id3v2Tag v24 = converted(original, 4, report);
    const Id3v2Tag back = converted(v24, 3, report);
    const QString f23 = dir.write("v23.mp3", original.render(0) + audio());
    const QString f24 = dir.write("v24.mp3", v24.render(0) + audio());
    const QString fBack = dir.write("back.mp3", back.render(0) + audio());

    TagRecord r23, r24, rBack;
    ASSERT_TRUE(ReadTagRecord(f23, r23));
    ASSERT_TRUE(ReadTagRecord(f24, r24));
    ASSERT_TRUE(ReadTagRecord(fBack, rBack));
    EXPECT_EQ(r23.v2Version, 3);
    EXPECT_EQ(r24.v2Version, 4);
    rBack.v2Version = r24.v2Version = r23.v2Version;
    EXPECT_EQ(rBack, r23);
    // Our reader takes the year frame's whole text: the 2.4 date is the full one.
    EXPECT_EQ(r24.v2year.text(), QStringLiteral("1999-05-17T21:30"));
    r24.v2year = r23.v2year;
    EXPECT_EQ(r24, r23);

    if (QProcess::execute(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import mutagen")}) != 0)
        GTEST_SKIP() << "python3-mutagen is not installed: mutagen's view was not compared";
    // mutagen's view: every frame by its key. Dates as their parts (mutagen writes the
    // seconds it merges from TIME as ":00", which 2.3 never held); genres by name.
    const char *script = R"(
import json, sys
from mutagen.id3 import ID3, TextFrame, TimeStampTextFrame
def view(path, translate):
    out = {}
    for key, f in sorted(ID3(path, translate=translate).items()):
        if isinstance(f, TimeStampTextFrame):
            out[key] = [[t.year, t.month, t.day, t.hour, t.minute] for t in f.text]
        elif key == 'TCON':
            out[key] = f.genres
        elif isinstance(f, TextFrame) or hasattr(f, 'people'):
            out[key] = [str(t) for t in getattr(f, 'people', None) or f.text]
        else:
            out[key] = f._writeData().hex()
    return out
print(json.dumps({p: {'v24': view(p, True), 'raw': view(p, False)} for p in sys.argv[1:]}))
)";
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), f23, f24, fBack});
    ASSERT_TRUE(py.waitForFinished(60000));
    ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    const QJsonObject all = QJsonDocument::fromJson(py.readAllStandardOutput()).object();
    const QJsonObject m23 = all.value(f23).toObject(), m24 = all.value(f24).toObject(),
                      mBack = all.value(fBack).toObject();
    // Every frame, but the two mutagen does not read (EQUA, and TIT3 for its group byte):
    // RoundTripKeepsEveryFrame checks their bytes.
    ASSERT_EQ(m23.value("raw").toObject().size(), 18);
    EXPECT_EQ(mBack, m23);
    // mutagen's 2.4 view of the 2.3 file is what our 2.4 file holds, frame for frame; mutagen
    // leaves out the 2.3 frames it cannot translate (TSIZ, TRDA, RVAD, EQUA; the last two
    // also from a 2.4 tag unless asked not to translate), which ours keep.
    const QJsonObject want = m23.value("v24").toObject(), have = m24.value("v24").toObject();
    for (auto it = want.begin(); it != want.end(); ++it)
        EXPECT_EQ(have.value(it.key()), it.value()) << it.key().toStdString();
    for (const char *kept : {"TXXX:TSIZ", "TXXX:TRDA"})
        EXPECT_TRUE(have.contains(QLatin1String(kept))) << kept;
    for (const char *kept : {"RVAD", "EQUA"})
        EXPECT_EQ(m24.value("raw").toObject().value(kept), m23.value("raw").toObject().value(kept)) << kept;
}
