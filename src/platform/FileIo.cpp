/*
 * Wraps positioned descriptor I/O in Result values: whole reads and writes, kernel or buffered
 * copies, hole-keeping copies, byte comparison and digests, plus identity, locking, folder flushes
 * and attribute restoration. The copies build on readAll and writeAll; copySparse and copyOver
 * walk data extents with SEEK_DATA and SEEK_HOLE and pass each one to copyBytes.
 */
#include "platform/FileIo.h"

#include "platform/Fd.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::io {

Result Result::fromErrno()
{
    // An errno of 0 becomes EIO, since error 0 would read as success.
    return Result{errno == 0 ? EIO : errno, false};
}

Result sys(int rc)
{
    return rc == 0 ? Result::ok() : Result::fromErrno();
}

namespace {

// A positioned read or write done whole, call after call; atEnd: what a call that moves
// nothing means.
template <typename Call, typename Byte>
Result whole(Call call, int fd, Byte *data, qint64 size, qint64 at, Result atEnd)
{
    // Partial transfers continue where they stopped: asking for 100 bytes, a call moving 60
    // advances data and at by 60 and asks for 40; EINTR repeats the same call.
    while (size > 0) {
        const ssize_t n = call(fd, data, static_cast<size_t>(size), static_cast<off_t>(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            return atEnd;
        if (n < 0)
            return Result::fromErrno();
        data += n;
        size -= n;
        at += n;
    }
    return Result::ok();
}

} // namespace

Result writeAll(int fd, const char *data, qint64 size, qint64 at)
{
    // A pwrite that moves nothing has no errno, so it is reported as a full disk.
    return whole(::pwrite, fd, data, size, at, Result{ENOSPC, false});
}

Result readAll(int fd, char *data, qint64 size, qint64 at)
{
    // A pread returning 0 means the file ended before size bytes: it shrank.
    return whole(::pread, fd, data, size, at, Result::shorter());
}

Result copyBytes(int from, qint64 fromAt, int to, qint64 toAt, qint64 length)
{
    while (length > 0) {
        off_t in = static_cast<off_t>(fromAt);
        off_t out = static_cast<off_t>(toAt);
        // in and out are fresh copies of the offsets each round; the loop advances fromAt and toAt
        // itself by n.
        const ssize_t n = ::copy_file_range(from, &in, to, &out, static_cast<size_t>(length), 0);
        if (n < 0 && errno == EINTR)
            continue;
        // These errors mean no kernel copy between these descriptors; the buffered loop below
        // resumes after the bytes already copied.
        if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF))
            break; // not between these files: copy by hand
        if (n == 0)
            return Result::shorter();
        if (n < 0)
            return Result::fromErrno(); // ENOSPC, EIO, ...
        fromAt += n;
        toAt += n;
        length -= n;
    }
    if (length == 0)
        return Result::ok();
    // One buffer of at most CopyBufferSize (1 MiB), smaller when less is left.
    std::vector<char> buffer(static_cast<size_t>(std::min(length, CopyBufferSize)));
    while (length > 0) {
        const qint64 n = std::min(length, static_cast<qint64>(buffer.size()));
        Result r = readAll(from, buffer.data(), n, fromAt);
        if (r)
            r = writeAll(to, buffer.data(), n, toAt);
        if (!r)
            return r;
        fromAt += n;
        toAt += n;
        length -= n;
    }
    return Result::ok();
}

Result copySparse(int from, qint64 fromAt, int to, qint64 toAt, qint64 length)
{
    const qint64 end = fromAt + length;
    qint64 at = fromAt;
    while (at < end) {
        // Each extent keeps its distance from the start: fromAt 100, toAt 0 and data at 4196 write
        // at 4096; skipped holes rely on the target already reading as zeros there.
        const off_t data = ::lseek(from, static_cast<off_t>(at), SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO)
                return Result::ok(); // a hole up to the end
            // Any other lseek failure copies the rest of the range whole.
            return copyBytes(from, at, to, toAt + (at - fromAt), end - at); // no hole support
        }
        if (data >= end)
            return Result::ok();
        off_t hole = ::lseek(from, data, SEEK_HOLE);
        // An extent running past end, or an unknown hole, is cut at end.
        if (hole < 0 || hole > end)
            hole = static_cast<off_t>(end);
        if (const Result r = copyBytes(from, data, to, toAt + (data - fromAt), hole - data); !r)
            return r;
        at = hole;
    }
    return Result::ok();
}

Result copyOver(int staged, int target, qint64 size, qint64 targetSize)
{
    qint64 at = 0;
    std::vector<char> zeros;
    const auto clear = [&](qint64 from, qint64 to) {
        if (to > targetSize)
            to = targetSize; // past the old end a hole needs no clearing
        if (from >= to)
            return Result::ok();
        // A punched hole keeps the size; where punching fails, zeros are written in pieces of at
        // most 1 MiB.
        if (::fallocate(target, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(from),
                        static_cast<off_t>(to - from))
            == 0)
            return Result::ok();
        zeros.assign(static_cast<size_t>(std::min(to - from, CopyBufferSize)), '\0');
        for (qint64 p = from; p < to;) {
            const qint64 n = std::min(to - p, static_cast<qint64>(zeros.size()));
            if (const Result r = writeAll(target, zeros.data(), n, p); !r)
                return r;
            p += n;
        }
        return Result::ok();
    };
    // The target is truncated only when the new size is smaller; a larger one was already reached
    // by the copies.
    const auto cut = [&] { return size >= targetSize ? Result::ok() : sys(::ftruncate(target, static_cast<off_t>(size))); };
    while (at < size) {
        off_t data = ::lseek(staged, static_cast<off_t>(at), SEEK_DATA);
        // ENXIO means no data from at to the end: data stays negative and the rest is cleared
        // below.
        if (data < 0 && errno != ENXIO)
            data = static_cast<off_t>(at); // no hole support: all data
        if (data < 0 || data >= size) {
            const Result r = clear(at, size);
            return r ? cut() : r;
        }
        if (const Result r = clear(at, data); !r)
            return r;
        off_t hole = ::lseek(staged, data, SEEK_HOLE);
        if (hole < 0 || hole > size)
            hole = static_cast<off_t>(size);
        // Whole file over whole file: each extent lands at the same offset in the target.
        if (const Result r = copyBytes(staged, data, target, data, hole - data); !r)
            return r;
        at = hole;
    }
    return cut();
}

bool holdsAt(int fd, qint64 at, const QByteArray &bytes)
{
    // A piece at a time: the bytes may be a tag with large pictures.
    constexpr qint64 Piece = 256 * 1024;
    // One buffer of at most 256 KiB is reused for every piece; a failed read counts as a mismatch.
    QByteArray now(std::min<qint64>(bytes.size(), Piece), Qt::Uninitialized);
    for (qint64 done = 0; done < bytes.size(); done += Piece) {
        const qint64 n = std::min<qint64>(Piece, bytes.size() - done);
        if (!readAll(fd, now.data(), n, at + done)
            || std::memcmp(now.constData(), bytes.constData() + done, size_t(n)) != 0)
            return false;
    }
    return true;
}

QByteArray digestOf(int fd, qint64 size, DigestKind kind)
{
    DigestStream hash(kind);
    // For size 0 the loop is skipped and the digest of no bytes is returned.
    std::vector<char> buffer(static_cast<size_t>(std::min(std::max<qint64>(size, 1), CopyBufferSize)));
    for (qint64 at = 0; at < size;) {
        const qint64 n = std::min(size - at, static_cast<qint64>(buffer.size()));
        if (!readAll(fd, buffer.data(), n, at))
            return QByteArray();
        hash.add(buffer.data(), n);
        at += n;
    }
    return hash.result();
}

FileIdentity identityFrom(const struct stat &st)
{
    FileIdentity id;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.size = st.st_size;
    // Seconds and nanoseconds as one count: 2 s and 5 ns give 2000000005.
    id.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    id.mode = st.st_mode & 07777;
    id.uid = st.st_uid;
    id.gid = st.st_gid;
    id.nlink = st.st_nlink;
    return id;
}

bool lockFile(int fd)
{
    // A blocking exclusive lock, asked again after a signal interrupts it.
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

void syncFolder(const QByteArray &folder)
{
    // Flushing the folder makes renames and removals in it durable; a folder that cannot be opened
    // or flushed is passed over.
    const Fd dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        (void)::fsync(dir.get());
}

bool setModificationTime(int fd, qint64 mtimeNs)
{
    // Rounded down: a time before 1970 still has its nanoseconds within 0..999999999.
    qint64 seconds = mtimeNs / 1000000000;
    // Division truncates toward zero: -1500000000 gives -1 with remainder -500000000, so seconds
    // becomes -2 and the nanoseconds 500000000.
    if (mtimeNs % 1000000000 < 0)
        --seconds;
    // The first timespec is the access time, left as it is by UTIME_OMIT.
    const struct timespec times[2] = {{0, UTIME_OMIT},
                                      {static_cast<time_t>(seconds), long(mtimeNs - seconds * 1000000000)}};
    return ::futimens(fd, times) == 0;
}

ReplaceError giveAttributes(int fd, const FileIdentity &was)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return ReplaceError::of(ReplaceError::Kind::System, errno);
    // The owner only where the user may give it (a user who cannot keeps the file theirs),
    // and before the mode, since a change of owner clears the set-user-ID bit.
    bool chowned = false;
    if (st.st_uid != was.uid || st.st_gid != was.gid)
        chowned = ::fchown(fd, was.uid, was.gid) == 0 || ::fchown(fd, static_cast<uid_t>(-1), was.gid) == 0;
    // Only a change is asked for: a user who may write another's file may not chmod it.
    if ((chowned || (st.st_mode & 07777) != was.mode) && ::fchmod(fd, was.mode) != 0)
        return ReplaceError::of(ReplaceError::Kind::ModeNotBack, errno);
    // The time is set last, only when it differs from the identity's.
    if (identityFrom(st).mtimeNs != was.mtimeNs && !setModificationTime(fd, was.mtimeNs))
        return ReplaceError::of(ReplaceError::Kind::TimeNotBack, errno);
    return ReplaceError();
}

} // namespace orv::io
