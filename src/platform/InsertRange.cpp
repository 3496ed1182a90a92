#include "platform/InsertRange.h"

#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/stat.h>
#include <sys/statfs.h>

#include <cerrno>
#include <cstring>
#include <limits>

#ifndef FALLOC_FL_INSERT_RANGE
#define FALLOC_FL_INSERT_RANGE 0x20
#endif

namespace orv {

namespace {

InsertResult refused(InsertStatus status, qint64 blockSize, int error, const QString &reason)
{
    InsertResult r;
    r.status = status;
    r.blockSize = blockSize;
    r.error = error;
    r.reason = error ? reason + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error)) : reason;
    return r;
}

} // namespace

qint64 WholeBlocks(qint64 needed, qint64 blockSize)
{
    if (blockSize <= 0 || needed < 0)
        return -1;
    const qint64 blocks = needed / blockSize + (needed % blockSize ? 1 : 0);
    if (blocks > std::numeric_limits<qint64>::max() / blockSize)
        return -1;
    return blocks * blockSize;
}

InsertResult CheckInsertAtStart(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return refused(InsertStatus::Failed, 0, errno, QStringLiteral("cannot examine the file"));
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0)
        return refused(InsertStatus::Failed, 0, errno, QStringLiteral("cannot examine the file system"));
    // f_bsize, not st_blksize: the latter is a preferred I/O size, which XFS may set larger.
    const qint64 block = qint64(fs.f_bsize);
    if (!S_ISREG(st.st_mode))
        return refused(InsertStatus::NotAllowed, block, 0, QStringLiteral("not a regular file"));
    // Every name of a hard-linked file would see the zeroed blocks until the new tag is in;
    // such files keep the write that copies over them in place, whose kill tests cover
    // links, until the insert's recovery is proved for them too.
    if (st.st_nlink != 1)
        return refused(InsertStatus::NotAllowed, block, 0, QStringLiteral("the file has other names (hard links)"));
    // The insert must start inside the file; an empty file has nothing to move anyway.
    if (st.st_size <= 0)
        return refused(InsertStatus::NotAllowed, block, 0, QStringLiteral("the file is empty"));
    if (block <= 0)
        return refused(InsertStatus::NotSupported, block, 0, QStringLiteral("the file system reports no block size"));
    InsertResult r;
    r.status = InsertStatus::Done;
    r.blockSize = block;
    return r;
}

InsertResult InsertAtStart(int fd, qint64 bytes)
{
    InsertResult r = CheckInsertAtStart(fd);
    if (r.status != InsertStatus::Done)
        return r;
    if (bytes <= 0 || bytes % r.blockSize != 0)
        return refused(InsertStatus::NotAllowed, r.blockSize, 0,
                       QStringLiteral("%1 bytes are not whole blocks of %2").arg(bytes).arg(r.blockSize));
    int rc;
    do {
        rc = ::fallocate(fd, FALLOC_FL_INSERT_RANGE, 0, off_t(bytes));
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        r.inserted = bytes;
        return r;
    }
    const int e = errno;
    switch (e) {
    case EOPNOTSUPP:
    case ENOSYS:
        return refused(InsertStatus::NotSupported, r.blockSize, e, QStringLiteral("the file system cannot insert blocks"));
    case EINVAL:
        // After the checks above, a geometry the file system will not take (ext4 with
        // clusters larger than a block, an XFS real-time file).
        return refused(InsertStatus::NotSupported, r.blockSize, e, QStringLiteral("the file system refused the insert"));
    case EPERM:
    case ETXTBSY:
    case EFBIG:
        return refused(InsertStatus::NotAllowed, r.blockSize, e, QStringLiteral("blocks cannot be inserted in this file"));
    default:
        return refused(InsertStatus::Failed, r.blockSize, e, QStringLiteral("inserting blocks failed"));
    }
}

} // namespace orv
