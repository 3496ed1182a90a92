/*
 * Drives the tool's name-pattern option (--parse) from end to end. Fields are read out of folder
 * and file names and written into tags by run, previewed by test in text and JSON, counted before
 * writing, saved into job files and ranked by suggest. Albums builds one layout of three copied
 * fixtures: speak is read by PinkFloyd, holiday is read by Various, and Bonus.mp3 is read by
 * neither. After each command exits, the results are checked through the files' tags (read back
 * with tagsOf), their bytes and permissions, and the exit status and messages.
 */
#include "TestSupport.h"

#include "tags/TagAccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace orv;
using namespace orv::test;

namespace {

// Clears the record first so that fields the read leaves alone compare as empty; a failed read
// marks the test failed but still returns the record.
TagRecord tagsOf(const QString &path)
{
    TagRecord r;
    ClearTagRecord(r);
    EXPECT_TRUE(ReadTagRecord(path, r));
    return r;
}

// Two album layouts and a file neither pattern reads.
struct Albums {
    TempDir dir;
    // root needs dir to be built first, which holds because dir is declared above it.
    QString root = dir.path() + QStringLiteral("/music");
    QString speak, holiday, bonus;
    QByteArray bonusBytes;
    Albums()
    {
        // A tagged fixture placed as artist / "year - album" / "track title", the layout PinkFloyd
        // reads.
        speak = dir.copyFixture("both.mp3", QStringLiteral("music/Pink Floyd/1973 - The Dark Side Of The Moon/01 Speak to Me.mp3"));
        // The untagged fixture, so every field the run writes here must come from the name alone.
        holiday = dir.copyFixture("notag.mp3", QStringLiteral("music/Various Artists - Now 5 (CD2)/03 - Madonna - Holiday.mp3"));
        // Bonus.mp3 has no track number before its title, so PinkFloyd cannot read it, and it has
        // none of the " - " parts Various needs.
        bonus = dir.copyFixture("both.mp3", QStringLiteral("music/Pink Floyd/1973 - The Dark Side Of The Moon/Bonus.mp3"));
        // Taken before any command runs, so the last check in the run test can prove the file was
        // never rewritten.
        bonusBytes = readAll(bonus);
    }
};

// Three path levels: an artist folder, a "year - album" folder and a "track title" file name.
const QString PinkFloyd = QStringLiteral("%{artist}/%{year} - %{album}/%{track} %{title}");
// Two path levels: an "albumartist - album" folder and a "track - artist - title" file name.
const QString Various = QStringLiteral("%{albumartist} - %{album}/%{track} - %{artist} - %{title}");

} // namespace

// The first pattern that matches fills the fields it reads in both tags; a template wins
// over a capture and may use any capture; a file no pattern reads is not touched and is
// named at the end.
TEST(CliNamePatterns, RunFillsFieldsFromNamesAndLeavesUnmatchedFilesAlone)
{
    Albums a;
    // --reset-readonly too: a file no pattern reads keeps its mode as well.
    const CliResult r = runCli({"run", "--yes", "--reset-readonly", "--folder", a.root, "--parse", PinkFloyd, "--parse", Various,
                                "--v2-title", "%{title} [%{albumartist}]", "--journal",
                                a.dir.path() + QStringLiteral("/j.jsonl")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

    const TagRecord speak = tagsOf(a.speak);
    EXPECT_EQ(speak.v2artist.text(), QStringLiteral("Pink Floyd"));
    EXPECT_EQ(speak.v1Artist.text(), QStringLiteral("Pink Floyd"));
    EXPECT_EQ(speak.v2year.text(), QStringLiteral("1973"));
    EXPECT_EQ(speak.v1Album.text(), QStringLiteral("The Dark Side Of The Moon"));
    EXPECT_EQ(speak.v2album.text(), QStringLiteral("The Dark Side Of The Moon"));
    EXPECT_EQ(speak.v1title.text(), QStringLiteral("Speak to Me"));
    EXPECT_EQ(speak.v2title.text(), QStringLiteral("Speak to Me []")); // no albumartist in this pattern

    const TagRecord holiday = tagsOf(a.holiday);
    // Holiday matched Various, which reads albumartist, so the same template fills the brackets
    // here.
    EXPECT_EQ(holiday.v2title.text(), QStringLiteral("Holiday [Various Artists]"));
    EXPECT_EQ(holiday.v2artist.text(), QStringLiteral("Madonna"));
    EXPECT_EQ(holiday.v2album.text(), QStringLiteral("Now 5 (CD2)"));
    // The track keeps its leading zero exactly as captured from the name.
    EXPECT_EQ(holiday.v2track.text(), QStringLiteral("03"));

    // The unmatched file keeps both its bytes and its owner write permission, while the written
    // file ends without owner write.
    EXPECT_EQ(readAll(a.bonus), a.bonusBytes);
    EXPECT_TRUE(QFileInfo(a.bonus).permissions() & QFileDevice::WriteOwner);
    EXPECT_FALSE(QFileInfo(a.speak).permissions() & QFileDevice::WriteOwner);
    EXPECT_TRUE(r.err.contains(QStringLiteral("1 file matches no name pattern and was left as it is"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("no name pattern matches these files (left as they are):\n  ") + a.bonus))
        << r.err.toStdString();
    // Only holiday started with no tags, so the count is one.
    EXPECT_TRUE(r.err.contains(QStringLiteral("1 file gained an ID3v1 tag"))) << r.err.toStdString();
}

TEST(CliNamePatterns, JsonSaysWhichPatternMatchedAndCountsWhatTheJobWouldDo)
{
    Albums a;
    // Only PinkFloyd is given; test --json prints one JSON object per line, one per file.
    const CliResult r = runCli({"test", "--json", "--folder", a.root, "--parse", PinkFloyd});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    // Objects are keyed by file name so the checks do not depend on the order in which files were
    // walked.
    QHash<QString, QJsonObject> byName;
    for (const QString &line : lines) {
        const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
        byName.insert(QFileInfo(o.value("path").toString()).fileName(), o);
    }
    const QJsonObject bonus = byName.value("Bonus.mp3");
    // The default of true makes a missing "match" key fail the check instead of reading as false.
    EXPECT_FALSE(bonus.value("match").toBool(true));
    EXPECT_EQ(bonus.value("patternsTried").toArray().first().toString(), PinkFloyd);
    EXPECT_FALSE(bonus.value("changed").toBool(true));
    // An unmatched file carries no guards, and its new values equal its old ones.
    EXPECT_FALSE(bonus.contains("guards"));
    EXPECT_EQ(bonus.value("new").toObject().value("v2title"), bonus.value("old").toObject().value("v2title"));
    const QJsonObject speak = byName.value("01 Speak to Me.mp3");
    EXPECT_TRUE(speak.value("match").toBool());
    EXPECT_EQ(speak.value("pattern").toString(), PinkFloyd);
    // The various-artists folder is not read by this pattern either.
    EXPECT_FALSE(byName.value("03 - Madonna - Holiday.mp3").value("match").toBool(true));
    // With one pattern, two of the three files are unmatched; the preview says "will be", where
    // run says "was".
    EXPECT_TRUE(r.err.contains(QStringLiteral("2 files match no name pattern and will be left as they are")));
    EXPECT_FALSE(r.err.contains(QStringLiteral("would lose")));
}

// A template that comes out empty on a file with a value: the count says so before the
// run (the confirmation), and --yes still runs.
TEST(CliNamePatterns, GuardsCountLostValuesCutValuesAndNewTags)
{
    TempDir dir;
    const QString folder = dir.path() + QStringLiteral("/m");
    dir.copyFixture("both.mp3", QStringLiteral("m/01. hells bells.mp3"));
    dir.copyFixture("notag.mp3", QStringLiteral("m/02 - x.mp3"));
    // The test expects %filsalb to come out empty on both.mp3, which has a title, and notag.mp3
    // has no title to lose, so one file would lose its title. The album is 45 characters, longer
    // than the 30 bytes an ID3v1 album field holds, so both files are cut. notag.mp3 would gain
    // both tag versions.
    const CliResult test = runCli({"test", "--folder", folder, "--v2-title", "%filsalb", "--v1-album",
                                   "An album title that is far too long for ID3v1"});
    ASSERT_EQ(test.exitCode, 0) << test.err.toStdString();
    for (const char *line : {"1 file would lose its title", "2 files would have their ID3v1 album cut to fit",
                             "1 file would gain an ID3v1 tag", "1 file would gain an ID3v2 tag"})
        EXPECT_TRUE(test.err.contains(QLatin1String(line))) << line << "\n" << test.err.toStdString();
    EXPECT_TRUE(test.out.contains(QStringLiteral("ID3v2 Title: \"Both V2 Title\" → \"\"  (emptied)"))) << test.out.toStdString();
    EXPECT_TRUE(test.out.contains(QStringLiteral("(cut to fit ID3v1)"))) << test.out.toStdString();
    const CliResult json = runCli({"test", "--json", "--folder", folder, "--v2-title", "%filsalb"});
    // The first line is taken to be "01. hells bells.mp3", the file whose title the template
    // empties.
    const QJsonObject first = QJsonDocument::fromJson(json.out.split(QLatin1Char('\n')).first().toUtf8()).object();
    EXPECT_EQ(first.value("guards").toObject().value("lose").toArray(), QJsonArray({"title"})) << json.out.toStdString();

    // On a terminal the counts come before the question; "n" writes nothing.
    const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));
    if (!script.isEmpty()) {
        const QByteArray before = readAll(folder + QStringLiteral("/01. hells bells.mp3"));
        QProcess terminal;
        terminal.setProgram(script);
        // -q keeps script quiet, -e passes on the child's exit status, -c names the command, and
        // /dev/null discards the typescript.
        terminal.setArguments({"-qec",
                               QStringLiteral("'%1' run --folder '%2' --v2-title %filsalb").arg(QStringLiteral(ORVANTIS_CLI), folder),
                               "/dev/null"});
        terminal.start();
        ASSERT_TRUE(terminal.waitForStarted());
        // Answers the question with "n", then closes input so the tool cannot wait for more.
        terminal.write("n\n");
        terminal.closeWriteChannel();
        ASSERT_TRUE(terminal.waitForFinished(30000));
        const QString shown = QString::fromUtf8(terminal.readAllStandardOutput());
        // The count must appear, and before the prompt; if the prompt is missing, indexOf gives -1
        // and the second check fails.
        const qsizetype count = shown.indexOf(QStringLiteral("1 file would lose its title"));
        EXPECT_GE(count, 0) << shown.toStdString();
        EXPECT_LT(count, shown.indexOf(QStringLiteral("Are you sure"))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("Nothing was written."))) << shown.toStdString();
        EXPECT_EQ(readAll(folder + QStringLiteral("/01. hells bells.mp3")), before);
    }
    // --yes skips the question, and the journal path keeps the journal inside the temporary
    // folder.
    const CliResult run = runCli({"run", "--yes", "--folder", folder, "--v2-title", "%filsalb", "--journal",
                                  dir.path() + QStringLiteral("/j.jsonl")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("1 file lost its title"))) << run.err.toStdString();
}

TEST(CliNamePatterns, PatternsGoIntoJobFilesNotScripts)
{
    TempDir dir;
    const QString ovj = dir.path() + QStringLiteral("/job.ovj");
    const QString ovs = dir.path() + QStringLiteral("/job.ovs");
    // A .ovs script cannot hold name patterns: the command exits with 2 and no file is created.
    const CliResult refused = runCli({"save-script", ovs, "--parse", PinkFloyd});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("name patterns"))) << refused.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(ovs));

    ASSERT_EQ(runCli({"save-script", ovj, "--parse", PinkFloyd, "--parse", Various}).exitCode, 0);
    // A reader of version 1 would run the job without its patterns: it must refuse it.
    EXPECT_TRUE(readAll(ovj).contains("\"version\": 2")) << readAll(ovj).toStdString();
    const CliResult summary = runCli({"summary", "--script", ovj});
    // summary lists each pattern on its own line, indented two spaces, in the order given.
    EXPECT_TRUE(summary.out.contains(QStringLiteral("  ") + PinkFloyd + QStringLiteral("\n  ") + Various))
        << summary.out.toStdString();

    // A broken pattern in a job file or on the command line is refused with the reason.
    QFile f(ovj);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray text = f.readAll();
    f.close();
    // Drops the closing brace after artist so the saved pattern no longer parses; the file is then
    // rewritten with truncation.
    text.replace("%{artist}/%{year}", "%{artist/%{year}");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
    f.close();
    const CliResult broken = runCli({"summary", "--script", ovj});
    EXPECT_EQ(broken.exitCode, 2);
    // The error names the job file's key, namePatterns.
    EXPECT_TRUE(broken.err.contains(QStringLiteral("namePatterns"))) << broken.err.toStdString();
    // "%[" opens an optional part that no "%]" closes.
    const CliResult bad = runCli({"test", "--parse", "%[%{title}", "--folder", dir.path()});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(bad.err.contains(QStringLiteral("\"%]\" missing"))) << bad.err.toStdString();
}

TEST(CliNamePatterns, SuggestRanksPatternsByFilesMatched)
{
    Albums a;
    // Only the Pink Floyd folder is searched, so speak and bonus are the two files.
    const CliResult r = runCli({"suggest", "--folder", a.root + QStringLiteral("/Pink Floyd")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 4);
    // Bonus.mp3 has no number: the best pattern for all three reads no track.
    EXPECT_EQ(lines.at(0), QStringLiteral("1. %{year} - %{album}/%{title}  (2 of 2 files)"));
    // The second line shows the values the pattern read from a matched file.
    EXPECT_TRUE(lines.at(1).contains(QStringLiteral("year \"1973\", album \"The Dark Side Of The Moon\"")))
        << lines.at(1).toStdString();
}
