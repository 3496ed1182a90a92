#include "TestSupport.h"

#include "run/JobOptions.h"
#include "run/ProcessRun.h"
#include "run/Session.h"
#include "run/UndoJournal.h"
#include "tags/TagAccess.h"

#include <QFile>
#include <QFileInfo>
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

// Writes new tags into the file as a run's write would, possibly cut short.
void writeTitle(const QString &path, const QString &value)
{
    TagRecord r;
    ClearTagRecord(r);
    ReadTagRecord(path, r);
    r.V2MODIFY = true;
    r.v2title = value;
    ASSERT_TRUE(WriteTagRecord(path, r));
}

TEST(UndoJournal, FilesTheRunLeftHalfWrittenAreRestored)
{
    // Three ends of a file's turn: the run stopped inside it (a "before" line only), or
    // its write failed after changing it, or failed leaving it as it was.
    struct Case {
        const char *name;
        bool finished;
        bool changed;
    };
    const Case cases[] = {
        {"stopped, untouched", false, false},
        {"stopped, changed", false, true},
        {"failed, changed", true, true},
        {"failed, untouched", true, false},
    };
    for (const Case &c : cases) {
        JournalledRun job(1);
        const QString path = job.session.fileList.first();
        {
            UndoJournalWriter writer;
            ASSERT_TRUE(writer.create(job.journal));
            TagRecord old;
            ClearTagRecord(old);
            ASSERT_TRUE(ReadTagRecord(path, old));
            old.V2MODIFY = true;
            ASSERT_TRUE(writer.beforeWrite(0, path, old));
            if (c.changed)
                writeTitle(path, QStringLiteral("Half"));
            if (c.finished)
                writer.afterWrite(0, path, false);
        }
        QStringList messages;
        EXPECT_TRUE(job.undo(messages)) << c.name;
        EXPECT_EQ(title(path), QStringLiteral("Both V2 Title")) << c.name;
        EXPECT_EQ(messages.isEmpty(), !c.changed || c.finished) << c.name;
        // Undo again: nothing left to do, nothing reported as changed by others.
        messages.clear();
        EXPECT_TRUE(job.undo(messages)) << c.name;
        EXPECT_EQ(title(path), QStringLiteral("Both V2 Title")) << c.name;
    }
}

TEST(UndoJournal, LinkAndTargetInOneRunAreOneFile)
{
    JournalledRun job(1);
    const QString real = job.session.fileList.first();
    const QString link = job.dir.path() + QStringLiteral("/link.mp3");
    ASSERT_TRUE(QFile::link(real, link));
    job.session.fileList << link; // the same file twice, under two names
    job.run();
    QStringList messages;
    EXPECT_TRUE(job.undo(messages)) << messages.join('\n').toStdString();
    EXPECT_EQ(title(real), QStringLiteral("Both V2 Title"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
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
