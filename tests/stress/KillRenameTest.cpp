// Kills a run that renames files (and writes their tags) at each rename and at the making
// of its folders, and an undo at each of its renames: every file must then exist exactly
// once, with the bytes it had or the bytes the run writes, under its old or its new name
// (a file of a circle of three may stand under its temporary name between two steps);
// undo, run again after a killed one, gives every file its old name and bytes and leaves
// no folder the run made.
#include "StressSupport.h"
#include "TestSupport.h"

#include "tags/TagAccess.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

using namespace orv;
using orv::test::TempDir;

namespace {

bool killedAt(const QString &killAt, const QStringList &args, QString *output)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(ORVANTIS_KILLAT));
    env.insert(QStringLiteral("ORVANTIS_KILL_AT"), killAt);
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(test::cliPath(), args);
    const bool done = p.waitForFinished(60000);
    *output = QString::fromUtf8(p.readAll());
    return done && p.exitStatus() == QProcess::CrashExit;
}

// a <-> b, c -> d -> e -> c, f -> g -> h, i into a new folder, by title and artist.
const QList<QPair<QString, QString>> Songs = {{"a", "b"}, {"b", "a"}, {"c", "d"}, {"d", "e"}, {"e", "c"},
                                              {"f", "g"}, {"g", "h"}, {"i", "New/i2"}};

void makeSongs(const TempDir &dir)
{
    for (const auto &[from, to] : Songs) {
        const QString path = dir.copyFixture(QStringLiteral("v23only.mp3"), QStringLiteral("m/%1.mp3").arg(from));
        TagRecord r;
        ClearTagRecord(r);
        ASSERT_TRUE(ReadTagRecord(path, r));
        r.v2title = to.section(QLatin1Char('/'), -1);
        r.v2artist = to.contains(QLatin1Char('/')) ? to.section(QLatin1Char('/'), 0, 0) : QString();
        r.V2MODIFY = true;
        r.V1MODIFY = false;
        ASSERT_TRUE(WriteTagRecord(path, r));
    }
}

// Every file below the folder (the journal aside), by its path there.
QMap<QString, QByteArray> filesIn(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), test::readAll(path));
    }
    return files;
}

QStringList foldersIn(const QString &folder)
{
    QStringList folders;
    QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        folders << QDir(folder).relativeFilePath(it.next());
    return folders;
}

} // namespace

TEST(KillRename, EveryFileIsOnceUnderItsOldOrNewNameAndUndoGivesAllBack)
{
    const QString templ = QStringLiteral("%{artist}/%{title}");
    const auto runArgs = [&](const TempDir &dir) {
        return QStringList{QStringLiteral("run"), QStringLiteral("--yes"), QStringLiteral("--journal"),
                           dir.file(QStringLiteral("undo.jsonl")), QStringLiteral("--folder"), dir.file(QStringLiteral("m")),
                           QStringLiteral("--v1"), QStringLiteral("skip"), QStringLiteral("--v2-album"),
                           QStringLiteral("Written %filname"), QStringLiteral("--rename"), templ};
    };
    // What each file holds before and after an uninterrupted run, by its old name.
    QMap<QString, QByteArray> oldBytes, newBytes;
    QMap<QString, QString> newName;
    {
        TempDir ref;
        makeSongs(ref);
        oldBytes = filesIn(ref.file(QStringLiteral("m")));
        const test::CliResult done = test::runCli(runArgs(ref));
        ASSERT_EQ(done.exitCode, 0) << done.err.toStdString();
        const QMap<QString, QByteArray> after = filesIn(ref.file(QStringLiteral("m")));
        for (const auto &[from, to] : Songs) {
            const QString now = to + QStringLiteral(".mp3");
            ASSERT_TRUE(after.contains(now)) << now.toStdString();
            newBytes.insert(from + QStringLiteral(".mp3"), after.value(now));
            newName.insert(from + QStringLiteral(".mp3"), now);
        }
    }
    // Where a file may be after a kill: old or new name with old or new bytes, or (a file of
    // the circle) its temporary name; and nowhere twice.
    const auto checkOnce = [&](const QString &root, const char *when) {
        const QMap<QString, QByteArray> files = filesIn(root);
        EXPECT_EQ(files.size(), oldBytes.size()) << when << ": " << QStringList(files.keys()).join(' ').toStdString();
        for (auto it = oldBytes.begin(); it != oldBytes.end(); ++it) {
            int found = 0;
            for (auto f = files.begin(); f != files.end(); ++f) {
                if (f.value() != it.value() && f.value() != newBytes.value(it.key()))
                    continue;
                ++found;
                const bool temporary = f.key().startsWith(QLatin1String(".orvrename-"))
                    && QStringList{"c.mp3", "d.mp3", "e.mp3"}.contains(it.key());
                EXPECT_TRUE(f.key() == it.key() || f.key() == newName.value(it.key()) || temporary)
                    << when << ": " << it.key().toStdString() << " is under " << f.key().toStdString();
            }
            EXPECT_EQ(found, 1) << when << ": " << it.key().toStdString();
        }
    };
    // The run's renames: one swap, four steps of the circle, two of the chain, one into the
    // new folder; and the making of that folder.
    QStringList kills;
    for (int n = 1; n <= 8; ++n)
        kills << QStringLiteral("renameat2:before:%1").arg(n) << QStringLiteral("renameat2:after:%1").arg(n);
    kills << QStringLiteral("mkdirat:after:1");
    int killedRounds[2] = {0, 0};
    for (const bool killUndo : {false, true}) {
        for (const QString &kill : kills) {
            SCOPED_TRACE((killUndo ? "undo killed at " : "run killed at ") + kill.toStdString());
            TempDir dir;
            makeSongs(dir);
            const QString root = dir.file(QStringLiteral("m"));
            const QStringList undo{QStringLiteral("undo"), dir.file(QStringLiteral("undo.jsonl"))};
            QString output;
            bool killed = false;
            if (killUndo) {
                const test::CliResult done = test::runCli(runArgs(dir));
                ASSERT_EQ(done.exitCode, 0) << done.err.toStdString();
                killed = killedAt(kill, undo, &output);
            } else {
                killed = killedAt(kill, runArgs(dir), &output);
            }
            if (!killed)
                continue; // fewer calls than this round counts
            ++killedRounds[killUndo ? 1 : 0];
            checkOnce(root, "after the kill");
            const test::CliResult undone = test::runCli(undo);
            EXPECT_EQ(undone.exitCode, 0) << undone.err.toStdString();
            EXPECT_EQ(filesIn(root), oldBytes) << "after undo: " << undone.err.toStdString();
            EXPECT_TRUE(foldersIn(root).isEmpty()) << foldersIn(root).join(' ').toStdString();
        }
    }
    // Every rename step of the run (seven) and of its undo was hit before and after.
    EXPECT_GE(killedRounds[0], 15);
    EXPECT_GE(killedRounds[1], 14);
}
