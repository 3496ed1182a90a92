// --v2-version through the whole program: the test run says which files would be converted,
// the run converts them (and says how many frames it mapped), refuses a tag it would lose a
// frame of, leaves a tag of the chosen version alone, and undo gives every byte back.
#include "TagBytes.h"
#include "TestSupport.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace orv::test;

namespace {

// Library builds four mp3 files in a temporary folder, each a hand-built ID3v2 tag in front of the
// same tagless audio. It keeps every file's bytes as made, so a test can show that a run left a
// file alone or that undo restored it exactly. Each test makes its own Library, so no test sees
// another's changes.
struct Library {
    TempDir dir;
    // folder must be declared after dir, because members are initialised in declaration order and
    // this initialiser calls dir.
    QString folder = dir.file(QStringLiteral("lib"));
    QMap<QString, QByteArray> bytes; // name -> the file as made
    Library()
    {
        const QByteArray audio = readAll(fixturesDir() + QStringLiteral("/notag.mp3"));
        // The map entry is stored first and that same array is written, so the on-disk file and
        // bytes[name] cannot differ.
        const auto add = [&](const QString &name, const QByteArray &tag) {
            bytes[name] = tag + audio;
            dir.write(QStringLiteral("lib/") + name, bytes[name]);
        };
        // TYER, TDAT and TSIZ are the three frames the 2.4 conversion reports as mapped. The COMM
        // payload is an encoding byte, the language "eng", an empty description ending in NUL, and
        // the text "c". Its length is given as 6 because the NULs would otherwise end the literal.
        add("a23.mp3", tagBytes({3, 0, {}, {frame(3, "TIT2", latin1("A")), frame(3, "TYER", latin1("1999")),
                                            frame(3, "TDAT", latin1("1705")), frame(3, "TSIZ", latin1("9")),
                                            frame(3, "COMM", QByteArray("\0eng\0c", 6))}}));
        // Already version 2.4, so a 2.4 target leaves it as it is, while a 2.3 target converts it.
        add("b24.mp3", tagBytes({4, 0, {}, {frame(4, "TIT2", latin1("B")), frame(4, "TDRC", latin1("2001"))}}));
        // A date 2.3 cannot hold whole: the year in TYER, all of it in TXXX "TDRC".
        add("d24.mp3", tagBytes({4, 0, {}, {frame(4, "TIT2", latin1("D")), frame(4, "TDRC", latin1("2001-02-03T04:05:06"))}}));
        // Encrypted: method byte 0x80 before the data.
        add("c23-encrypted.mp3", tagBytes({3, 0, {}, {frame(3, "TIT2", latin1("C")),
                                                      frame(3, "TIT3", QByteArray("\x80secret", 7), 0x0040)}}));
    }
    // Reads the file from disk on every call, so comparisons see what a run actually wrote.
    QByteArray now(const QString &name) const { return readAll(folder + QLatin1Char('/') + name); }
};

// The JSON lines of a run, by file name.
QMap<QString, QJsonObject> byName(const QString &out)
{
    QMap<QString, QJsonObject> files;
    // A line that is not a JSON object gives an empty object, stored under the empty name. A later
    // line for the same file name replaces an earlier one.
    for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
        files[o.value("path").toString().section(QLatin1Char('/'), -1)] = o;
    }
    return files;
}

} // namespace

TEST(VersionCli, ConvertsReportsRefusesAndUndoes)
{
    Library lib;
    const QStringList job{"--folder", lib.folder, "--v1", "skip", "--v2-version", "2.4", "--json"};

    // The test mode reports what it would do, and afterwards every file must still match its
    // original bytes.
    const CliResult test = runCli(QStringList{"test"} + job);
    ASSERT_EQ(test.exitCode, 0) << test.err.toStdString();
    QMap<QString, QJsonObject> files = byName(test.out);
    // The arrow is U+2192. A file that needs no conversion has no v2Converted key at all.
    EXPECT_EQ(files["a23.mp3"].value("v2Converted").toString(), QStringLiteral("2.3\u21922.4"));
    EXPECT_FALSE(files["b24.mp3"].contains("v2Converted"));
    for (const QString &name : lib.bytes.keys())
        EXPECT_EQ(lib.now(name), lib.bytes[name]) << name.toStdString();

    const QString journal = lib.dir.file(QStringLiteral("j.jsonl"));
    // The journal records what the run wrote, so undo can reverse it later from that file alone.
    const CliResult run = runCli(QStringList{"run", "--yes", "--journal", journal} + job);
    EXPECT_NE(run.exitCode, 0); // the encrypted one failed
    files = byName(run.out);
    // TYER and TDAT become one TDRC, TSIZ a TXXX.
    EXPECT_EQ(files["a23.mp3"].value("v2Converted").toString(), QStringLiteral("2.3\u21922.4, 3 frames mapped"));
    EXPECT_TRUE(files["a23.mp3"].value("written").toBool());
    // Byte 3 of an ID3v2 header is the major version, so 4 here means the tag on disk is now 2.4.
    EXPECT_EQ(lib.now("a23.mp3").at(3), '\x04');
    EXPECT_TRUE(lib.now("a23.mp3").contains(QByteArray("TDRC")));
    EXPECT_FALSE(files["b24.mp3"].value("changed").toBool());
    EXPECT_EQ(lib.now("b24.mp3"), lib.bytes["b24.mp3"]);
    EXPECT_TRUE(files["c23-encrypted.mp3"].value("error").toString().contains("TIT3 is encrypted"))
        << run.out.toStdString();
    EXPECT_EQ(lib.now("c23-encrypted.mp3"), lib.bytes["c23-encrypted.mp3"]);

    // Undo must restore every file, including the converted one, the one refused for encryption
    // and the one never touched.
    const CliResult undo = runCli({"undo", journal});
    EXPECT_EQ(undo.exitCode, 0) << undo.err.toStdString();
    for (const QString &name : lib.bytes.keys())
        EXPECT_EQ(lib.now(name), lib.bytes[name]) << name.toStdString();
}

// A 2.4 date is split for 2.3: the year goes to TYER, day and month as DDMM to TDAT (0302), and
// hour and minute to TIME (0405). The seconds survive only in the TXXX copy of the full string.
TEST(VersionCli, DownToTwoThreeTheYearFrameHoldsTheYear)
{
    Library lib;
    const CliResult run = runCli({"run", "--yes", "--folder", lib.folder, "--v1", "skip", "--v2-version", "2.3",
                                  "--json", "--journal", lib.dir.file(QStringLiteral("j.jsonl"))});
    const QMap<QString, QJsonObject> files = byName(run.out);
    EXPECT_EQ(files["d24.mp3"].value("v2Converted").toString(), QStringLiteral("2.4\u21922.3, 1 frame mapped"));
    const QByteArray now = lib.now("d24.mp3");
    // On failure, prints the first 120 bytes of the file in hex.
    EXPECT_TRUE(now.contains(frame(3, "TYER", latin1("2001")))) << now.left(120).toHex().toStdString();
    EXPECT_TRUE(now.contains(frame(3, "TDAT", latin1("0302"))));
    EXPECT_TRUE(now.contains(frame(3, "TIME", latin1("0405"))));
    // The literal is split after \0 so the 2 that follows is not read as part of an octal escape.
    EXPECT_TRUE(now.contains(frame(3, "TXXX", latin1("TDRC\0" "2001-02-03T04:05:06"))));
    // The year as the record reads it stays the file's own.
    EXPECT_EQ(files["d24.mp3"].value("new").toObject().value("v2year").toString(), "2001-02-03T04:05:06");
}

TEST(VersionCli, AScriptFileCannotHoldTheVersion)
{
    Library lib;
    const QString script = lib.dir.file(QStringLiteral("job.ovs"));
    // A .ovs script file cannot record the version, so saving one fails with a message and leaves
    // no file behind.
    const CliResult r = runCli({"save-script", script, "--v2-version", "2.4"});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains("the ID3v2 version to write (2.4)")) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(script));
    // A job file keeps it.
    const QString job = lib.dir.file(QStringLiteral("job.ovj"));
    ASSERT_EQ(runCli({"save-script", job, "--v2-version", "2.4"}).exitCode, 0);
    EXPECT_TRUE(runCli({"summary", "--script", job}).out.contains(QStringLiteral("converted to version 2.4")));
}

TEST(VersionCli, KeepAndTheFilesOwnVersionWriteNothing)
{
    Library lib;
    // Both choices leave a23 as it is. c23-encrypted, also 2.3, is untouched as well, so it is not
    // refused.
    for (const char *version : {"keep", "2.3"}) {
        const CliResult run = runCli({"run", "--yes", "--folder", lib.folder, "--v1", "skip", "--v2-version", version,
                                      "--json", "--journal", lib.dir.file(QStringLiteral("j-%1.jsonl").arg(version))});
        const QMap<QString, QJsonObject> files = byName(run.out);
        EXPECT_FALSE(files["a23.mp3"].value("changed").toBool()) << version;
        EXPECT_FALSE(files["a23.mp3"].contains("v2Converted")) << version;
        for (const QString &name : {QStringLiteral("a23.mp3"), QStringLiteral("c23-encrypted.mp3")})
            EXPECT_EQ(lib.now(name), lib.bytes[name]) << version << " " << name.toStdString();
    }
}

TEST(VersionCli, BadChoicesAreRefusedWithAMessage)
{
    Library lib;
    const struct {
        QStringList args;
        const char *message;
    } cases[] = {
        {{"--v2-version", "2.5"}, "VERSION is one of keep, 2.3, 2.4"},
        {{"--v2-version"}, "--v2-version needs a value"},
        {{"--v2", "skip", "--v2-version", "2.4"}, "use it with --v2 edit or copy"},
        {{"--v2", "remove", "--v2-version", "2.3"}, "use it with --v2 edit or copy"},
    };
    for (const auto &c : cases) {
        // Every case runs with the same prefix, so only the listed arguments decide the refusal.
        const CliResult r = runCli(QStringList{"run", "--yes", "--folder", lib.folder} + c.args);
        EXPECT_NE(r.exitCode, 0) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.message))) << r.err.toStdString();
    }
    // None of the refused runs may have written to any file.
    for (const QString &name : lib.bytes.keys())
        EXPECT_EQ(lib.now(name), lib.bytes[name]) << name.toStdString();
}
