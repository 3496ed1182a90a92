// The ID3v2 fields beyond the script record's six (album artist, disc, comment, composer,
// compilation), each set, kept, cleared and copied, in a 2.2, a 2.3 and a 2.4 tag and a
// file without one: what our reader and mutagen read back, the comments that are not ours kept
// byte for byte, and undo giving the file's bytes back.
#include "tags/TagAccess.h"
#include "tags/TagFields.h"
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

// A frame's identifier in the tag's version (2.2 names its frames with three letters).
const char *id(int major, const char *id)
{
    if (major != 2)
        return id;
    const std::map<std::string, const char *> v22 = {{"TIT2", "TT2"}, {"TPE2", "TP2"}, {"TPOS", "TPA"},
                                                     {"COMM", "COM"}, {"TCOM", "TCM"}, {"TCMP", "TCP"}};
    return v22.at(id);
}

// Comments that are someone else's: another language, and a description.
QByteArray otherComment(int major)
{
    return frame(major, id(major, "COMM"), QByteArray("\0deu\0Deutsch", 12));
}
QByteArray described(int major)
{
    return frame(major, id(major, "COMM"), QByteArray("\0engiTunNORM\0 0000 0001", 23));
}

struct Base {
    const char *name;
    int major; // 0: no ID3v2 tag
};
const Base Bases[] = {{"2.2", 2}, {"2.3", 3}, {"2.4", 4}, {"no tag", 0}};

// The value each later field holds before the run (none without an ID3v2 tag).
const char *oldValue(TagField field)
{
    switch (field) {
    case TagField::AlbumArtist: return "Band";
    case TagField::Disc: return "1/2";
    case TagField::Comment: return "Old note";
    case TagField::Composer: return "Bach";
    case TagField::Compilation: return "0";
    default: return "";
    }
}

// What a set writes: text beyond Latin-1 where a frame is text, so the encodings show.
QString newValue(TagField field)
{
    switch (field) {
    case TagField::AlbumArtist: return QStringLiteral("Various Artists");
    case TagField::Disc: return QStringLiteral("2/3");
    case TagField::Comment: return QStringLiteral("Nota bene ✓ ünï");
    case TagField::Composer: return QStringLiteral("Пётр Чайковский");
    case TagField::Compilation: return QStringLiteral("1");
    default: return {};
    }
}

QByteArray fileOf(const Base &base)
{
    QByteArray head;
    if (base.major) {
        const int m = base.major;
        TagSpec tag;
        tag.major = m;
        tag.frames = {frame(m, id(m, "TIT2"), latin1("Old title")),
                      frame(m, id(m, "TPE2"), latin1("Band")),
                      frame(m, id(m, "TPOS"), latin1("1/2")),
                      otherComment(m),
                      frame(m, id(m, "COMM"), QByteArray("\0eng\0Old note", 13)),
                      described(m),
                      frame(m, id(m, "TCOM"), latin1("Bach")),
                      frame(m, id(m, "TCMP"), latin1("0"))};
        head = tagBytes(tag);
    }
    return head + audio() + id3v1("V1 Title", "1999", 3, 8, "v1 note");
}

struct Case {
    std::string name;
    Base base;
    QStringList args;
    // The later fields as they must read after the run, by field.
    std::map<TagField, QString> expected;
    QString v1Comment;
};

std::vector<TagField> laterFields()
{
    std::vector<TagField> out;
    for (const TagFieldInfo &f : TagFields())
        if (!f.inScript)
            out.push_back(f.field);
    return out;
}

std::vector<Case> cases()
{
    std::vector<Case> out;
    for (const Base &base : Bases) {
        std::map<TagField, QString> old;
        for (TagField f : laterFields())
            old[f] = base.major ? QString::fromLatin1(oldValue(f)) : QString();
        const QString option = QStringLiteral("--v2-");
        for (TagField f : laterFields()) {
            const QString opt = option + QLatin1String(FieldInfo(f).option);
            const std::string field = FieldInfo(f).name.data();
            auto set = old;
            set[f] = newValue(f);
            out.push_back({field + " set / " + base.name, base, {"--v1", "skip", opt, newValue(f)}, set, "v1 note"});
            // Another field set with this one's template empty: kept.
            out.push_back({field + " keep / " + base.name, base, {"--v1", "skip", "--v2-title", "New", opt, ""}, old,
                           "v1 note"});
            auto cleared = old;
            cleared[f] = QString();
            out.push_back({field + " clear / " + base.name, base, {"--v1", "skip", opt, "%fclear"}, cleared, "v1 note"});
        }
        // Copies: ID3v1 has a comment only; the other fields stay as they are both ways.
        auto toV2 = old;
        toV2[TagField::Comment] = QStringLiteral("v1 note");
        out.push_back({std::string("copy v1 to v2 / ") + base.name, base, {"--v1", "skip", "--v2", "copy"}, toV2,
                       "v1 note"});
        out.push_back({std::string("copy v2 to v1 / ") + base.name, base, {"--v1", "copy", "--v2", "skip"}, old,
                       base.major ? QStringLiteral("Old note") : QStringLiteral("v1 note")});
    }
    return out;
}

QString readField(const TagRecord &r, TagField f)
{
    return (r.*FieldInfo(f).v2Text).trimmed();
}

} // namespace

TEST(LaterFields, SetKeepClearAndCopyReadBackAndUndoExactly)
{
    TempDir snaps;
    std::map<QString, std::map<TagField, QString>> mutagenExpected;
    int n = 0;
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const QByteArray original = fileOf(c.base);
        const QString path = dir.write(QStringLiteral("music/f.mp3"), original);
        const QString journal = dir.file(QStringLiteral("undo.jsonl"));
        const CliResult run = runCli(QStringList{"run", "--yes", "--journal", journal, "--folder",
                                                 dir.file(QStringLiteral("music"))}
                                     + c.args);
        ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
        const QByteArray after = readAll(path);

        TagRecord r;
        ClearTagRecord(r);
        ASSERT_TRUE(ReadTagRecord(path, r));
        for (const auto &[field, value] : c.expected)
            EXPECT_EQ(readField(r, field).toStdString(), value.toStdString()) << FieldInfo(field).name.data();
        EXPECT_EQ(r.v1Comment.trimmed().toStdString(), c.v1Comment.toStdString());
        // The comments that are not ours stay byte for byte.
        if (c.base.major) {
            EXPECT_TRUE(after.contains(otherComment(c.base.major)));
            EXPECT_TRUE(after.contains(described(c.base.major)));
        }
        const QString snap = snaps.write(QStringLiteral("%1.mp3").arg(n++), after);
        mutagenExpected[snap] = c.expected;

        if (after != original) {
            const CliResult undo = runCli({"undo", journal});
            EXPECT_EQ(undo.exitCode, 0) << undo.err.toStdString();
            EXPECT_TRUE(readAll(path) == original);
        }
    }

    if (QProcess::execute(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import mutagen")}) != 0)
        GTEST_SKIP() << "python3-mutagen is not installed: mutagen's view was not compared";
    const char *script = R"(
import json, sys
from mutagen.id3 import ID3, ID3NoHeaderError
out = {}
for p in sys.argv[1:]:
    try:
        t = ID3(p)
    except ID3NoHeaderError:
        out[p] = {}
        continue
    v = {}
    for key in ("TPE2", "TPOS", "TCOM", "TCMP", "COMM::eng"):
        if key in t:
            v[key] = " ".join(str(x) for x in t[key].text)
    out[p] = v
print(json.dumps(out))
)";
    QProcess python;
    QStringList args{QStringLiteral("-c"), QString::fromLatin1(script)};
    for (const auto &entry : mutagenExpected)
        args << entry.first;
    python.start(QStringLiteral("/usr/bin/python3"), args);
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QJsonObject views = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    const std::map<TagField, const char *> keys = {{TagField::AlbumArtist, "TPE2"}, {TagField::Disc, "TPOS"},
                                                   {TagField::Comment, "COMM::eng"}, {TagField::Composer, "TCOM"},
                                                   {TagField::Compilation, "TCMP"}};
    for (const auto &[snap, expected] : mutagenExpected) {
        const QJsonObject view = views.value(snap).toObject();
        for (const auto &[field, value] : expected)
            EXPECT_EQ(view.value(QLatin1String(keys.at(field))).toString().toStdString(), value.toStdString())
                << snap.toStdString() << " " << keys.at(field);
    }
}
