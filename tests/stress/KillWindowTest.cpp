// Kills at the exact moments where a file's bytes and its modification time disagree: in a
// run, after the room for a growing tag is reserved (which already sets the time) and
// before a byte is written; in an undo, after the old bytes are back and before the time
// is. The kill comes at a system call (a preloaded wrapper); undo, run again where the
// kill hit one, must end with every file's bytes, mode and time as they were.
#include "StressSupport.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace orv;
using namespace orv::stress;
using orv::test::TempDir;

namespace {

using FileState = test::FileSnapshot;
FileState stateOf(const QString &path)
{
    return test::SnapshotOf(path);
}

// Runs the CLI with the kill wrapper preloaded; true when the kill came.
bool killedAt(const QString &killAt, const QStringList &args, QString *output)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(ORVANTIS_KILLAT));
    env.insert(QStringLiteral("ORVANTIS_KILL_AT"), killAt);
    // A sanitizer's runtime wants to come first; the wrapper only passes calls on.
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(test::cliPath(), args);
    const bool done = p.waitForFinished(60000);
    *output = QString::fromUtf8(p.readAll());
    return done && p.exitStatus() == QProcess::CrashExit;
}

struct Window {
    const char *name;
    const char *fixture;
    QStringList job;
    bool linked;    // the file has a second name
    bool killUndo;  // the kill hits the undo (else the run)
    QString killAt; // ORVANTIS_KILL_AT
};

} // namespace

TEST(KillWindow, UndoGivesBackTheTimeAfterAKillAtTheWorstMoment)
{
    const QString appendV1 = QStringLiteral("--v2 skip --v1 edit --v1-title Appended");
    const QString inPlace = QStringLiteral("--v2 skip --v1 edit --v1-title Same-Size");
    const QString grow = QStringLiteral("--v1 skip --v2 edit --v2-album %1").arg(QString(300, QLatin1Char('g')));
    const QString timeCall = QStringLiteral("utimensat,futimens:before:1");
    const QList<Window> windows = {
        {"run: room reserved for a new ID3v1 tag, nothing written", "v23only.mp3", appendV1.split(' '), false, false,
         QStringLiteral("fallocate:after:1")},
        {"undo in place: old bytes back, time not yet", "both.mp3", inPlace.split(' '), false, true, timeCall},
        {"undo through a new file: renamed, time not yet", "v23only.mp3", grow.split(' '), false, true, timeCall},
        {"undo of a linked file: copied back in place, time not yet", "v23only.mp3", grow.split(' '), true, true, timeCall},
    };
    for (const Window &w : windows) {
        SCOPED_TRACE(w.name);
        TempDir dir;
        const QString folder = dir.file(QStringLiteral("Artist - Album [Label]"));
        QDir().mkpath(folder);
        const QString song = dir.write(QStringLiteral("Artist - Album [Label]/song.mp3"),
                                       GrownFixture(QLatin1String(w.fixture), 20));
        if (w.linked) {
            QDir().mkpath(dir.file(QStringLiteral("links")));
            ASSERT_EQ(::link(QFile::encodeName(song).constData(),
                             QFile::encodeName(dir.file(QStringLiteral("links/song.mp3"))).constData()),
                      0);
        }
        ASSERT_EQ(::chmod(QFile::encodeName(song).constData(), 0640), 0);
        const struct timespec old[2] = {{1000000000, 0}, {1000000000, 123456789}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(song).constData(), old, 0), 0);
        const FileState before = stateOf(song);

        const QString journal = dir.file(QStringLiteral("undo.jsonl"));
        const QStringList run = QStringList{QStringLiteral("run"), QStringLiteral("--yes"), QStringLiteral("--journal"),
                                            journal, QStringLiteral("--folder"), folder}
            + w.job;
        const QStringList undo{QStringLiteral("undo"), journal};
        QString output;
        if (w.killUndo) {
            const test::CliResult done = test::runCli(run);
            ASSERT_EQ(done.exitCode, 0) << done.err.toStdString();
            ASSERT_NE(stateOf(song).bytes, before.bytes) << "the job did not change the file";
            ASSERT_TRUE(killedAt(w.killAt, undo, &output)) << "the undo was not killed: " << output.toStdString();
        } else {
            ASSERT_TRUE(killedAt(w.killAt, run, &output)) << "the run was not killed: " << output.toStdString();
        }
        const test::CliResult undone = test::runCli(undo);
        EXPECT_EQ(undone.exitCode, 0) << undone.err.toStdString();
        const FileState after = stateOf(song);
        EXPECT_TRUE(after.bytes == before.bytes) << "bytes not restored";
        EXPECT_EQ(after.mode, before.mode);
        EXPECT_EQ(after.mtimeNs, before.mtimeNs) << "undo said it was done, with the time the kill left";
        if (w.linked) {
            EXPECT_EQ(stateOf(dir.file(QStringLiteral("links/song.mp3"))), after) << "the other name lost the file";
        }
        EXPECT_TRUE(QDir(folder).entryList(QDir::Hidden | QDir::Files).filter(QStringLiteral(".orvantis-")).isEmpty());
    }
}
