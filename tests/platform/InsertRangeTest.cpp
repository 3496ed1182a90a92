/*
 * Tests WholeBlocks, CheckInsertAtStart and InsertAtStart: WholeBlocks rounds a byte count up to
 * whole blocks, CheckInsertAtStart reports an open descriptor's block size, and InsertAtStart puts
 * zeroed blocks in front of a file's bytes. Each file test opens its file through openPath,
 * measures the block size first, then asks for a multiple of it. A NotSupported answer from the
 * temporary folder's file system skips the test rather than failing it. Every refusal must report
 * zero bytes inserted and a reason naming the rule, and must leave the file's bytes unchanged.
 */
#include "platform/Fd.h"
#include "platform/InsertRange.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>

#include <limits>

using namespace orv;

namespace {

Fd openPath(const QString &path, int flags)
{
    // O_CLOEXEC keeps the descriptor from passing into any program started by exec.
    return Fd(::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC));
}

// Bytes that differ at every offset within a block, so a shift by anything but whole
// blocks, or a lost block, shows.
QByteArray pattern(qint64 size)
{
    QByteArray b(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        b[i] = char((i * 7 + i / 4096 * 13) % 251);
    return b;
}

} // namespace

TEST(InsertRange, WholeBlocksRoundsUpAndRefusesWhatCannotBeAnswered)
{
    // 600000 bytes is 146.5 blocks of 4096, so it rounds up to 147 × 4096 = 602112. A zero or
    // negative block, a negative need and a need near the qint64 maximum, whose rounding up would
    // overflow, all give -1.
    const struct {
        qint64 needed, block, expected;
    } cases[] = {
        {0, 4096, 0}, {1, 4096, 4096}, {4096, 4096, 4096}, {4097, 4096, 8192}, {600000, 4096, 602112},
        {10, 0, -1}, {10, -512, -1}, {-1, 4096, -1},
        {std::numeric_limits<qint64>::max(), 4096, -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WholeBlocks(c.needed, c.block), c.expected) << c.needed << " in blocks of " << c.block;
}

TEST(InsertRange, InsertsZeroedBlocksInFrontAndKeepsEveryByteAfterThem)
{
    test::TempDir dir;
    const QString mp3 = dir.copyFixture(QStringLiteral("both.mp3"));
    // 17 bytes past a whole number of blocks, so the last, partial block is compared too.
    const QString big = dir.write(QStringLiteral("big.mp3"), pattern(3 * 4096 * 64 + 17));
    for (const auto &[path, blocks] : {std::pair{mp3, 1}, std::pair{big, 3}}) {
        SCOPED_TRACE(path.toStdString());
        const QByteArray before = test::readAll(path);
        const Fd fd = openPath(path, O_RDWR);
        ASSERT_GE(fd.get(), 0);
        const InsertResult check = CheckInsertAtStart(fd.get());
        ASSERT_EQ(check.status, InsertStatus::Done) << check.reason.toStdString();
        ASSERT_GT(check.blockSize, 0);
        // Sizes are multiples of the measured block size, not of an assumed 4096.
        const qint64 bytes = blocks * check.blockSize;
        const InsertResult r = InsertAtStart(fd.get(), bytes);
        if (r.status == InsertStatus::NotSupported)
            GTEST_SKIP() << "the temporary folder's file system does not insert blocks: " << r.reason.toStdString();
        ASSERT_EQ(r.status, InsertStatus::Done) << r.reason.toStdString();
        EXPECT_EQ(r.inserted, bytes);
        EXPECT_TRUE(r.reason.isEmpty());
        const QByteArray after = test::readAll(path);
        ASSERT_EQ(after.size(), before.size() + bytes);
        EXPECT_EQ(after.left(bytes), QByteArray(bytes, '\0'));
        EXPECT_TRUE(after.mid(bytes) == before);
        // The descriptor sees the new layout too: a tag written into the gap lands in front.
        ASSERT_EQ(::pwrite(fd.get(), "ID3", 3, 0), 3);
        EXPECT_EQ(test::readAll(path).left(3), QByteArray("ID3"));
    }
}

TEST(InsertRange, RefusalsNameTheReasonAndLeaveTheFileAsItWas)
{
    test::TempDir dir;
    const QString linked = dir.copyFixture(QStringLiteral("both.mp3"), QStringLiteral("linked.mp3"));
    // The second name raises the link count, which InsertAtStart refuses.
    ASSERT_EQ(::link(QFile::encodeName(linked).constData(), QFile::encodeName(dir.file(QStringLiteral("other.mp3"))).constData()), 0);
    const QString plain = dir.copyFixture(QStringLiteral("both.mp3"), QStringLiteral("plain.mp3"));
    const QString empty = dir.write(QStringLiteral("empty.mp3"), QByteArray());
    const Fd probe = openPath(plain, O_RDONLY);
    // A read-only descriptor is enough to learn the block size.
    const qint64 block = CheckInsertAtStart(probe.get()).blockSize;
    ASSERT_GT(block, 0);

    const struct {
        const char *what;
        QString path;
        int flags;
        qint64 bytes;
        InsertStatus expected;
        const char *reason;
    } cases[] = {
        {"hard link", linked, O_RDWR, block, InsertStatus::NotAllowed, "hard links"},
        {"empty file", empty, O_RDWR, block, InsertStatus::NotAllowed, "empty"},
        {"part of a block", plain, O_RDWR, block + 1, InsertStatus::NotAllowed, "whole blocks"},
        {"nothing", plain, O_RDWR, 0, InsertStatus::NotAllowed, "whole blocks"},
        {"a negative size", plain, O_RDWR, -block, InsertStatus::NotAllowed, "whole blocks"},
        {"read-only descriptor", plain, O_RDONLY, block, InsertStatus::Failed, "Bad file descriptor"},
        {"folder", dir.path(), O_RDONLY | O_DIRECTORY, block, InsertStatus::NotAllowed, "not a regular file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A folder cannot be read as bytes, so its content check is skipped below.
        const QByteArray before = QFileInfo(c.path).isDir() ? QByteArray() : test::readAll(c.path);
        const Fd fd = openPath(c.path, c.flags);
        ASSERT_GE(fd.get(), 0);
        const InsertResult r = InsertAtStart(fd.get(), c.bytes);
        if (r.status == InsertStatus::NotSupported)
            GTEST_SKIP() << r.reason.toStdString();
        EXPECT_EQ(r.status, c.expected);
        EXPECT_EQ(r.inserted, 0);
        EXPECT_TRUE(r.reason.contains(QLatin1String(c.reason))) << r.reason.toStdString();
        if (!QFileInfo(c.path).isDir()) {
            EXPECT_TRUE(test::readAll(c.path) == before);
        }
    }
}

TEST(InsertRange, AFileSystemWithoutInsertsSaysSoAndChangesNothing)
{
    struct statfs fs {};
    // The tmpfs magic number confirms that /dev/shm is the file system that gives the NotSupported
    // answer.
    if (::statfs("/dev/shm", &fs) != 0 || fs.f_type != TMPFS_MAGIC)
        GTEST_SKIP() << "no tmpfs at /dev/shm";
    QTemporaryDir shm(QStringLiteral("/dev/shm/orvantis-test-XXXXXX"));
    ASSERT_TRUE(shm.isValid());
    const QString path = shm.filePath(QStringLiteral("a.mp3"));
    const QByteArray bytes = test::readAll(test::fixturesDir() + QStringLiteral("/both.mp3"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    const Fd fd = openPath(path, O_RDWR);
    ASSERT_GE(fd.get(), 0);
    const InsertResult r = InsertAtStart(fd.get(), CheckInsertAtStart(fd.get()).blockSize);
    EXPECT_EQ(r.status, InsertStatus::NotSupported);
    // A nonzero error shows the refusal came from the system call, not from a check made
    // beforehand.
    EXPECT_NE(r.error, 0);
    EXPECT_FALSE(r.reason.isEmpty());
    EXPECT_TRUE(test::readAll(path) == bytes);
}
