#include "TestSupport.h"

#include "run/JobOptions.h"
#include "run/ProcessRun.h"
#include "run/Session.h"
#include "run/UndoJournal.h"
#include "tags/TagAccess.h"

#include <QFile>
#include <gtest/gtest.h>
#include <utime.h>

using namespace orv;
using namespace orv::test;

namespace {

QString title(const QString &path)
{
    TagRecord r;
    ClearTagRecord(r);
    EXPECT_TRUE(ReadTagRecord(path, r));
    return r.v2title.trimmed();
}

// A real run over copies of both.mp3 that writes "New" into the ID3v2 title, with a journal.
struct JournalledRun {
    TempDir dir;
    Session session;
    QString journal = dir.file(QStringLiteral("undo.jsonl"));

    explicit JournalledRun(int files = 2)
    {
        for (int i = 0; i < files; ++i)
            session.fileList << dir.copyFixture("both.mp3", QStringLiteral("f%1.mp3").arg(i));
        JobOptions o;
        o.includeV1 = false;
        o.v2Title = QStringLiteral("New");
        session.JobSettings = BuildJobSettings(o).settings;
    }
    void run()
    {
        UndoJournalWriter writer;
        ASSERT_TRUE(writer.create(journal)) << writer.errorString().toStdString();
        FakePrompts prompts;
        Progress progress;
        ASSERT_TRUE(ProcessRun(session, true, prompts, progress, &writer));
        ASSERT_FALSE(writer.failed());
    }
    bool undo(QStringList &messages)
    {
        UndoJournal contents;
        QString error;
        EXPECT_TRUE(ReadUndoJournal(journal, contents, error)) << error.toStdString();
        UndoJournalWriter append;
        EXPECT_TRUE(append.openForAppend(journal));
        Progress progress;
        return UndoFromJournal(contents, progress, messages, &append);
    }
};

} // namespace

TEST(UndoJournal, UndoRestoresAndCanBeRepeated)
{
    JournalledRun job;
    job.run();
    for (const QString &f : job.session.fileList)
        ASSERT_EQ(title(f), QStringLiteral("New"));
    // A new journal never replaces an existing one.
    UndoJournalWriter again;
    EXPECT_FALSE(again.create(job.journal));

    for (int pass = 0; pass < 2; ++pass) {
        QStringList messages;
        EXPECT_TRUE(job.undo(messages)) << messages.join('\n').toStdString();
        EXPECT_TRUE(messages.isEmpty());
        for (const QString &f : job.session.fileList)
            EXPECT_EQ(title(f), QStringLiteral("Both V2 Title")) << pass;
    }
}

TEST(UndoJournal, FileChangedSinceTheRunIsLeftAlone)
{
    JournalledRun job;
    job.run();
    const QString changed = job.session.fileList.at(0);
    // Someone else retags the file: same size, new modification time.
    QFile f(changed);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const QByteArray bytes = f.readAll();
    f.seek(0);
    f.write(bytes);
    f.close();
    struct utimbuf times {1000000000, 1000000000};
    ASSERT_EQ(::utime(QFile::encodeName(changed).constData(), &times), 0);
    const QByteArray theirs = readAll(changed);

    QStringList messages;
    EXPECT_FALSE(job.undo(messages));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().contains(changed));
    EXPECT_TRUE(messages.first().contains(QStringLiteral("changed since the run")));
    EXPECT_EQ(readAll(changed), theirs);
    EXPECT_EQ(title(job.session.fileList.at(1)), QStringLiteral("Both V2 Title"));
}

TEST(UndoJournal, RunStoppedInsideAFile)
{
    // A journal that ends after a "before" line: the run was killed during that file.
    JournalledRun job(1);
    const QString path = job.session.fileList.first();
    {
        UndoJournalWriter writer;
        ASSERT_TRUE(writer.create(job.journal));
        TagRecord old;
        ClearTagRecord(old);
        ASSERT_TRUE(ReadTagRecord(path, old));
        ASSERT_TRUE(writer.beforeWrite(0, path, old));
    }
    QStringList messages;
    EXPECT_TRUE(job.undo(messages)); // untouched file: nothing to do
    EXPECT_TRUE(messages.isEmpty());

    TagRecord half; // the write got through before the kill
    ClearTagRecord(half);
    ReadTagRecord(path, half);
    half.V2MODIFY = true;
    half.v2title = QStringLiteral("Half");
    ASSERT_TRUE(WriteTagRecord(path, half));
    EXPECT_FALSE(job.undo(messages));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().contains(path));
    EXPECT_EQ(title(path), QStringLiteral("Half"));
}

TEST(UndoJournal, DamagedJournalsAreRefused)
{
    JournalledRun job(1);
    job.run();
    const QByteArray good = readAll(job.journal);
    const QList<QByteArray> lines = good.split('\n');
    ASSERT_GE(lines.size(), 3);
    const QByteArray header = lines.at(0) + '\n';
    const QByteArray before = lines.at(1) + '\n';

    struct Case {
        const char *name;
        QByteArray bytes;
        const char *errorWord;
    };
    QByteArray badGenre = before;
    badGenre.replace("\"v1Genre\":13", "\"v1Genre\":999");
    QByteArray missingField = before;
    missingField.replace("\"v2title\"", "\"v2titel\"");
    const Case cases[] = {
        {"empty", QByteArray(), "empty"},
        {"cut inside a line", good.left(good.size() - 10), "truncated"},
        {"no header", before, "not an undo journal"},
        {"other format", "{\"format\":\"something\",\"version\":1}\n", "not an undo journal"},
        {"other version", "{\"format\":\"orvantis-undo-journal\",\"version\":2}\n", "version 2"},
        {"garbage line", header + "{not json\n", "line 2"},
        {"after without before",
         header + "{\"type\":\"after\",\"position\":0,\"written\":true,\"size\":1,\"mtime_s\":1,\"mtime_ns\":0}\n",
         "line 2"},
        {"unknown type", header + "{\"type\":\"x\",\"position\":0,\"size\":1,\"mtime_s\":1,\"mtime_ns\":0}\n", "line 2"},
        {"genre out of range", header + badGenre, "line 2"},
        {"field missing", header + missingField, "line 2"},
        {"position twice", header + before + before, "line 3"},
        {"blank line", header + "\n", "line 2"},
    };
    for (const Case &c : cases) {
        UndoJournal contents;
        QString error;
        EXPECT_FALSE(ParseUndoJournal(c.bytes, contents, error)) << c.name;
        EXPECT_TRUE(error.contains(QLatin1String(c.errorWord))) << c.name << ": " << error.toStdString();
    }
    UndoJournal contents;
    QString error;
    EXPECT_TRUE(ParseUndoJournal(good, contents, error)) << error.toStdString();
    ASSERT_EQ(contents.entries.size(), 1);
    EXPECT_TRUE(contents.entries.first().written);
    EXPECT_EQ(contents.entries.first().old.v1title.trimmed(), QStringLiteral("Both V1 Title"));
}
