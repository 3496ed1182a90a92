// A whole job from the command line on names that are bytes rather than text, and on a
// tree an unprivileged user can only partly reach.
#include "OddNames.h"
#include "TestSupport.h"

#include "platform/PathCodec.h"
#include "tags/TagAccess.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace orv;
using namespace orv::test;

namespace {

QList<QJsonObject> jsonLines(const QString &text)
{
    // Parses one JSON object per non-empty line; a line that fails to parse still adds an empty
    // object and records a failure, so the result keeps one entry per line.
    QList<QJsonObject> out;
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QJsonParseError error{};
        out << QJsonDocument::fromJson(line.toUtf8(), &error).object();
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
    }
    return out;
}

// The exact path of each JSON line, and the line by that path.
QHash<QByteArray, QJsonObject> byPath(const QList<QJsonObject> &objects)
{
    // Keys are the exact bytes EncodePath gives for each line's path; QHash::insert replaces, so
    // two lines with one path keep only the last.
    QHash<QByteArray, QJsonObject> out;
    for (const QJsonObject &o : objects)
        out.insert(EncodePath(JsonPath(o, QStringLiteral("path"))), o);
    return out;
}

TagRecord tagsOf(const QByteArray &file)
{
    // Clearing first means a failed read still returns a cleared record; the failure message shows
    // the path as hex because the bytes need not be text.
    TagRecord r;
    ClearTagRecord(r);
    EXPECT_TRUE(ReadTagRecord(DecodePath(file), r)) << file.toHex().constData();
    return r;
}

// Skips ID3v1 and edits the ID3v2 title, artist and album from macros, so every new value is
// computed from the file's path, which makes wrong decoding of a name show up in the tags.
const QStringList Job = {"--v1", "skip", "--v2", "edit", "--v2-title", "%filname", "--v2-artist", "%folsart",
                         "--v2-album", "%folsalb"};

QList<TagRecord> tagsOfAll(const QList<QByteArray> &files)
{
    QList<TagRecord> out;
    for (const QByteArray &f : files)
        out << tagsOf(f);
    return out;
}

} // namespace

TEST(ExactPathsCli, ListTestRunAndUndoKeepEveryNameExact)
{
    TempDir dir;
    const OddNamesTree tree = MakeOddNamesTree(dir);
    const QList<QByteArray> before = tree.contents();
    const QList<TagRecord> tagsBefore = tagsOfAll(tree.files);
    const QSet<QByteArray> files(tree.files.begin(), tree.files.end());
    // Positions 0, 1 and 4 of tree.files are relied on for these three files, so reordering the
    // tree built by MakeOddNamesTree breaks the checks below.
    const QByteArray latin1 = tree.files.at(0), hyphens = tree.files.at(1), longName = tree.files.at(4);

    // For people: one path a line, bytes that are not text as U+FFFD, a newline as a symbol.
    const CliResult text = runCli({"list", "--folder", tree.root});
    ASSERT_EQ(text.exitCode, 0) << text.err.toStdString();
    const QStringList shown = text.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(shown.size(), files.size());
    EXPECT_TRUE(shown.contains(tree.root + QStringLiteral("/Caf\uFFFD - Alb\uFFFDm [L\uFFFDbel]/01 - caf\uFFFD.mp3")));
    EXPECT_TRUE(shown.contains(tree.root + QStringLiteral("/misc/line\u240Abreak.mp3")));

    // For programs: the exact bytes.
    const CliResult json = runCli({"list", "--json", "--folder", tree.root});
    ASSERT_EQ(json.exitCode, 0);
    const QList<QJsonObject> listed = jsonLines(json.out);
    EXPECT_EQ(QSet<QByteArray>(byPath(listed).keyBegin(), byPath(listed).keyEnd()), files);
    EXPECT_EQ(listed.size(), files.size());

    // The test run names every file exactly and computes readable text from its names.
    const CliResult test = runCli(QStringList{"test", "--json", "--folder", tree.root} + Job);
    ASSERT_EQ(test.exitCode, 0) << test.err.toStdString();
    const QHash<QByteArray, QJsonObject> tested = byPath(jsonLines(test.out));
    EXPECT_EQ(QSet<QByteArray>(tested.keyBegin(), tested.keyEnd()), files);
    // Values are looked up by the exact path bytes, which shows that each JSON path decodes back
    // to the file's own name.
    const QJsonObject latinNew = tested.value(latin1).value("new").toObject();
    EXPECT_EQ(latinNew.value("v2title").toString(), QStringLiteral("01 - caf\u00e9"));
    EXPECT_EQ(latinNew.value("v2artist").toString(), QStringLiteral("Caf\u00e9"));
    EXPECT_EQ(tested.value(hyphens).value("new").toObject().value("v2artist").toString(), "Run-DMC");
    // A test run must leave every byte of the tree as it was.
    EXPECT_EQ(tree.contents(), before);

    const QString journal = dir.file(QStringLiteral("j.jsonl"));
    // The journal goes to a known file in the temporary folder, so undo can be pointed at it and
    // its lines read back.
    const CliResult run = runCli(QStringList{"run", "--yes", "--json", "--journal", journal, "--folder", tree.root} + Job);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Every JSON line of the run must report written as true; the message shows the readable form
    // of the path.
    for (const QJsonObject &o : jsonLines(run.out))
        EXPECT_TRUE(o.value("written").toBool()) << DisplayPath(JsonPath(o, "path")).toStdString();
    EXPECT_EQ(tagsOf(latin1).v2album.trimmed(), QStringLiteral("Alb\u00fam"));
    EXPECT_EQ(tagsOf(hyphens).v2album.trimmed(), QStringLiteral("Raising Hell"));
    EXPECT_EQ(tagsOf(hyphens).v2title.trimmed(), QStringLiteral("02 - Re-Entry"));
    EXPECT_EQ(tagsOf(longName).v2title.trimmed(), QString(251, QLatin1Char('n')));
    // The journal names the files by their exact bytes too.
    QSet<QByteArray> journaled;
    // Only journal lines of type "before" are collected, and their paths must match the tree's
    // files exactly, no more and no fewer.
    for (const QJsonObject &o : jsonLines(QString::fromUtf8(readAll(journal))))
        if (o.value("type").toString() == QLatin1String("before"))
            journaled.insert(EncodePath(JsonPath(o, "path")));
    EXPECT_EQ(journaled, files);

    const CliResult undo = runCli({"undo", journal});
    EXPECT_EQ(undo.exitCode, 0) << undo.err.toStdString();
    // Undo puts back every byte of every file.
    EXPECT_EQ(tagsOfAll(tree.files), tagsBefore);
    EXPECT_EQ(tree.contents(), before);
}

TEST(ExactPathsCli, ArgumentsAreTakenAsTheirBytes)
{
    TempDir dir;
    const OddNamesTree tree = MakeOddNamesTree(dir);
    // The shell hands the arguments over as bytes (QProcess would re-encode them as UTF-8).
    QProcess shell;
    // The shell runs $0, the CLI, with "--" ending the options, so a name that starts with a dash
    // is still taken as a path. printf '%b' turns the escapes in $1 back into raw bytes, so the
    // CLI gets the first name as its bytes rather than as UTF-8 re-encoded by QProcess.
    shell.start(QStringLiteral("/bin/sh"),
                {"-c", "exec \"$0\" tags -- \"$(printf '%b' \"$1\")\" \"$2\"", cliPath(),
                 QString::fromLatin1(QByteArray(tree.files.at(0)).replace("\xE9", "\\0351").replace("\xFA", "\\0372")
                                         .replace("\xE1", "\\0341")),
                 DecodePath(tree.files.at(3))});
    ASSERT_TRUE(shell.waitForFinished(60000));
    const QString out = QString::fromUtf8(shell.readAllStandardOutput());
    EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().constData();
    // The output must start with the first file's display path, which shows that the bytes given
    // as an argument named that exact file.
    EXPECT_TRUE(out.startsWith(DisplayPath(DecodePath(tree.files.at(0))) + "\n")) << out.toStdString();
    EXPECT_TRUE(out.contains(tree.root + "/misc/-leading dash.mp3\n"));
}

// Checked as the unprivileged user "nobody" (permission bits do not stop root).
TEST(ExactPathsCli, AFolderThatCannotBeEnteredIsLeftOutOfListAndRun)
{
    TempDir dir;
    const QString a = dir.copyFixture("both.mp3", "A/a.mp3");
    const QString hidden = dir.copyFixture("both.mp3", "A/listed/l.mp3");
    const QByteArray before = readAll(hidden);
    // Ownership passes to nobody before the permission change, so the unprivileged runs below meet
    // the folder's own bits.
    GiveToNobody(dir.path());
    // Mode 0644 clears every execute bit of A/listed, so a user who is not root can read its names
    // but can neither enter it nor open the file inside.
    ASSERT_EQ(::chmod(EncodePath(dir.path() + "/A/listed").constData(), 0644), 0);

    const CliResult list = runCliUnprivileged({"list", "--folder", dir.path() + "/A"});
    // CliNotStarted means the unprivileged user could not start the binary at all; the test is
    // skipped instead of failed.
    if (list.exitCode == CliNotStarted)
        GTEST_SKIP() << "the unprivileged user cannot start the CLI from this build folder";
    ASSERT_EQ(list.exitCode, 0) << list.err.toStdString();
    // Only a.mp3 is listed, and the exit code stays 0 although one folder could not be entered.
    EXPECT_EQ(list.out, a + "\n");
    const CliResult run = runCliUnprivileged({"run", "--yes", "--journal", dir.path() + "/j.jsonl", "--folder",
                                              dir.path() + "/A", "--v2-title", "Changed"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(tagsOf(EncodePath(a)).v2title.trimmed(), QStringLiteral("Changed"));
    // The file inside the closed folder keeps every byte.
    EXPECT_EQ(readAll(hidden), before);
}
