/*
 * Checks the tags command, which prints the ID3v1 and ID3v2 fields of each file named on the
 * command line, either as indented text or as one JSON object a line. The tests copy fixtures into
 * a TempDir, run the tool through runCli, and parse JSON output with jsonLines. The last test also
 * writes tags with WriteTagRecord and compares what the command reads against mutagen, run through
 * python3. Files that cannot be read are still reported, but they make the exit status 2.
 */
#include "TestSupport.h"
#include "tags/TagAccess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

using orv::test::runCli;
using orv::test::TempDir;

namespace {

// Splits the output on newlines, dropping empty ones, and parses each line as a JSON document. A
// parse error fails the test, but the empty object is still appended, so the list length always
// equals the number of non-empty lines.
QList<QJsonObject> jsonLines(const QString &out)
{
    QList<QJsonObject> objects;
    for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8(), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
        objects << doc.object();
    }
    return objects;
}

} // namespace

// Seven lines per version, and one more for each later field the file holds (here the
// ID3v1 comment of v1only.mp3).
TEST(TagsCli, TextShowsSevenLinesPerVersion)
{
    TempDir dir;
    const QString both = dir.copyFixture("both.mp3");
    const QString v1 = dir.copyFixture("v1only.mp3");
    // Two files in one call; the blocks come out in argument order.
    const auto r = runCli({"tags", both, v1});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, QString());
    // Each file gets its path, then an ID3v1 and an ID3v2 block, with each field as Name=value
    // indented four spaces. A missing tag still prints every line, with TagPresent=False and empty
    // values.
    EXPECT_EQ(r.out, both + "\n"
                            "  ID3v1\n"
                            "    TagPresent=True\n"
                            "    Track=5\n"
                            "    Title=Both V1 Title\n"
                            "    Artist=Both V1 Artist\n"
                            "    Album=Both V1 Album\n"
                            "    Year=1997\n"
                            "    Genre=Pop\n"
                            "  ID3v2\n"
                            "    TagPresent=True\n"
                            "    Track=5\n"
                            "    Title=Both V2 Title\n"
                            "    Artist=Both V2 Artist\n"
                            "    Album=Both V2 Album\n"
                            "    Year=1998\n"
                            "    Genre=Pop\n"
                     + v1 + "\n"
                            "  ID3v1\n"
                            "    TagPresent=True\n"
                            "    Track=7\n"
                            "    Title=V1 Title\n"
                            "    Artist=V1 Artist\n"
                            "    Album=V1 Album\n"
                            "    Year=2001\n"
                            "    Genre=Rock\n"
                            "    Comment=v1 comment\n"
                            "  ID3v2\n"
                            "    TagPresent=False\n"
                            "    Track=\n"
                            "    Title=\n"
                            "    Artist=\n"
                            "    Album=\n"
                            "    Year=\n"
                            "    Genre=\n");
}

TEST(TagsCli, JsonIsOneObjectPerFileWithTheRecordFields)
{
    TempDir dir;
    const QString unicode = dir.copyFixture("unicode.mp3");
    const auto r = runCli({"tags", "--json", unicode});
    EXPECT_EQ(r.exitCode, 0);
    const auto lines = jsonLines(r.out);
    ASSERT_EQ(lines.size(), 1);
    const QJsonObject o = lines.first();
    // The path is echoed back exactly as it was passed.
    EXPECT_EQ(o.value("path").toString(), unicode);
    EXPECT_TRUE(o.value("read").toBool());
    const QJsonObject rec = o.value("record").toObject();
    // Twenty-four keys in all; the later fields are present as strings alongside the first ones.
    EXPECT_EQ(rec.keys().size(), 24);
    for (const char *later : {"v1Comment", "v2albumartist", "v2disc", "v2comment", "v2composer", "v2compilation"})
        EXPECT_TRUE(rec.value(later).isString()) << later;
    // A plain read reports every copy and modify flag as false.
    for (const char *flag : {"v1tov2copy", "v2tov1copy", "V1MODIFY", "V2MODIFY"})
        EXPECT_EQ(rec.value(flag), QJsonValue(false)) << flag;
    EXPECT_EQ(rec.value("V1TAGEXIST"), QJsonValue(true));
    EXPECT_EQ(rec.value("V2TAGEXIST"), QJsonValue(true));
    // In JSON the ID3v1 genre is a number, where the text form prints a name.
    EXPECT_EQ(rec.value("v1Genre"), QJsonValue(17));
    EXPECT_EQ(rec.value("v1Album").toString(), QString::fromUtf8("\u20acuro Hits"));
    EXPECT_EQ(rec.value("v2title").toString(),
              QString::fromUtf8("\u041a\u0438\u043d\u043e \u2013 \u0413\u0440\u0443\u043f\u043f\u0430 "
                                "\u043a\u0440\u043e\u0432\u0438"));
    EXPECT_EQ(rec.value("v2track").toString(), "2");
}

// Bad input: every file is still tried, each bad one is named on standard error, and the
// exit status says the input was not usable.
TEST(TagsCli, ErrorsAndExitCodes)
{
    TempDir dir;
    const QString good = dir.copyFixture("v23only.mp3");
    const QString text = dir.copyFixture("notmp3.mp3");
    const QString missing = dir.file("missing.mp3");

    // One non-MP3 file, one good file and one missing file; JSON mode still prints a line for
    // each, in argument order.
    const auto mixed = runCli({"tags", "--json", text, good, missing});
    EXPECT_EQ(mixed.exitCode, 2);
    const auto lines = jsonLines(mixed.out);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_FALSE(lines[0].value("read").toBool());
    // The unreadable file still carries a record, and this test fixes its v1Genre at that value.
    EXPECT_EQ(lines[0].value("record").toObject().value("v1Genre"), QJsonValue(254));
    EXPECT_TRUE(lines[1].value("read").toBool());
    EXPECT_EQ(lines[1].value("record").toObject().value("v2title").toString(), "V23 Title");
    EXPECT_FALSE(lines[2].value("read").toBool());
    EXPECT_TRUE(mixed.err.contains(text));
    EXPECT_TRUE(mixed.err.contains(missing));
    // Only the bad files are named on standard error.
    EXPECT_FALSE(mixed.err.contains(good));

    const auto textMode = runCli({"tags", missing, good});
    EXPECT_EQ(textMode.exitCode, 2);
    // In text mode the missing file prints nothing on standard output, so the output begins with
    // the good file.
    EXPECT_TRUE(textMode.out.startsWith(good + "\n  ID3v1\n"));
    EXPECT_FALSE(textMode.out.contains(missing));

    // No files, --json with no files, an unknown option, and "--" ending the options so that the
    // next argument is read as a path. Usage errors leave standard output empty and mention
    // "usage".
    const struct {
        QStringList args;
        int code;
    } rows[] = {
        {{"tags"}, 2},
        {{"tags", "--json"}, 2},
        {{"tags", "--xml", good}, 2},
        {{"tags", "--", good}, 0},
    };
    for (const auto &row : rows) {
        const auto r = runCli(row.args);
        EXPECT_EQ(r.exitCode, row.code) << row.args.join(' ').toStdString();
        if (row.code == 2) {
            EXPECT_TRUE(r.out.isEmpty());
            EXPECT_TRUE(r.err.contains("usage"));
        }
    }
}

// What the command reads agrees with mutagen, an independent reader, on every tagged
// fixture and on files our own write has just changed.
TEST(TagsCli, AgreesWithMutagen)
{
    // A fixed interpreter path; the test is skipped whenever the import fails, including when the
    // interpreter is missing and cannot start.
    const QString python = QStringLiteral("/usr/bin/python3");
    if (QProcess::execute(python, {"-c", "import mutagen"}) != 0)
        GTEST_SKIP() << "python3-mutagen is not installed";
    // For each path this prints one JSON object. It holds the ID3v2 title, artist, album and
    // track, with multiple values joined by "/", and the year from TDRC, all read without the
    // ID3v1 tag. When the last 128 bytes start with "TAG", the ID3v1 block, it adds the same
    // fields with a v1 prefix, plus the genre taken from the file's last byte.
    const char *script = R"(
import json, sys
from mutagen.id3 import ID3, ID3NoHeaderError, ParseID3v1
for path in sys.argv[1:]:
    out = {"path": path}
    try:
        tag = ID3(path, load_v1=False)
        for k in ("TIT2", "TPE1", "TALB", "TRCK"):
            out[k] = "/".join(str(t) for t in tag[k].text) if k in tag else ""
        out["year"] = str(tag["TDRC"].text[0]) if "TDRC" in tag else ""
    except ID3NoHeaderError:
        pass
    data = open(path, "rb").read()
    if data[-128:-125] == b"TAG":
        v1 = ParseID3v1(data[-128:])
        for k in ("TIT2", "TPE1", "TALB", "TDRC", "TRCK"):
            # mutagen decodes ID3v1 as Latin-1; ours is Windows-1252 ("\x80" is the euro sign)
            out["v1" + k] = str(v1[k]).encode("latin-1").decode("cp1252", "replace") if k in v1 else ""
        out["v1genre"] = data[-1]
    print(json.dumps(out))
)";
    TempDir dir;
    QStringList files;
    // notag.mp3 has neither tag, so both existence checks must come out false for it.
    for (const char *name : {"v1only.mp3", "v23only.mp3", "v24only.mp3", "both.mp3", "extraframes.mp3",
                             "v1notrack.mp3", "v24fulldate.mp3", "unicode.mp3", "notag.mp3"})
        files << dir.copyFixture(name);
    // Three more copies are written by this program's own code: both tag versions are marked
    // present and modified, then stored under a written- prefix.
    for (const char *name : {"notag.mp3", "v24only.mp3", "extraframes.mp3"}) {
        orv::TagRecord r;
        r.V1MODIFY = r.V2MODIFY = r.V1TAGEXIST = r.V2TAGEXIST = true;
        // The title mixes in non-ASCII characters so that each version's text encoding is compared
        // on round trip.
        r.v1title = r.v2title = QString::fromUtf8("Written \u00e9\u20ac");
        r.v1Artist = r.v2artist = "Writer";
        r.v2album = QString::fromUtf8("\u041a\u0438\u043d\u043e");
        r.v1Year = r.v2year = "2024";
        r.v1Track = r.v2track = "12";
        r.v1Genre = 80;
        files << dir.copyFixture(name, QStringLiteral("written-") + name);
        ASSERT_TRUE(orv::WriteTagRecord(files.last(), r)) << name;
    }

    QProcess py;
    py.start(python, QStringList{"-c", script} + files);
    ASSERT_TRUE(py.waitForFinished(60000));
    const auto theirs = jsonLines(QString::fromUtf8(py.readAllStandardOutput()));
    // Both readers get the same list and print one line per file, so index i refers to the same
    // file in both.
    const auto ours = jsonLines(runCli(QStringList{"tags", "--json"} + files).out);
    ASSERT_EQ(theirs.size(), files.size());
    ASSERT_EQ(ours.size(), files.size());

    for (int i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].toStdString());
        const QJsonObject m = theirs[i];
        const QJsonObject r = ours[i].value("record").toObject();
        // ID3v2 presence is compared with mutagen finding a TIT2 frame, so every fixture here with
        // an ID3v2 tag must have a title.
        EXPECT_EQ(r.value("V2TAGEXIST").toBool(), m.contains("TIT2"));
        if (m.contains("TIT2")) {
            EXPECT_EQ(r.value("v2title").toString(), m.value("TIT2").toString());
            EXPECT_EQ(r.value("v2artist").toString(), m.value("TPE1").toString());
            EXPECT_EQ(r.value("v2album").toString(), m.value("TALB").toString());
            EXPECT_EQ(r.value("v2track").toString(), m.value("TRCK").toString());
            EXPECT_EQ(r.value("v2year").toString(), m.value("year").toString());
        }
        EXPECT_EQ(r.value("V1TAGEXIST").toBool(), m.contains("v1TIT2"));
        if (m.contains("v1TIT2")) {
            EXPECT_EQ(r.value("v1title").toString(), m.value("v1TIT2").toString());
            EXPECT_EQ(r.value("v1Artist").toString(), m.value("v1TPE1").toString());
            EXPECT_EQ(r.value("v1Album").toString(), m.value("v1TALB").toString());
            EXPECT_EQ(r.value("v1Year").toString(), m.value("v1TDRC").toString());
            const QString track = m.value("v1TRCK").toString();
            // mutagen leaves the track empty when the ID3v1 block has none, where this reader
            // gives "0", as with v1notrack.mp3.
            EXPECT_EQ(r.value("v1Track").toString(), track.isEmpty() ? QStringLiteral("0") : track);
            // The genre is compared as the raw byte value on both sides.
            EXPECT_EQ(r.value("v1Genre").toInt(), m.value("v1genre").toInt());
        }
    }
}
