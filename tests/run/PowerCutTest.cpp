// Power cuts during a run and during its undo, replayed from a log of every write in place,
// every journal line and every flush, in the order they were made. A cut after any of them
// leaves what was flushed before it; what was written since may be there or lost (a lost
// write that made a file longer leaves the new length with zeros, as a file system that
// keeps sizes in its journal does). Undo run on each such image must bring every file back
// to its old bytes: none may end neither old nor new, nor be refused.
//
// Not modelled: a write torn inside itself (sectors of one write apart), renamed files
// (the job here is all in place; the rename path is old or new by construction).
#include "TestSupport.h"

#include "run/JobOptions.h"
#include "run/ProcessRun.h"
#include "run/Session.h"
#include "run/UndoJournal.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace orv;
using namespace orv::test;

namespace {

struct Op {
    enum Kind { Write, Truncate, Sync } kind;
    QByteArray path;
    qint64 at = 0; // Write: offset (< 0: appended); Truncate: the new size
    QByteArray bytes;
};

class RecordingLog : public WriteLog {
public:
    void wrote(const QByteArray &path, qint64 at, const QByteArray &bytes) override { add({Op::Write, path, at, bytes}); }
    void truncated(const QByteArray &path, qint64 size) override { add({Op::Truncate, path, size, {}}); }
    void synced(const QByteArray &path) override { add({Op::Sync, path, 0, {}}); }
    QList<Op> ops;

private:
    void add(Op op)
    {
        const QMutexLocker locked(&m_lock);
        ops << std::move(op);
    }
    QMutex m_lock;
};

struct FileState {
    QByteArray bytes;
    timespec mtime {};
};

FileState stateOf(const QByteArray &path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.constData(), &st), 0);
    return {readAll(QFile::decodeName(path)), st.st_mtim};
}

// Puts bytes and a time into a file without giving it a new inode.
void put(const QByteArray &path, const QByteArray &bytes, const timespec *mtime)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0) << path.constData() << " " << strerror(errno);
    ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
    if (mtime) {
        const timespec times[2] = {{0, UTIME_OMIT}, *mtime};
        ASSERT_EQ(::futimens(fd, times), 0);
    }
    ::close(fd);
}

// A fixture whose ID3v2 tag has 4 KiB more padding, so the job's new tag fits in place.
QByteArray padded(const QString &fixture)
{
    const QByteArray file = readAll(fixturesDir() + QLatin1Char('/') + fixture);
    const auto b = [&](int i) { return qsizetype(uchar(file.at(i))); };
    const qsizetype tag = 10 + (b(6) << 21 | b(7) << 14 | b(8) << 7 | b(9));
    const qsizetype body = tag - 10 + 4096;
    QByteArray header = file.left(10);
    for (int i = 0; i < 4; ++i)
        header[9 - i] = char((body >> (7 * i)) & 0x7F);
    return header + file.mid(10, tag - 10) + QByteArray(4096, '\0') + file.mid(tag);
}

// Every image of one phase (the files and the journal as they were when it started, and
// the ops it logged): for each cut, the the file writes all kept, all lost, or all kept
// but one. Calls check with each image in place.
template <typename Check>
int replay(const QHash<QByteArray, FileState> &start, const QHash<QByteArray, FileState> &end, const QList<Op> &ops,
           const QByteArray &journal, Check &&check)
{
    int images = 0;
    for (qsizetype cut = 0; cut <= ops.size(); ++cut) {
        QHash<QByteArray, qsizetype> lastSync;
        for (qsizetype i = 0; i < cut; ++i)
            if (ops.at(i).kind == Op::Sync)
                lastSync.insert(ops.at(i).path, i);
        // Which unflushed file writes are lost: none, all, or each one alone.
        QList<qsizetype> lone{-2, -1};
        for (qsizetype i = 0; i < cut; ++i)
            if (ops.at(i).kind != Op::Sync && ops.at(i).path != journal && i > lastSync.value(ops.at(i).path, -1))
                lone << i;
        for (const qsizetype lost : lone)
            for (const bool keepJournal : {true, false}) {
                const bool keepFiles = lost != -1;
                QHash<QByteArray, QByteArray> bytes;
                QHash<QByteArray, int> applied, attempted, total;
                for (auto it = start.cbegin(); it != start.cend(); ++it)
                    bytes.insert(it.key(), it.value().bytes);
                for (const Op &op : ops)
                    if (op.kind != Op::Sync)
                        ++total[op.path];
                for (qsizetype i = 0; i < cut; ++i) {
                    const Op &op = ops.at(i);
                    if (op.kind == Op::Sync)
                        continue;
                    QByteArray &b = bytes[op.path];
                    ++attempted[op.path];
                    const bool durable = i < lastSync.value(op.path, -1);
                    const bool keep =
                        durable || (op.path == journal ? keepJournal : keepFiles && (lost < 0 || lost != i));
                    const qint64 at = op.at < 0 ? b.size() : op.at;
                    if (op.kind == Op::Truncate) {
                        if (keep)
                            b.truncate(op.at);
                    } else if (keep) {
                        if (at + op.bytes.size() > b.size())
                            b.resize(at + op.bytes.size(), '\0');
                        b.replace(at, op.bytes.size(), op.bytes);
                    } else if (op.path != journal && at + op.bytes.size() > b.size()) {
                        b.resize(at + op.bytes.size(), '\0'); // the length without the bytes
                    }
                    if (keep)
                        ++applied[op.path];
                }
                for (auto it = bytes.cbegin(); it != bytes.cend(); ++it) {
                    // Untouched: its old time; all of it there: the time the phase left;
                    // else some other time (a lost write's time may have reached the disk).
                    const int done = applied.value(it.key());
                    const timespec *mtime = attempted.value(it.key()) == 0 ? &start.find(it.key())->mtime
                        : done == total.value(it.key()) ? &end.find(it.key())->mtime
                                                        : nullptr;
                    put(it.key(), it.value(), mtime);
                }
                check(QStringLiteral("cut %1 of %2, unflushed file writes %3, unflushed journal lines %4")
                          .arg(cut)
                          .arg(ops.size())
                          .arg(lost == -2 ? QStringLiteral("kept")
                                          : lost == -1 ? QStringLiteral("lost")
                                                       : QStringLiteral("kept but step %1").arg(lost))
                          .arg(keepJournal ? "kept" : "lost"));
                ++images;
            }
    }
    return images;
}

} // namespace

TEST(PowerCut, EveryImageOfARunAndOfItsUndoIsUndoneToTheOldBytes)
{
    // Where /dev/shm is, its flushes cost nothing; the replay flushes a few thousand times.
    QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/orvantis-test-XXXXXX")
                                                                 : QDir::tempPath() + QStringLiteral("/orvantis-test-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    Session s;
    // ID3v2 tags with room to spare; half the files with an ID3v1 tag (rewritten in place),
    // half without (one is appended, and undo cuts it off again).
    for (int i = 0; i < 6; ++i) {
        const QString path = dir.filePath(QStringLiteral("f%1.mp3").arg(i));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(padded(i % 2 ? QStringLiteral("both.mp3") : QStringLiteral("v23only.mp3")));
        s.fileList << path;
    }
    JobOptions o;
    o.v2Year = QStringLiteral("2031");
    o.v1Title = QStringLiteral("%filname");
    s.JobSettings = BuildJobSettings(o).settings;
    s.writeThreads = 1;
    const QByteArray journal = QFile::encodeName(dir.filePath(QStringLiteral("undo.jsonl")));

    QHash<QByteArray, FileState> old;
    for (const QString &f : s.fileList)
        old.insert(QFile::encodeName(f), stateOf(QFile::encodeName(f)));

    // The run, logged.
    RecordingLog runLog;
    {
        UndoJournalWriter writer;
        ASSERT_TRUE(writer.create(QFile::decodeName(journal)));
        old.insert(journal, FileState{}); // filled below: the journal as created
        writer.setWriteLog(&runLog);
        s.writeLog = &runLog;
        FakePrompts prompts;
        Progress progress;
        ASSERT_TRUE(ProcessRun(s, true, prompts, progress, &writer));
        s.writeLog = nullptr;
    }
    // The journal starts as its first line, which create makes durable with the first flush.
    const QByteArray fullJournal = readAll(QFile::decodeName(journal));
    old[journal].bytes = fullJournal.left(fullJournal.indexOf('\n') + 1);
    QHash<QByteArray, FileState> written;
    for (auto it = old.cbegin(); it != old.cend(); ++it)
        written.insert(it.key(), stateOf(it.key()));
    for (const QString &f : s.fileList)
        ASSERT_NE(written.value(QFile::encodeName(f)).bytes, old.value(QFile::encodeName(f)).bytes) << "not written";

    // The undo, logged.
    RecordingLog undoLog;
    {
        UndoJournal contents;
        QString error;
        ASSERT_TRUE(ReadUndoJournal(QFile::decodeName(journal), contents, error)) << error.toStdString();
        UndoJournalWriter append;
        ASSERT_TRUE(append.openForAppend(QFile::decodeName(journal)));
        append.setWriteLog(&undoLog);
        QStringList messages;
        Progress progress;
        ASSERT_TRUE(UndoFromJournal(contents, progress, messages, &append, &undoLog)) << messages.join('\n').toStdString();
    }
    QHash<QByteArray, FileState> undone;
    for (auto it = old.cbegin(); it != old.cend(); ++it)
        undone.insert(it.key(), stateOf(it.key()));

    int images = 0, neither = 0;
    QStringList cases;
    const auto undoImage = [&](const QString &image) {
        UndoJournal contents;
        QString error;
        QStringList messages;
        if (ReadUndoJournal(QFile::decodeName(journal), contents, error)) {
            UndoJournalWriter append;
            append.openForAppend(QFile::decodeName(journal));
            Progress progress;
            UndoFromJournal(contents, progress, messages, &append);
        }
        for (const QString &f : s.fileList)
            if (readAll(f) != old.value(QFile::encodeName(f)).bytes) {
                ++neither;
                if (cases.size() < 8)
                    cases << image + QStringLiteral(": ") + f + QStringLiteral(" ") + messages.join(QStringLiteral("; "));
            }
    };
    const int runImages = replay(old, written, runLog.ops, journal, undoImage);
    written[journal].bytes = fullJournal;
    images = runImages + replay(written, undone, undoLog.ops, journal, undoImage);
    std::printf("power cut images: %d of the run (%lld logged steps), %d of its undo (%lld logged steps); files "
                "not back to their old bytes after undo: %d\n",
                runImages, static_cast<long long>(runLog.ops.size()), images - runImages,
                static_cast<long long>(undoLog.ops.size()), neither);
    EXPECT_EQ(neither, 0) << cases.join('\n').toStdString();
}
