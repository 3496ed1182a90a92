// Crash-safe replacement of a file's tag ends. TagLib rewrites a file in place, moving
// the audio through a small buffer whenever the ID3v2 tag changes size: slow on large
// files, and a crash, a kill or a full disk half way leaves a damaged file. The tag bytes
// are therefore put into the file here: in place when the new ID3v2 tag takes exactly the
// old tag's bytes, otherwise as a new file written beside the old one and renamed over it
// once it is complete and on disk.
#include "tags/FileWrite.h"

#include "platform/PathCodec.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace orv {

qint64 Id3v2TagSize(const char *header, qint64 length)
{
    if (length < 10 || std::memcmp(header, "ID3", 3) != 0)
        return 0;
    const auto *b = reinterpret_cast<const unsigned char *>(header);
    if (b[3] == 0xFF || b[4] == 0xFF || (b[6] | b[7] | b[8] | b[9]) & 0x80)
        return 0;
    const qint64 body = (qint64(b[6]) << 21) | (qint64(b[7]) << 14) | (qint64(b[8]) << 7) | qint64(b[9]);
    const bool footer = b[3] == 4 && (b[5] & 0x10);
    return 10 + body + (footer ? 10 : 0);
}

namespace {

// Whether the file system can take the file growing by growth bytes. The file's last
// block usually has room to spare; only what goes past its allocated blocks needs free
// blocks, with one to spare for the file system's own bookkeeping.
bool hasRoomFor(const QByteArray &name, qint64 growth)
{
    struct stat st {};
    struct statvfs fs {};
    if (::stat(name.constData(), &st) != 0 || ::statvfs(name.constData(), &fs) != 0)
        return true; // unknown: the size check after the save still holds
    const qint64 allocated = static_cast<qint64>(st.st_blocks) * 512;
    const qint64 beyond = static_cast<qint64>(st.st_size) + growth - allocated;
    if (beyond <= 0)
        return true;
    const auto blocks = ::geteuid() == 0 ? fs.f_bfree : fs.f_bavail;
    return static_cast<qint64>(blocks) * static_cast<qint64>(fs.f_frsize) >= beyond + static_cast<qint64>(fs.f_bsize);
}

// Closes a descriptor when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd = -1)
        : m_fd(fd)
    {
    }
    ~Fd() { reset(); }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    Fd &operator=(Fd &&other) noexcept
    {
        if (this != &other) {
            reset();
            m_fd = other.m_fd;
            other.m_fd = -1;
        }
        return *this;
    }
    int get() const { return m_fd; }
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    // Closes now and reports whether the close went well (the last chance to learn of a
    // failed write on some file systems).
    bool close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int m_fd;
};

constexpr qint64 CopyBufferSize = qint64(1) << 20;

bool writeAll(int fd, const char *data, qint64 size, qint64 at)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, static_cast<size_t>(size), static_cast<off_t>(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
        at += n;
    }
    return true;
}

bool readAll(int fd, char *data, qint64 size, qint64 at)
{
    while (size > 0) {
        const ssize_t n = ::pread(fd, data, static_cast<size_t>(size), static_cast<off_t>(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false; // the file got shorter under us
        data += n;
        size -= n;
        at += n;
    }
    return true;
}

// Copies length bytes from one file to another: in the kernel where it can, else through
// one large buffer.
bool copyBytes(int from, qint64 fromAt, int to, qint64 toAt, qint64 length)
{
    while (length > 0) {
        off_t in = static_cast<off_t>(fromAt);
        off_t out = static_cast<off_t>(toAt);
        const ssize_t n = ::copy_file_range(from, &in, to, &out, static_cast<size_t>(length), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF))
            break; // not between these files: copy by hand
        if (n <= 0)
            return false; // a real error (ENOSPC, EIO) or the source got shorter
        fromAt += n;
        toAt += n;
        length -= n;
    }
    if (length == 0)
        return true;
    std::vector<char> buffer(static_cast<size_t>(std::min(length, CopyBufferSize)));
    while (length > 0) {
        const qint64 n = std::min(length, static_cast<qint64>(buffer.size()));
        if (!readAll(from, buffer.data(), n, fromAt) || !writeAll(to, buffer.data(), n, toAt))
            return false;
        fromAt += n;
        toAt += n;
        length -= n;
    }
    return true;
}

// Moves length bytes within one file, from one offset to another, in large pieces; the
// pieces go from the end when the bytes move up, so nothing is overwritten before it is
// read.
bool moveBytes(int fd, qint64 from, qint64 to, qint64 length)
{
    if (from == to || length <= 0)
        return true;
    std::vector<char> buffer(static_cast<size_t>(std::min(length, CopyBufferSize)));
    const qint64 piece = static_cast<qint64>(buffer.size());
    for (qint64 done = 0; done < length;) {
        const qint64 n = std::min(piece, length - done);
        const qint64 offset = to > from ? length - done - n : done;
        if (!readAll(fd, buffer.data(), n, from + offset) || !writeAll(fd, buffer.data(), n, to + offset))
            return false;
        done += n;
    }
    return true;
}

// Reserves room for the file to grow by growth bytes past its end without changing its
// size, so that a full disk fails here, before a byte of the file is moved.
bool reserveGrowth(int fd, qint64 size, qint64 growth, const char *name)
{
    if (growth <= 0)
        return true;
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(size), static_cast<off_t>(growth)) == 0)
        return true;
    if (errno == ENOSPC || errno == EDQUOT)
        return false;
    return hasRoomFor(QByteArray(name), growth); // the file system cannot reserve: estimate
}

// Extended attributes (access control lists, security labels, user attributes) go over
// to the new file; a file system or user that cannot take them does not stop the write.
void copyExtendedAttributes(int from, int to)
{
    const ssize_t size = ::flistxattr(from, nullptr, 0);
    if (size <= 0)
        return;
    std::vector<char> names(static_cast<size_t>(size));
    const ssize_t got = ::flistxattr(from, names.data(), names.size());
    if (got <= 0)
        return;
    std::vector<char> value;
    for (const char *n = names.data(); n < names.data() + got; n += std::strlen(n) + 1) {
        const ssize_t length = ::fgetxattr(from, n, nullptr, 0);
        if (length < 0)
            continue;
        value.resize(static_cast<size_t>(length));
        if (::fgetxattr(from, n, value.data(), value.size()) == length)
            ::fsetxattr(to, n, value.data(), value.size(), 0);
    }
}

// A hidden name beside the file, unique per process: ".<name>.orvantis-XXXXXX", the name
// shortened (by bytes) where the whole would pass the file system's limit.
QByteArray tempTemplate(const QByteArray &folder, const QByteArray &base)
{
    static const QByteArray suffix = QByteArrayLiteral(".orvantis-XXXXXX");
    const qsizetype room = NAME_MAX - 1 - suffix.size();
    return folder + '/' + '.' + base.left(room) + suffix;
}

// Size of the ID3v2 tag whose header is at the offset; 0 when there is none.
qint64 tagAt(int fd, qint64 at)
{
    char header[10];
    if (!readAll(fd, header, sizeof header, at))
        return 0;
    return Id3v2TagSize(header, sizeof header);
}

bool id3v1At(int fd, qint64 at)
{
    char marker[3];
    return readAll(fd, marker, sizeof marker, at) && std::memcmp(marker, "TAG", 3) == 0;
}

} // namespace

bool ReplaceEnds(const QByteArray &name, qint64 headAt, const FileEnd &head, const FileEnd &tail)
{
    // A symbolic link is resolved only when the name is one; the folders on the way may
    // be links too, which changes nothing for a new file made beside the named one.
    QByteArray target = name;
    Fd src(::open(target.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
    if (src.get() < 0 && errno == ELOOP) {
        char *resolved = ::realpath(name.constData(), nullptr);
        if (!resolved)
            return false;
        target = QByteArray(resolved);
        std::free(resolved);
        src = Fd(::open(target.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
    }
    struct stat st {};
    if (src.get() < 0 || ::fstat(src.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const qint64 size = st.st_size;
    const qint64 oldHead = head.change ? head.old : 0;
    const qint64 oldTail = tail.change ? tail.old : 0;
    // The tags must still be those that were loaded: a file changed since is not ours to cut.
    if (headAt < 0 || headAt + oldHead + oldTail > size || (head.change && tagAt(src.get(), headAt) != oldHead)
        || (oldTail > 0 && !id3v1At(src.get(), size - oldTail)))
        return false;
    const qint64 headSize = head.change ? static_cast<qint64>(head.bytes.size()) : 0;
    const qint64 tailSize = tail.change ? static_cast<qint64>(tail.bytes.size()) : 0;
    const qint64 audioFrom = headAt + oldHead;
    const qint64 audio = size - oldTail - audioFrom;
    const qint64 newSize = headAt + headSize + audio + tailSize;
    const auto sizeIs = [](int fd, qint64 wanted) {
        struct stat now {};
        return ::fstat(fd, &now) == 0 && now.st_size == wanted;
    };

    if (headSize == oldHead || st.st_nlink > 1) {
        const qint64 audioTo = headAt + headSize;
        if (!reserveGrowth(src.get(), size, newSize - size, target.constData())
            || !moveBytes(src.get(), audioFrom, audioTo, audio)
            || !writeAll(src.get(), head.bytes.data(), headSize, headAt)
            || !writeAll(src.get(), tail.bytes.data(), tailSize, audioTo + audio)
            || (newSize < size && ::ftruncate(src.get(), static_cast<off_t>(newSize)) != 0))
            return false;
        return newSize == size || sizeIs(src.get(), newSize);
    }

    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash > 0 ? target.left(slash) : QByteArray("/");
    QByteArray temp = tempTemplate(folder, target.mid(slash + 1));
    Fd out(::mkostemp(temp.data(), O_CLOEXEC));
    if (out.get() < 0)
        return false;
    struct Remove {
        const QByteArray &path;
        bool armed = true;
        ~Remove()
        {
            if (armed)
                ::unlink(path.constData());
        }
    } remove{temp};

    if (!copyBytes(src.get(), 0, out.get(), 0, headAt) || !writeAll(out.get(), head.bytes.data(), headSize, headAt)
        || !copyBytes(src.get(), audioFrom, out.get(), headAt + headSize, audio)
        || !writeAll(out.get(), tail.bytes.data(), tailSize, headAt + headSize + audio) || !sizeIs(out.get(), newSize))
        return false;
    copyExtendedAttributes(src.get(), out.get());
    // Owner and group where the user may give them (root, or a group the user is in);
    // before the mode, since a change of owner clears the set-user-ID bit.
    if (::fchown(out.get(), st.st_uid, st.st_gid) != 0)
        (void)::fchown(out.get(), static_cast<uid_t>(-1), st.st_gid);
    if (::fchmod(out.get(), st.st_mode & 07777) != 0 || ::fdatasync(out.get()) != 0 || !out.close())
        return false;
    // Someone else's write to the file while it was copied would be lost by the rename.
    struct stat now {};
    if (::fstat(src.get(), &now) != 0 || now.st_size != st.st_size || now.st_mtim.tv_sec != st.st_mtim.tv_sec
        || now.st_mtim.tv_nsec != st.st_mtim.tv_nsec)
        return false;
    if (::rename(temp.constData(), target.constData()) != 0)
        return false;
    remove.armed = false;
    // Makes the rename itself last. The file is whole under its name already, so a folder
    // that cannot be flushed does not undo the write.
    const Fd dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        (void)::fsync(dir.get());
    return true;
}

bool CommitTagWrite(const TagWrite &plan)
{
    return !plan.changes() || ReplaceEnds(EncodePath(plan.path), plan.headAt, plan.head, plan.tail);
}

} // namespace orv
