/*
 * Checks that ListJournals finds the undo journals written by real runs, newest first, and leaves
 * out the ones already undone. RunWithJournal makes each journal through NewJournalPath and
 * UndoJournalWriter, then runs ProcessRun with FakePrompts. The listed entries give each journal's
 * source, the count of files written and the time, and JournalLine formats them.
 */
#include "TestSupport.h"

#include "run/JobOptions.h"
#include "run/JournalIndex.h"
#include "run/ProcessRun.h"
#include "run/Session.h"
#include "run/UndoJournal.h"

#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

using namespace orv;
using namespace orv::test;

namespace {

// A real run over the files with its journal in folder; returns the journal's path.
QString RunWithJournal(const QStringList &files, const QString &folder, const QString &source = QString())
{
    Session s;
    s.fileList = files;
    JobOptions o;
    // A v2 title template, so every file gets a change to write and to journal.
    o.v2Title = QStringLiteral("new %posm3u");
    s.JobSettings = BuildJobSettings(o).settings;
    QString error;
    // A fresh path inside the folder; on failure it is empty and the reason goes to error.
    const QString path = NewJournalPath(folder, error);
    EXPECT_FALSE(path.isEmpty()) << error.toStdString();
    UndoJournalWriter journal;
    EXPECT_TRUE(journal.create(path));
    if (!source.isEmpty()) {
        // When no source is recorded, the list shows the folder the files share instead (see the
        // second journal).
        EXPECT_TRUE(WriteJournalSource(path, source));
    }
    FakePrompts prompts;
    Progress progress;
    ProcessRun(s, true, prompts, progress, &journal);
    return path;
}

} // namespace

TEST(JournalIndex, ListsJournalsNotYetUndoneNewestFirst)
{
    TempDir dir;
    const QString folder = dir.file(QStringLiteral("state/orvantis"));
    EXPECT_TRUE(ListJournals(folder).isEmpty()) << "a folder that does not exist lists nothing";

    const QString a = dir.copyFixture("both.mp3", QStringLiteral("Album A/01.mp3"));
    const QString b1 = dir.copyFixture("both.mp3", QStringLiteral("Album B/CD1/01.mp3"));
    const QString b2 = dir.copyFixture("v23only.mp3", QStringLiteral("Album B/CD2/02.mp3"));
    const QString first = RunWithJournal({a}, folder, QStringLiteral("/lists/a.m3u"));
    // The pause keeps the two journals' times apart, so the newest-first order is fixed.
    QThread::msleep(20);
    const QString second = RunWithJournal({b1, b2}, folder);
    // A file in the folder that is not a journal is skipped, so the list has two entries.
    dir.write(QStringLiteral("state/orvantis/broken.jsonl"), "not a journal\n");

    QList<JournalInfo> list = ListJournals(folder);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].path, second);
    // written counts the files the run wrote: two here, one for the first run.
    EXPECT_EQ(list[0].written, 2);
    EXPECT_EQ(list[0].source, dir.file(QStringLiteral("Album B"))) << "the folder the files share";
    EXPECT_EQ(list[1].path, first);
    EXPECT_EQ(list[1].source, QStringLiteral("/lists/a.m3u"));
    EXPECT_EQ(list[1].written, 1);
    EXPECT_TRUE(list[1].when.isValid());
    EXPECT_TRUE(JournalLine(list[0]).endsWith(dir.file(QStringLiteral("Album B")) + QStringLiteral("  (2 files)")));

    // Undone journals leave the list; the journal file stays.
    UndoJournal journal;
    QString error;
    ASSERT_TRUE(ReadUndoJournal(second, journal, error));
    UndoJournalWriter append;
    ASSERT_TRUE(append.openForAppend(second));
    Progress progress;
    QStringList messages;
    // The undo appends to the journal it undid, and ListJournals leaves out such a journal even
    // though the file remains.
    EXPECT_TRUE(UndoFromJournal(journal, progress, messages, &append));
    list = ListJournals(folder);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].path, first);
    EXPECT_TRUE(QFile::exists(second));
}
