// The engine both fronts run jobs through: the question after failures is asked once, as a
// typed call, and its undo goes through the run's journal; a run keeps none of the bytes it
// replaced once they are written; a run that changed nothing keeps no journal.
#include "TestSupport.h"

#include "platform/FileAttributes.h"
#include "run/JobEngine.h"
#include "run/JobOptions.h"
#include "run/Session.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace orv;
using namespace orv::test;

namespace {

class Recorder : public JobListener {
public:
    bool answer = false;
    int asked = 0;
    QList<QPair<QString, QString>> failures;
    QStringList journals;
    int files = 0;
    void fileDone(int, const QString &, const TagRecord &, const TagRecord &, const FileOutcome &) override { ++files; }
    bool undoAfterFailures(const QList<QPair<QString, QString>> &list) override
    {
        ++asked;
        failures = list;
        return answer;
    }
    void journalStarted(const QString &path) override { journals << path; }
};

void setJob(Session &s, const QString &title)
{
    JobOptions o;
    o.includeV1 = false;
    o.v2Title = title;
    s.JobSettings = BuildJobSettings(o).settings;
}

} // namespace

TEST(JobEngine, FailureIsAskedOnceAndItsUndoGoesThroughTheJournal)
{
    for (const bool answer : {false, true}) {
        SCOPED_TRACE(answer);
        TempDir dir;
        Session s;
        const QString good = dir.copyFixture(QStringLiteral("both.mp3"), QStringLiteral("a.mp3"));
        const QString locked = dir.copyFixture(QStringLiteral("both.mp3"), QStringLiteral("b.mp3"));
        ASSERT_TRUE(SetFileAttributes(locked, Attr::ReadOnly));
        const QByteArray before = readAll(good);
        s.fileList = {good, locked};
        setJob(s, QStringLiteral("New %filname"));
        Progress progress;
        Recorder listener;
        listener.answer = answer;
        const RunResult r = JobEngine(s, progress).run(listener, {{}, dir.file(QStringLiteral("state")), {}});
        ASSERT_TRUE(r.started) << r.error.toStdString();
        EXPECT_EQ(listener.asked, 1);
        ASSERT_EQ(listener.failures.size(), 1);
        EXPECT_EQ(listener.failures.first().first, locked);
        EXPECT_EQ(listener.journals, QStringList{r.journal});
        EXPECT_EQ(r.written, 1);
        EXPECT_EQ(r.failed, 1);
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.undone, answer);
        EXPECT_EQ(readAll(good) == before, answer);
        // Undo went through the journal: the store holds nothing of the run's bytes.
        EXPECT_EQ(s.undo.changeAt(0), nullptr);
        EXPECT_TRUE(QFile::exists(r.journal));
    }
}

TEST(JobEngine, RunThatChangesNothingKeepsNoJournalUnlessOneWasNamed)
{
    TempDir dir;
    Session s;
    s.fileList = {dir.copyFixture(QStringLiteral("both.mp3"))};
    setJob(s, QString()); // an empty template keeps every field
    Progress progress;
    Recorder listener;
    const RunResult inFolder = JobEngine(s, progress).run(listener, {{}, dir.file(QStringLiteral("state")), {}});
    EXPECT_TRUE(inFolder.ok());
    EXPECT_TRUE(inFolder.journal.isEmpty());
    EXPECT_EQ(inFolder.unchanged, 1);
    const QString named = dir.file(QStringLiteral("named.jsonl"));
    const RunResult given = JobEngine(s, progress).run(listener, {named, {}, {}});
    EXPECT_EQ(given.journal, named);
    EXPECT_TRUE(QFile::exists(named));
    EXPECT_EQ(listener.asked, 0);
}

// Undo counts up and can be stopped between two files; the next undo puts back the rest.
TEST(JobEngine, UndoStoppedHalfWayFinishesNextTime)
{
    TempDir dir;
    Session s;
    QList<QByteArray> before;
    for (const char *name : {"a.mp3", "b.mp3", "c.mp3"}) {
        s.fileList << dir.copyFixture(QStringLiteral("both.mp3"), QString::fromLatin1(name));
        before << readAll(s.fileList.last());
    }
    setJob(s, QStringLiteral("New %filname"));
    Progress quiet;
    Recorder listener;
    const RunResult run = JobEngine(s, quiet).run(listener, {{}, dir.file(QStringLiteral("state")), {}});
    ASSERT_TRUE(run.ok()) << run.error.toStdString();

    class StopAfterOne : public Progress {
    public:
        QList<double> values;
        void setValue(double v) override { values << v; }
        bool cancelled() const override { return values.size() >= 2; }
    } stopping;
    const UndoResult first = JobEngine(s, stopping).undo(run.journal, true);
    EXPECT_FALSE(first.ok);
    EXPECT_EQ(first.restored, 1);
    EXPECT_EQ(stopping.values, (QList<double>{1, 2}));
    EXPECT_TRUE(first.messages.join('\n').contains(QStringLiteral("stopped after 1 of 3")));
    // The progress is up before the journal is read: a long journal takes a while.
    test::RecordingProgress recording;
    const UndoResult second = JobEngine(s, recording).undo(run.journal, true);
    EXPECT_TRUE(second.ok) << second.messages.join('\n').toStdString();
    EXPECT_EQ(second.restored, 2);
    ASSERT_GE(recording.calls.size(), 3);
    EXPECT_EQ(recording.calls.mid(0, 3),
              (QStringList{"caption:Rolling Back Last Operation...", "range:0:0", "show"}));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(readAll(s.fileList.at(i)) == before.at(i)) << i;
}
