#include "TestSupport.h"

#include "run/JobOptions.h"
#include "run/ProcessRun.h"
#include "run/ReadAhead.h"
#include "run/Session.h"
#include "tags/TagAccess.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QThread>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

using namespace orv;
using namespace orv::test;

namespace {

QString fields(const TagRecord &r)
{
    return QStringList{QString::number(r.V1TAGEXIST), r.v1title.trimmed(), r.v1Artist.trimmed(),
                       r.v1Album.trimmed(), r.v1Year.trimmed(), QString::number(r.v1Genre), r.v1Track.trimmed(),
                       QString::number(r.V2TAGEXIST), r.v2title.trimmed(), r.v2artist.trimmed(),
                       r.v2album.trimmed(), r.v2year.trimmed(), r.v2genre.trimmed(), r.v2track.trimmed(),
                       QString::number(r.V1MODIFY), QString::number(r.V2MODIFY)}
        .join(QLatin1Char('|'));
}

// A tree of fixtures with everything the order of reads could get wrong: two folders,
// files that cannot be read, the same path listed twice (apart and in a row), a symbolic
// link and a hard link to files listed earlier, a missing path and a folder.
FileList buildTree(const TempDir &dir)
{
    const QString a = QStringLiteral("Artist A - Album A [Label]/");
    const QString b = QStringLiteral("Artist B - Album B/");
    FileList list;
    int n = 0;
    for (const char *fixture : {"both.mp3", "v1only.mp3", "v23only.mp3", "notag.mp3", "v24only.mp3", "unicode.mp3",
                                "garbage.mp3", "notmp3.mp3", "truncated.mp3", "empty.mp3", "extraframes.mp3"}) {
        const QString name = a + QStringLiteral("%1 %2").arg(++n, 2, 10, QLatin1Char('0')).arg(fixture);
        QDir().mkpath(dir.file(a));
        list << dir.copyFixture(QString::fromLatin1(fixture), name);
    }
    QDir().mkpath(dir.file(b));
    const QString symlink = dir.file(b + QStringLiteral("link.mp3"));
    EXPECT_TRUE(QFile::link(list.at(0), symlink));
    const QString hardlink = dir.file(b + QStringLiteral("hard.mp3"));
    EXPECT_EQ(::link(QFile::encodeName(list.at(2)).constData(), QFile::encodeName(hardlink).constData()), 0);
    const QString own = dir.copyFixture(QStringLiteral("both.mp3"), b + QStringLiteral("own.mp3"));
    QDir().mkpath(dir.file(b + QStringLiteral("folder.mp3")));
    const QString first = list.at(0), second = list.at(1);
    list << symlink << hardlink << own << second << second << dir.file(b + QStringLiteral("gone.mp3"))
         << dir.file(b + QStringLiteral("folder.mp3")) << first << own;
    return list;
}

// Old tags, size and position all reach the new record, so a read taken from the wrong
// position or too early (before an earlier entry wrote the same file) changes it.
void setChainJob(Session &s)
{
    JobOptions o;
    o.v1Title = QStringLiteral("%posfol %id3v1title");
    o.v1Artist = QStringLiteral("%folsart");
    o.v1Album = QStringLiteral("%sizeb");
    o.v2Title = QStringLiteral("%posm3u %id3v2title");
    o.v2Artist = QStringLiteral("%folsalb %sizeb");
    o.v2Album = QStringLiteral("%id3v1album %filname");
    o.v2Genre = 2 + 17;
    s.JobSettings = BuildJobSettings(o).settings;
}

// Everything a run leaves behind that people or undo can see, with the temporary folder
// taken out of the paths.
// holdReads, when given, makes the readers' hook from the list before the run starts.
using HoldReads = std::function<std::function<void(int)>(const FileList &)>;
QStringList runTrace(bool realRun, int threads, const HoldReads &holdReads = {})
{
    struct Observer : WriteObserver {
        QStringList lines;
        void fileProcessed(int position, const QString &path, const TagRecord &oldRecord, const TagRecord &newRecord,
                           const FileOutcome &outcome) override
        {
            lines << QStringLiteral("%1 %2 read=%3 written=%4 changed=%5 %6\n  old %7\n  new %8")
                         .arg(position)
                         .arg(path)
                         .arg(outcome.read)
                         .arg(outcome.written)
                         .arg(outcome.changed)
                         .arg(outcome.error, fields(oldRecord), fields(newRecord));
        }
    };
    TempDir dir;
    Session s;
    s.fileList = buildTree(dir);
    s.readAheadThreads = threads;
    if (holdReads)
        s.beforeReadAhead = holdReads(s.fileList);
    setChainJob(s);
    Observer observer;
    FakePrompts prompts;
    prompts.answers = {MessageAnswer::Ok, MessageAnswer::No};
    RecordingProgress progress;
    const bool ok = ProcessRun(s, realRun, prompts, progress, &observer);

    QStringList trace = observer.lines;
    trace << QStringLiteral("result %1").arg(ok) << prompts.texts() << progress.calls.join(QLatin1Char(' '));
    for (int i = 0; i < s.report.fileCount(); ++i)
        trace << s.report.fileText(i) + QLatin1Char(' ') + s.report.fieldTexts(i, 1).join(QLatin1Char(','))
                + QLatin1Char(' ') + s.report.fieldTexts(i, 2).join(QLatin1Char(','));
    for (int i = 0; i < s.undo.size(); ++i)
        trace << QStringLiteral("undo %1 %2 %3").arg(i).arg(s.undo.written(i)).arg(fields(s.undo.UndoTags.at(i)));
    trace << QStringLiteral("context %1 %2 %3 %4 size %5")
                 .arg(s.context.CurrentFile)
                 .arg(s.context.ListPosition)
                 .arg(s.context.FolderPosition)
                 .arg(s.context.ListCount)
                 .arg(s.values.FileSize);
    // The files as the run left them.
    for (const QString &path : s.fileList)
        trace << path + QLatin1Char(' ') + QString::fromLatin1(readAll(path).toBase64());
    return trace.replaceInStrings(dir.path(), QStringLiteral("<dir>"));
}

} // namespace

// The run with its reads done ahead on threads leaves exactly what the run reading each
// file in turn leaves: observer calls, report, undo store, messages, progress, context,
// and in a real run the bytes of every file (a file listed again, or through a link, is
// read after the earlier entry wrote it).
TEST(ReadAhead, RunGivesWhatTheRunReadingInTurnGives)
{
    for (const bool realRun : {false, true}) {
        const QStringList inTurn = runTrace(realRun, 0);
        ASSERT_GT(inTurn.size(), 40);
        for (const int threads : {1, 3, 8})
            EXPECT_EQ(runTrace(realRun, threads), inTurn) << "real run " << realRun << ", " << threads << " threads";
    }
}

// A later name of a file read after the earlier entry's write reached the disk: held back
// until that file changed, with every write going out as soon as it is planned (a batch
// of one file: the descriptor limit leaves room for no more). The run still leaves what the
// run reading in turn leaves.
TEST(ReadAhead, LaterNameReadAfterTheEarlierWriteGivesWhatReadingInTurnGives)
{
    const QStringList inTurn = runTrace(true, 0);
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct rlimit low = saved;
    low.rlim_cur = 258;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    // The tree's later names (see buildTree) and the earlier entry each one names.
    const QMap<int, int> earlier{{11, 0}, {12, 2}, {14, 1}, {15, 1}, {18, 0}, {19, 13}};
    const HoldReads untilChanged = [&](const FileList &list) {
        QMap<int, FileIdentity> before;
        for (auto it = earlier.cbegin(); it != earlier.cend(); ++it)
            before.insert(it.key(), IdentityOf(QFile::encodeName(list.at(it.value()))));
        return [=](int index) {
            if (!before.contains(index))
                return;
            const QByteArray name = QFile::encodeName(list.at(earlier.value(index)));
            for (int waited = 0; waited < 3000 && IdentityOf(name).sameFileAs(before.value(index)); waited += 2)
                QThread::msleep(2);
        };
    };
    for (const int threads : {1, 3})
        EXPECT_EQ(runTrace(true, threads, untilChanged), inTurn) << threads << " threads";
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
}

// A window far smaller than the list, with more threads than it holds: every position
// still gets its own file's read, and a reader left waiting at the end stops cleanly.
TEST(ReadAhead, SmallWindowGivesEachPositionItsOwnRead)
{
    TempDir dir;
    FileList files;
    const char *fixtures[] = {"both.mp3", "v1only.mp3", "garbage.mp3", "v24only.mp3", "notag.mp3"};
    for (int i = 0; i < 5; ++i)
        files << dir.copyFixture(QString::fromLatin1(fixtures[i]));
    FileList list;
    for (int i = 0; i < 120; ++i)
        list << files.at((i * 7) % 5);
    QStringList expected;
    for (const QString &path : list) {
        TagRecord r;
        ClearTagRecord(r);
        qint64 size = -1;
        const bool read = ReadTagRecord(path, r, size);
        expected << QStringLiteral("%1 %2 %3").arg(read).arg(size).arg(fields(r));
    }
    for (const int window : {1, 3}) {
        ReadAhead reads(list, false, 6, window);
        QStringList got;
        for (int i = 0; i < list.size(); ++i) {
            const ReadAhead::Result r = reads.take(i);
            got << QStringLiteral("%1 %2 %3").arg(r.read).arg(r.fileSize).arg(fields(r.record));
        }
        EXPECT_EQ(got, expected) << "window " << window;
    }
    // Taken only in part: the destructor must not wait for positions nobody takes.
    ReadAhead partial(list, false, 4, 8);
    EXPECT_TRUE(partial.take(0).read);
}
