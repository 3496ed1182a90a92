// --rename from a terminal: the new names in the report and the JSON, a run undone by its
// journal, the options refused with a reason, and the template kept in a job file.
#include "TestSupport.h"

#include "run/JobOptions.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace orv;
using namespace orv::test;

// The test command previews the rename without moving anything, run renames the file, journals
// lists that run, and undo --last puts the old name back.
TEST(RenameCli, TestShowsNewNamesRunRenamesUndoPutsBack)
{
    TempDir dir;
    const QString a = dir.copyFixture(QStringLiteral("both.mp3"), QStringLiteral("m/a.mp3"));
    const QByteArray before = readAll(a);
    const QString folder = dir.file(QStringLiteral("m"));
    // --v1 skip and --v2 skip leave the tags alone, so the rename is the job's only change.
    const QStringList job = {QStringLiteral("--folder"), folder, QStringLiteral("--v1"), QStringLiteral("skip"),
                             QStringLiteral("--v2"), QStringLiteral("skip"), QStringLiteral("--rename"),
                             QStringLiteral("%{artist}/%{title}")};
    // Built from both.mp3's ID3v2 artist and title; the "/" in the template makes a subfolder.
    const QString renamed = folder + QStringLiteral("/Both V2 Artist/Both V2 Title.mp3");

    const CliResult json = runCli(QStringList{QStringLiteral("test"), QStringLiteral("--json")} + job);
    ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
    const QJsonObject line = QJsonDocument::fromJson(json.out.toUtf8()).object();
    // JSON output carries the target as new_path, and a rename alone counts as changed.
    EXPECT_EQ(line.value(QLatin1String("new_path")).toString(), renamed);
    EXPECT_TRUE(line.value(QLatin1String("changed")).toBool());
    const CliResult text = runCli(QStringList{QStringLiteral("test")} + job);
    EXPECT_TRUE(text.out.contains(QStringLiteral("name → ") + renamed)) << text.out.toStdString();
    EXPECT_TRUE(text.err.contains(QLatin1String("1 would be renamed")));
    // A preview must leave the file where it was.
    EXPECT_TRUE(QFile::exists(a)) << "a test moved the file";

    // A run that changes no tag and only renames is kept in the journal list, and undone.
    const CliResult run = runCli(QStringList{QStringLiteral("run"), QStringLiteral("--yes")} + job);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The same bytes appear at the new path: the file was moved, not rewritten.
    EXPECT_EQ(readAll(renamed), before);
    const CliResult list = runCli({QStringLiteral("journals")});
    EXPECT_TRUE(list.out.contains(QLatin1String("(1 renamed)"))) << list.out.toStdString();
    // undo --last works from the most recent journal, the one this run wrote.
    const CliResult undo = runCli({QStringLiteral("undo"), QStringLiteral("--last")});
    EXPECT_EQ(undo.exitCode, 0) << undo.err.toStdString();
    EXPECT_TRUE(undo.err.contains(QLatin1String("old names back: 1")));
    EXPECT_EQ(readAll(a), before);
    // Undo also removes the folder that the rename created.
    EXPECT_FALSE(QDir(folder + QStringLiteral("/Both V2 Artist")).exists());
}

TEST(RenameCli, RefusedOptionsSayWhy)
{
    TempDir dir;
    dir.copyFixture(QStringLiteral("both.mp3"), QStringLiteral("m/a.mp3"));
    const QString folder = dir.file(QStringLiteral("m"));
    // Each row breaks one rename rule: an unknown field, an unclosed brace, a replacement that is
    // a path separator, a replacement longer than one character, --rename-ascii without --rename,
    // and --rename-playlist without --playlist. Only part of each reason is matched.
    const struct {
        QStringList args;
        const char *says;
    } rows[] = {
        {{"--rename", "%{nope}"}, "names no field"},
        {{"--rename", "%{title"}, "without its"},
        {{"--rename", "%{title}", "--rename-replace", "/"}, "cannot hold"},
        {{"--rename", "%{title}", "--rename-replace", "ab"}, "one character"},
        {{"--rename-ascii"}, "go with --rename"},
        {{"--rename", "%{title}", "--rename-playlist"}, "--playlist"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.args.join(' ').toStdString());
        // Every row runs under test, so a refusal happens before any file could be touched.
        const CliResult r = runCli(QStringList{QStringLiteral("test"), QStringLiteral("--folder"), folder} + row.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.contains(QLatin1String(row.says))) << r.err.toStdString();
    }
}

TEST(RenameCli, JobFileKeepsTheTemplateAndAScriptRecordRefusesIt)
{
    TempDir dir;
    const QStringList rename = {QStringLiteral("--rename"), QStringLiteral("%{artist}/%{title}"),
                                QStringLiteral("--rename-replace"), QStringLiteral("-"), QStringLiteral("--rename-ascii")};
    const QString ovj = dir.file(QStringLiteral("job.ovj"));
    // After the .ovj is saved, LoadJobScript reads it back directly, so the three rename fields
    // are checked without going through the command line.
    ASSERT_EQ(runCli(QStringList{QStringLiteral("save-script"), ovj} + rename).exitCode, 0);
    JobOptions o;
    ASSERT_EQ(LoadJobScript(ovj, o).outcome, ScriptLoadResult::Loaded);
    EXPECT_EQ(o.renameTemplate, QStringLiteral("%{artist}/%{title}"));
    EXPECT_EQ(o.renameReplacement, QStringLiteral("-"));
    EXPECT_TRUE(o.renameAscii);
    // The same options written as a .ovs script are refused, with the reason naming the name
    // template.
    const CliResult ovs = runCli(QStringList{QStringLiteral("save-script"), dir.file(QStringLiteral("job.ovs"))} + rename);
    EXPECT_EQ(ovs.exitCode, 2);
    EXPECT_TRUE(ovs.err.contains(QLatin1String("name template"))) << ovs.err.toStdString();
}
