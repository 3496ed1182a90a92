#include "TestSupport.h"

#include "platform/PathCodec.h"
#include "run/JobOptions.h"
#include "run/ProcessRun.h"
#include "run/Session.h"
#include "run/UndoJournal.h"
#include "tags/TagAccess.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <utime.h>

using namespace orv;
using namespace orv::test;

namespace {

using FileState = FileSnapshot;
FileState stateOf(const QString &path)
{
    const FileState state = SnapshotOf(path);
    EXPECT_FALSE(state == FileState{}) << path.toStdString() << " cannot be examined";
    return state;
}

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

struct Case_ {
    const char *name;
    QByteArray bytes;
    const char *errorWord;
};

} // namespace

TEST(UndoJournal, UndoRestoresAndCanBeRepeated)
{
    JournalledRun job;
    QList<FileState> before;
    for (const QString &f : job.session.fileList)
        before << stateOf(f);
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
        for (int i = 0; i < job.session.fileList.size(); ++i)
            EXPECT_TRUE(stateOf(job.session.fileList.at(i)) == before.at(i)) << "not byte-identical, pass " << pass;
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

// Writes new tags into the file as a run's write would, and the journal lines a run
// writes around it; the run may stop (or fail) at any point of the file's turn.
TEST(UndoJournal, FilesTheRunLeftHalfWrittenAreRestored)
{
    struct Case {
        const char *name;
        bool finished;
        bool changed;
        int part; // a write in place stopped after its first end (1: the ID3v2 tag) or only the second (2)
    };
    const Case cases[] = {
        {"stopped, untouched", false, false, 0},
        {"stopped, changed", false, true, 0},
        {"failed, untouched", true, false, 0},
        {"stopped between the ends, ID3v2 tag written", false, true, 1},
        {"stopped between the ends, ID3v1 tag written", false, true, 2},
    };
    for (const Case &c : cases) {
        JournalledRun job(1);
        const QString path = job.session.fileList.first();
        const FileState before = stateOf(path);
        {
            UndoJournalWriter writer;
            ASSERT_TRUE(writer.create(job.journal));
            TagRecord old, wanted;
            ClearTagRecord(old);
            ASSERT_TRUE(ReadTagRecord(path, old));
            wanted = old;
            wanted.V2MODIFY = true;
            wanted.v2title = QStringLiteral("Half, and a little longer than before");
            if (c.part) {
                // Both tags change and the new ID3v2 tag fits the old one's place.
                wanted.V1MODIFY = true;
                wanted.v2title = QStringLiteral("Half");
                wanted.v1title = QStringLiteral("Half");
            }
            TagWrite plan;
            UndoWrite undo;
            ASSERT_TRUE(PrepareTagWrite(path, wanted, plan));
            ASSERT_FALSE(SaveReplacedBytes(plan, undo));
            ASSERT_TRUE(writer.beforeWrite(0, path, old, undo));
            ASSERT_TRUE(writer.flushBefore());
            if (c.part) {
                ASSERT_TRUE(plan.head.change && plan.tail.change);
                ASSERT_EQ(plan.head.bytes.size(), plan.head.old) << "the write must be in place";
                QFile f(path);
                ASSERT_TRUE(f.open(QIODevice::ReadWrite));
                const bool head = c.part == 1;
                ASSERT_TRUE(f.seek(head ? plan.headAt : f.size() - plan.tail.old));
                ASSERT_EQ(f.write(head ? plan.head.bytes : plan.tail.bytes), head ? plan.head.old : plan.tail.old);
            } else if (c.changed) {
                ASSERT_TRUE(CommitTagWrite(plan));
            }
            if (c.finished)
                writer.afterWrite(0, path, false);
        }
        QStringList messages;
        EXPECT_TRUE(job.undo(messages)) << c.name << messages.join('\n').toStdString();
        EXPECT_TRUE(stateOf(path) == before) << c.name;
        EXPECT_EQ(messages.isEmpty(), !c.changed) << c.name;
        // Undo again: nothing left to do, nothing reported as changed by others.
        messages.clear();
        EXPECT_TRUE(job.undo(messages)) << c.name << messages.join('\n').toStdString();
        EXPECT_TRUE(stateOf(path) == before) << c.name;
    }
}

// A write that failed in the run changed nothing: whatever another program made of the
// file since is left to it, with a note, and undo has not failed.
TEST(UndoJournal, FileWhoseWriteFailedIsNoFailureOfUndo)
{
    JournalledRun job(1);
    const QString path = job.session.fileList.first();
    {
        UndoJournalWriter writer;
        ASSERT_TRUE(writer.create(job.journal));
        TagRecord old, wanted;
        ClearTagRecord(old);
        ASSERT_TRUE(ReadTagRecord(path, old));
        wanted = old;
        wanted.V2MODIFY = true;
        wanted.v2title = QStringLiteral("Ours");
        TagWrite plan;
        UndoWrite undo;
        ASSERT_TRUE(PrepareTagWrite(path, wanted, plan));
        ASSERT_FALSE(SaveReplacedBytes(plan, undo));
        ASSERT_TRUE(writer.beforeWrite(0, path, old, undo));
        ASSERT_TRUE(writer.flushBefore());
        // Another program got there first; our write found the file changed and failed.
        wanted.v2title = QStringLiteral("Theirs");
        ASSERT_TRUE(PrepareTagWrite(path, wanted, plan));
        ASSERT_TRUE(CommitTagWrite(plan));
        writer.afterWrite(0, path, false);
    }
    const QByteArray theirs = readAll(path);
    QStringList messages;
    EXPECT_TRUE(job.undo(messages)) << messages.join('\n').toStdString();
    EXPECT_EQ(messages, QStringList{QStringLiteral("not changed by the run (its write had failed), left as it is: ")
                                    + path});
    EXPECT_EQ(readAll(path), theirs);
}

// Undo writes the file the run wrote, not whatever sits at its name with the same size and
// time: another file put there (a new inode) is left alone when its tags are not the run's,
// or when it belongs to someone else.
TEST(UndoJournal, AnotherFileAtThePathIsLeftAlone)
{
    struct Case {
        const char *name;
        bool inTag; // the byte changed is in the run's tag, else in the audio
        bool otherOwner;
    };
    const Case cases[] = {
        {"other tags", true, false},
        {"another user's file with the run's tags", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.otherOwner && ::geteuid() != 0)
            GTEST_SKIP() << "a file of another user needs root to make";
        JournalledRun job(1);
        job.run();
        const QString path = job.session.fileList.first();
        QByteArray other = readAll(path);
        const qsizetype at = c.inTag ? other.indexOf("New") : other.size() - 200;
        ASSERT_GT(at, 0);
        other[at] = char(other.at(at) ^ 0x01);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        const QString replacement = job.dir.write(QStringLiteral("other.mp3"), other);
        if (c.otherOwner) {
            ASSERT_EQ(::chown(QFile::encodeName(replacement).constData(), 65534, 65534), 0);
        }
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(replacement).constData(), times, 0), 0);
        ASSERT_EQ(::rename(QFile::encodeName(replacement).constData(), QFile::encodeName(path).constData()), 0);

        QStringList messages;
        EXPECT_FALSE(job.undo(messages));
        EXPECT_EQ(messages, QStringList{QStringLiteral("left alone (another file is at its path now): ") + path});
        EXPECT_EQ(readAll(path), other);
    }
}

// Two runs undone newest first: the first undo puts the file back through a new inode,
// and the second still knows it as the file its run wrote (it holds the run's tags).
TEST(UndoJournal, TwoRunsAreUndoneNewestFirstThroughNewFiles)
{
    JournalledRun job(1);
    const QString path = job.session.fileList.first();
    const FileState before = stateOf(path);
    job.run(); // the title "New": in place
    const FileState afterFirst = stateOf(path);
    struct stat first {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &first), 0);
    const ino_t firstIno = first.st_ino;
    // Held open, so its inode number cannot be given to the file the undo makes.
    QFile holder(path);
    ASSERT_TRUE(holder.open(QIODevice::ReadOnly));
    const QString firstJournal = job.journal;
    job.journal = job.dir.file(QStringLiteral("second.jsonl"));
    // Grows the file, so its undo shrinks it: through a new file.
    job.session.JobSettings.v2title = QString(256, QLatin1Char('a'));
    job.session.JobSettings.v2album = QString(256, QLatin1Char('b'));
    job.session.JobSettings.v2artist = QString(256, QLatin1Char('c'));
    job.run();
    QStringList messages;
    EXPECT_TRUE(job.undo(messages)) << messages.join('\n').toStdString();
    EXPECT_TRUE(stateOf(path) == afterFirst);
    struct stat now {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &now), 0);
    EXPECT_NE(now.st_ino, firstIno) << "the undo is meant to go through a new file";
    job.journal = firstJournal;
    EXPECT_TRUE(job.undo(messages)) << messages.join('\n').toStdString();
    EXPECT_TRUE(stateOf(path) == before);
}

TEST(UndoJournal, LinkAndTargetInOneRunAreOneFile)
{
    JournalledRun job(1);
    const QString real = job.session.fileList.first();
    const FileState before = stateOf(real);
    const QString link = job.dir.path() + QStringLiteral("/link.mp3");
    ASSERT_TRUE(QFile::link(real, link));
    job.session.fileList << link; // the same file twice, under two names
    job.session.JobSettings.v2title = QStringLiteral("%id3v2title and more");
    job.run();
    ASSERT_EQ(title(real), QStringLiteral("Both V2 Title and more and more"));
    QStringList messages;
    EXPECT_TRUE(job.undo(messages)) << messages.join('\n').toStdString();
    EXPECT_TRUE(stateOf(real) == before);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}

// What a power cut leaves at the end of a journal (a cut line, zeros, garbage) costs only
// the damaged tail: every whole entry before it is undone, and the damage is named.
TEST(UndoJournal, DamagedTailStillUndoesEveryWholeEntry)
{
    using Damage = QByteArray (*)(const QByteArray &good, const QList<QByteArray> &lines);
    struct Case {
        const char *name;
        Damage damage;
        const char *line;
        int restored;
    };
    const Case cases[] = {
        {"last line cut", [](const QByteArray &g, const QList<QByteArray> &) { return g.left(g.size() - 10); },
         "line 7", 3},
        {"last line zero-filled",
         [](const QByteArray &g, const QList<QByteArray> &l) {
             return g.left(g.size() - l.last().size() - 1) + QByteArray(300, '\0');
         },
         "line 7", 3},
        {"zeros after the last line break",
         [](const QByteArray &g, const QList<QByteArray> &) { return g + QByteArray(4096, '\0'); }, "line 8", 3},
        // Lines: header, three "before", three "after"; the second "after" is garbage, so
        // the third file's "after" (behind it) is lost as well: that file is still undone
        // as one the run stopped in, and the second file's too.
        {"garbage in the middle",
         [](const QByteArray &, const QList<QByteArray> &l) {
             return l.mid(0, 5).join('\n') + "\n{\"type\":\"after\",\"posi\n" + l.at(6) + '\n';
         },
         "line 6", 3},
        // A damaged "before" line hides its file from undo: only the files before it.
        {"damaged third before line",
         [](const QByteArray &, const QList<QByteArray> &l) { return l.mid(0, 3).join('\n') + "\n{\"ty\n"; },
         "line 4", 2},
    };
    for (const Case &c : cases) {
        JournalledRun job(3);
        QList<FileState> before;
        for (const QString &f : job.session.fileList)
            before << stateOf(f);
        job.run();
        const QByteArray good = readAll(job.journal);
        QList<QByteArray> lines = good.split('\n');
        lines.removeLast(); // after the last line break
        ASSERT_EQ(lines.size(), 7) << good.toStdString();
        QFile out(job.journal);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(c.damage(good, lines));
        out.close();

        UndoJournal contents;
        QString error;
        ASSERT_TRUE(ReadUndoJournal(job.journal, contents, error)) << c.name << error.toStdString();
        EXPECT_TRUE(contents.damaged.contains(QLatin1String(c.line))) << c.name << contents.damaged.toStdString();
        QStringList messages;
        EXPECT_FALSE(job.undo(messages)) << c.name;
        EXPECT_TRUE(messages.join('\n').contains(QLatin1String(c.line))) << c.name;
        int restored = 0;
        for (int i = 0; i < 3; ++i)
            restored += stateOf(job.session.fileList.at(i)) == before.at(i) ? 1 : 0;
        EXPECT_EQ(restored, c.restored) << c.name << messages.join('\n').toStdString();
        // A tail cut short by a power cut is cut away when undo adds its lines: the next
        // reading finds the journal whole, with this undo in it. Damage in the middle stays.
        UndoJournal again;
        ASSERT_TRUE(ReadUndoJournal(job.journal, again, error)) << c.name << error.toStdString();
        if (c.restored == 3 && QByteArray(c.name) != "garbage in the middle")
            EXPECT_TRUE(again.damaged.isEmpty()) << c.name << again.damaged.toStdString();
        else
            EXPECT_FALSE(again.damaged.isEmpty()) << c.name;
    }
}

// A journal that is not one, or of a version this program does not read, is refused as a
// whole.
TEST(UndoJournal, WrongHeaderOrVersionIsRefused)
{
    JournalledRun job(1);
    job.run();
    const QByteArray good = readAll(job.journal);
    const QByteArray body = good.mid(good.indexOf('\n') + 1);
    const Case_ cases[] = {
        {"empty", QByteArray(), "empty"},
        {"no header", body, "not an undo journal"},
        {"header cut", good.left(20), "not an undo journal"},
        {"other format", "{\"format\":\"something\",\"version\":2}\n" + body, "not an undo journal"},
        {"newer version", "{\"format\":\"orvantis-undo-journal\",\"version\":3}\n" + body, "version 3"},
        // The first test version kept only the tag fields: its undo was never exact.
        {"first version", "{\"format\":\"orvantis-undo-journal\",\"version\":1}\n" + body, "version 1"},
    };
    for (const Case_ &c : cases) {
        UndoJournal contents;
        QString error;
        EXPECT_FALSE(ParseUndoJournal(c.bytes, contents, error)) << c.name;
        EXPECT_TRUE(error.contains(QLatin1String(c.errorWord))) << c.name << ": " << error.toStdString();
    }
}

// The journal's lines are written by hand: every text, path byte and number must read back
// exactly, awkward characters included.
TEST(UndoJournal, LinesReadBackExactly)
{
    TempDir dir;
    const QString journal = dir.file(QStringLiteral("undo.jsonl"));
    const QString texts[] = {QStringLiteral("quote \" backslash \\ slash /"), QStringLiteral("line\nbreak\ttab\r\x01\x1f"),
                             QString(QChar(0xD800)) + QStringLiteral("lone"), QStringLiteral("pair \U0001F3B5 é ß"),
                             QStringLiteral("  blanks kept  "), QString()};
    const QString path = DecodePath(QByteArrayLiteral("/music/Caf\xe9 \"x\"\n.mp3"));
    TagRecord old;
    ClearTagRecord(old);
    old.V2TAGEXIST = true;
    old.v1Genre = 255;
    UndoWrite undo;
    undo.headAt = 3;
    undo.head = FileEnd{true, QByteArray("ID3\x03\0\0\0\0\0\x01\xff", 11), 4096};
    undo.tail = FileEnd{false, QByteArray(), 0};
    undo.before.dev = 0xFFFFFFFFFFFFFFF0ULL;
    undo.before.ino = 0xFFFFFFFFFFFFFFF1ULL;
    undo.before.size = 123456789;
    undo.before.mtimeNs = -1500000001; // before the epoch
    undo.before.mode = 04755;
    undo.before.uid = 4000000000U;
    undo.before.gid = 7;
    undo.newSize = 123460000;
    undo.newEnds = QByteArray(32, '\xab');
    {
        UndoJournalWriter writer;
        ASSERT_TRUE(writer.create(journal));
        for (int i = 0; i < int(std::size(texts)); ++i) {
            old.v2title = texts[i];
            old.v1Artist = texts[(i + 1) % std::size(texts)];
            ASSERT_TRUE(writer.beforeWrite(i, path, old, undo));
        }
        ASSERT_TRUE(writer.flushBefore());
    }
    UndoJournal read;
    QString error;
    ASSERT_TRUE(ReadUndoJournal(journal, read, error)) << error.toStdString();
    ASSERT_EQ(read.entries.size(), qsizetype(std::size(texts))) << read.damaged.toStdString();
    for (int i = 0; i < int(std::size(texts)); ++i) {
        const JournalEntry &e = read.entries.at(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(e.position, i);
        EXPECT_EQ(EncodePath(e.path), EncodePath(path));
        TagRecord expected = old;
        expected.v2title = texts[i];
        expected.v1Artist = texts[(i + 1) % std::size(texts)];
        EXPECT_EQ(e.old.v2title.text(), expected.v2title.text());
        EXPECT_EQ(e.old.v1Artist.text(), expected.v1Artist.text());
        EXPECT_EQ(e.old.v1Genre, 255);
        EXPECT_TRUE(e.old.V2TAGEXIST);
        EXPECT_EQ(e.undo.headAt, 3);
        EXPECT_EQ(e.undo.head.bytes, undo.head.bytes);
        EXPECT_EQ(e.undo.head.old, 4096);
        EXPECT_FALSE(e.undo.tail.change);
        EXPECT_EQ(e.undo.before.dev, undo.before.dev);
        EXPECT_EQ(e.undo.before.ino, undo.before.ino);
        EXPECT_EQ(e.undo.before.size, undo.before.size);
        EXPECT_EQ(e.undo.before.mtimeNs, undo.before.mtimeNs);
        EXPECT_EQ(e.undo.before.mode, undo.before.mode);
        EXPECT_EQ(e.undo.before.uid, undo.before.uid);
        EXPECT_EQ(e.undo.before.gid, undo.before.gid);
        EXPECT_EQ(e.undo.newSize, undo.newSize);
        EXPECT_EQ(e.undo.newEnds, undo.newEnds);
    }
}

// What the journal records as written is the file the run wrote, not a later look at its
// name: another program that puts a file of its own there right after the run's rename has
// its file left alone by undo, from the journal and from the window's undo alike.
TEST(UndoJournal, FileReplacedRightAfterTheRenameIsNotTakenForOurs)
{
    JournalledRun job(2);
    JobOptions o;
    o.includeV1 = false;
    o.v2Title = QString(300, QLatin1Char('L')); // the tag grows: a new file is renamed over
    job.session.JobSettings = BuildJobSettings(o).settings;
    const QString path = job.session.fileList.at(0);
    QByteArray theirs;
    job.session.afterRename = [&](int position) {
        if (position != 0)
            return;
        theirs = readAll(path);
        theirs.replace(theirs.indexOf("LLLL"), 4, "MINE");
        QFile other(path + QStringLiteral(".other"));
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write(theirs);
        other.close();
        ASSERT_EQ(::rename(QFile::encodeName(other.fileName()).constData(), QFile::encodeName(path).constData()), 0);
    };
    job.run();
    ASSERT_FALSE(theirs.isEmpty());

    QStringList messages;
    EXPECT_FALSE(job.undo(messages));
    EXPECT_EQ(readAll(path), theirs);
    ASSERT_EQ(messages.size(), 1) << messages.join('\n').toStdString();
    EXPECT_TRUE(messages.first().contains(QStringLiteral("changed since the run")));
    EXPECT_EQ(title(job.session.fileList.at(1)), QStringLiteral("Both V2 Title"));

    FakePrompts prompts;
    prompts.answers = {MessageAnswer::Ok};
    Progress progress;
    EXPECT_FALSE(RollBack(job.session, prompts, progress));
    EXPECT_EQ(readAll(path), theirs);
}
