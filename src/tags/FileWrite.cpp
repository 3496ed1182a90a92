// Crash-safe replacement of a file's tag ends. TagLib rewrites a file in place, moving
// the audio through a small buffer whenever the ID3v2 tag changes size: slow on large
// files, and a crash, a kill or a full disk half way leaves a damaged file. The tag bytes
// are therefore put into the file here: in place when the new ID3v2 tag takes exactly the
// old tag's bytes, otherwise as a new file written beside the old one and renamed over it
// once it is complete and on disk (or, for a file with other names, copied over it in place
// from that new file, which stays until the copy is on disk so a kill can be finished).
#include "tags/FileWrite.h"

#include "platform/Fd.h"
#include "platform/PathCodec.h"

#include <QCryptographicHash>
#include <QStringList>

#include <openssl/evp.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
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
    // A footer flag is believed where the footer is there: a tag whose flag lies would
    // otherwise take ten bytes of audio as its own.
    if (footer && length >= 10 + body + 3 && std::memcmp(header + 10 + body, "3DI", 3) != 0)
        return 10 + body;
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

constexpr qint64 CopyBufferSize = qint64(1) << 20;

bool writeAll(int fd, const char *data, qint64 size, qint64 at)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, static_cast<size_t>(size), static_cast<off_t>(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            errno = ENOSPC;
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
        if (n == 0)
            errno = 0; // the file got shorter under us: no system error to name
        if (n <= 0)
            return false;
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
        if (n == 0)
            errno = 0; // the source got shorter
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

// Copies length bytes into a new file whose size is already set, leaving out the holes
// of a sparse source, so the copy stays sparse where the file system allows.
bool copySparse(int from, qint64 fromAt, int to, qint64 toAt, qint64 length)
{
    const qint64 end = fromAt + length;
    qint64 at = fromAt;
    while (at < end) {
        const off_t data = ::lseek(from, static_cast<off_t>(at), SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO)
                return true; // a hole up to the end
            return copyBytes(from, at, to, toAt + (at - fromAt), end - at); // no hole support
        }
        if (data >= end)
            return true;
        off_t hole = ::lseek(from, data, SEEK_HOLE);
        if (hole < 0 || hole > end)
            hole = static_cast<off_t>(end);
        if (!copyBytes(from, data, to, toAt + (data - fromAt), hole - data))
            return false;
        at = hole;
    }
    return true;
}

// Copies a whole staged file over a file in place: data where the staged copy has data,
// holes punched (or zeros written) where it has holes; the file is then cut to size.
bool copyOver(int staged, int target, qint64 size, qint64 targetSize)
{
    qint64 at = 0;
    std::vector<char> zeros;
    const auto clear = [&](qint64 from, qint64 to) {
        if (to > targetSize)
            to = targetSize; // past the old end a hole needs no clearing
        if (from >= to)
            return true;
        if (::fallocate(target, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(from),
                        static_cast<off_t>(to - from))
            == 0)
            return true;
        zeros.assign(static_cast<size_t>(std::min(to - from, CopyBufferSize)), '\0');
        for (qint64 p = from; p < to;) {
            const qint64 n = std::min(to - p, static_cast<qint64>(zeros.size()));
            if (!writeAll(target, zeros.data(), n, p))
                return false;
            p += n;
        }
        return true;
    };
    while (at < size) {
        off_t data = ::lseek(staged, static_cast<off_t>(at), SEEK_DATA);
        if (data < 0 && errno != ENXIO)
            data = static_cast<off_t>(at); // no hole support: all data
        if (data < 0 || data >= size)
            return clear(at, size) && (size >= targetSize || ::ftruncate(target, static_cast<off_t>(size)) == 0);
        if (!clear(at, data))
            return false;
        off_t hole = ::lseek(staged, data, SEEK_HOLE);
        if (hole < 0 || hole > size)
            hole = static_cast<off_t>(size);
        if (!copyBytes(staged, data, target, data, hole - data))
            return false;
        at = hole;
    }
    return size >= targetSize || ::ftruncate(target, static_cast<off_t>(size)) == 0;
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

const QByteArray TempMark = QByteArrayLiteral(".orvantis-");
const QByteArray StagedMark = QByteArrayLiteral(".orvantis-staged-");

// A hidden name beside the file, unique per process: ".<name>.orvantis-XXXXXX", the name
// shortened (by bytes) where the whole would pass the file system's limit. The clean-up
// knows it by its end alone, so a shortened name is still known.
QByteArray tempTemplate(const QByteArray &folder, const QByteArray &base)
{
    const qsizetype room = NAME_MAX - 1 - TempMark.size() - 6;
    return folder + '/' + '.' + base.left(room) + TempMark + "XXXXXX";
}

constexpr int StagedDigits = 32;

// Size of the ID3v2 tag whose header is at the offset; 0 when there is none.
qint64 tagAt(int fd, qint64 at)
{
    char header[10];
    if (!readAll(fd, header, 10, at))
        return 0;
    const qint64 size = Id3v2TagSize(header, 10);
    // With a footer flag, a look at where the footer should be.
    if (size > 20 && header[3] == 4 && (header[5] & 0x10)) {
        char marker[3];
        if (!readAll(fd, marker, 3, at + size - 10) || std::memcmp(marker, "3DI", 3) != 0)
            return size - 10;
    }
    return size;
}

// Whether the file holds exactly these bytes at this offset.
bool holdsAt(int fd, qint64 at, const QByteArray &bytes)
{
    // A piece at a time: the bytes may be a tag with large pictures.
    constexpr qint64 Piece = 256 * 1024;
    QByteArray now(std::min<qint64>(bytes.size(), Piece), Qt::Uninitialized);
    for (qint64 done = 0; done < bytes.size(); done += Piece) {
        const qint64 n = std::min<qint64>(Piece, bytes.size() - done);
        if (!readAll(fd, now.data(), n, at + done) || std::memcmp(now.constData(), bytes.constData() + done, size_t(n)) != 0)
            return false;
    }
    return true;
}

bool id3v1At(int fd, qint64 at)
{
    char marker[3];
    return readAll(fd, marker, sizeof marker, at) && std::memcmp(marker, "TAG", 3) == 0;
}

FileIdentity identityFrom(const struct stat &st)
{
    FileIdentity id;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.size = st.st_size;
    id.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    id.mode = st.st_mode & 07777;
    id.uid = st.st_uid;
    id.gid = st.st_gid;
    id.nlink = st.st_nlink;
    return id;
}

bool lockFile(int fd)
{
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

void syncFolder(const QByteArray &folder)
{
    const Fd dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        (void)::fsync(dir.get());
}

// Removes a file when it goes out of scope, unless disarmed.
struct RemoveOnExit {
    QByteArray path;
    bool armed = true;
    ~RemoveOnExit()
    {
        if (armed && !path.isEmpty())
            ::unlink(path.constData());
    }
};

// libcrypto's digest calls, loaded the first time a hash is needed. libcrypto uses the
// processor's hash instructions (Qt's own SHA-256 is some 40 times slower, which made the
// hash of a new tag and its padding most of a run's work per file), but linking it cost
// every start of the program 3-4 ms, also a test run's or a run that writes nothing.
struct Libcrypto {
    decltype(&EVP_MD_CTX_new) ctxNew = nullptr;
    decltype(&EVP_MD_CTX_free) ctxFree = nullptr;
    decltype(&EVP_sha256) sha256 = nullptr;
    decltype(&EVP_DigestInit_ex) init = nullptr;
    decltype(&EVP_DigestUpdate) update = nullptr;
    decltype(&EVP_DigestFinal_ex) final = nullptr;
    bool loaded() const { return ctxNew && ctxFree && sha256 && init && update && final; }
};

const Libcrypto &libcrypto()
{
    static const Libcrypto loaded = [] {
        Libcrypto l;
        // The library of the headers this is built with; the system's own copy, by name.
        void *library = ::dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return l;
        const auto load = [library](auto &function, const char *name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(library, name));
        };
        load(l.ctxNew, "EVP_MD_CTX_new");
        load(l.ctxFree, "EVP_MD_CTX_free");
        load(l.sha256, "EVP_sha256");
        load(l.init, "EVP_DigestInit_ex");
        load(l.update, "EVP_DigestUpdate");
        load(l.final, "EVP_DigestFinal_ex");
        return l;
    }();
    return loaded;
}

// SHA-256 of the new ends, as undo checks a file against them; Qt's where libcrypto cannot
// be loaded (the same digest, only slower).
QByteArray sha256(const QByteArray &a, const QByteArray &b)
{
    const QByteArray size = QByteArray::number(a.size()) + '|';
    const Libcrypto &crypto = libcrypto();
    QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int length = 0;
    EVP_MD_CTX *context = crypto.loaded() ? crypto.ctxNew() : nullptr;
    const bool done = context && crypto.init(context, crypto.sha256(), nullptr) == 1
        && crypto.update(context, size.constData(), size.size()) == 1
        && crypto.update(context, a.constData(), a.size()) == 1
        && crypto.update(context, b.constData(), b.size()) == 1
        && crypto.final(context, reinterpret_cast<unsigned char *>(digest.data()), &length) == 1;
    if (context)
        crypto.ctxFree(context);
    if (done) {
        digest.truncate(length);
        return digest;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(size);
    hash.addData(a);
    hash.addData(b);
    return hash.result();
}

// SHA-256 over bytes given in pieces (a whole file's).
class Sha256Stream {
public:
    Sha256Stream()
    {
        const Libcrypto &crypto = libcrypto();
        m_context = crypto.loaded() ? crypto.ctxNew() : nullptr;
        if (m_context && crypto.init(m_context, crypto.sha256(), nullptr) != 1) {
            crypto.ctxFree(m_context);
            m_context = nullptr;
        }
    }
    ~Sha256Stream()
    {
        if (m_context)
            libcrypto().ctxFree(m_context);
    }
    Sha256Stream(const Sha256Stream &) = delete;
    Sha256Stream &operator=(const Sha256Stream &) = delete;
    void add(const char *data, qint64 size)
    {
        if (m_context)
            libcrypto().update(m_context, data, static_cast<size_t>(size));
        else
            m_qt.addData(QByteArrayView(data, size));
    }
    QByteArray result()
    {
        if (!m_context)
            return m_qt.result();
        QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
        unsigned int length = 0;
        libcrypto().final(m_context, reinterpret_cast<unsigned char *>(digest.data()), &length);
        digest.truncate(length);
        return digest;
    }

private:
    EVP_MD_CTX *m_context = nullptr;
    QCryptographicHash m_qt{QCryptographicHash::Sha256};
};

// SHA-256 of a file's first size bytes; empty when they cannot be read.
QByteArray digestOf(int fd, qint64 size)
{
    Sha256Stream hash;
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

} // namespace

QByteArray StagedCopyName(const QByteArray &base, quint64 inode)
{
    const QByteArray key = base + '\0' + QByteArray::number(inode);
    return StagedMark + sha256(key, QByteArray()).toHex().left(StagedDigits);
}

bool IsStagedCopyOf(const QByteArray &leftover, const QByteArray &base, quint64 inode)
{
    if (leftover == StagedCopyName(base, inode))
        return true;
    // Older versions: ".<name, perhaps shortened>.orvantis-staged-<inode>".
    const QByteArray number = QByteArray::number(inode);
    const qsizetype s = leftover.lastIndexOf(StagedMark);
    return s > 1 && leftover.mid(s + StagedMark.size()) == number && base.startsWith(leftover.mid(1, s - 1));
}

QString ErrnoText(int error)
{
    if (error == 0)
        return QStringLiteral("the file changed size during the write");
    const char *text = ::strerrordesc_np(error);
    QString s = text ? QString::fromUtf8(text) : QStringLiteral("error %1").arg(error);
    // "Permission denied" reads "permission denied" inside a sentence; "I/O error" stays.
    if (s.size() > 1 && s.at(0).isUpper() && s.at(1).isLower())
        s[0] = s.at(0).toLower();
    return s;
}

FileIdentity IdentityOfStat(const struct stat &st)
{
    return identityFrom(st);
}

FileIdentity IdentityOf(const QByteArray &name, QString *errorText)
{
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) {
        if (errorText)
            *errorText = ErrnoText(errno);
        return FileIdentity();
    }
    return identityFrom(st);
}

// What a staged write holds between its two steps: the file, opened and locked, and the
// new file beside it, flushed and waiting for its rename.
struct StagedWrite::State {
    Fd src;
    Fd out;
    struct stat st {};
    QByteArray target;
    QByteArray folder;
    RemoveOnExit temp;
    bool flushed = true; // the new file is on disk
};

StagedWrite::StagedWrite() = default;
StagedWrite::~StagedWrite() = default;
StagedWrite::StagedWrite(StagedWrite &&) noexcept = default;
StagedWrite &StagedWrite::operator=(StagedWrite &&) noexcept = default;

bool StagedWrite::pending() const
{
    return d != nullptr;
}

QByteArray StagedWrite::folder() const
{
    return d ? d->folder : QByteArray();
}

namespace {

const QString ChangedDuringWrite = QStringLiteral("changed by another program during the write");

bool failWith(const WriteOptions &options, const QString &why)
{
    if (options.error)
        *options.error = why;
    return false;
}

// The name must still lead to the file that was opened and locked.
bool nameIsStill(const QByteArray &target, const struct stat &opened)
{
    struct stat byName {};
    return ::stat(target.constData(), &byName) == 0 && byName.st_dev == opened.st_dev && byName.st_ino == opened.st_ino;
}

// Gives a file, through its descriptor, the permission bits, owner and modification time
// of an identity. The owner only where the user may give it (a user who cannot keeps the
// file theirs), and before the mode, since a change of owner clears the set-user-ID bit.
bool giveAttributes(int fd, const FileIdentity &was, QString &why)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        why = ErrnoText(errno);
        return false;
    }
    bool chowned = false;
    if (st.st_uid != was.uid || st.st_gid != was.gid)
        chowned = ::fchown(fd, was.uid, was.gid) == 0 || ::fchown(fd, static_cast<uid_t>(-1), was.gid) == 0;
    // Only a change is asked for: a user who may write another's file may not chmod it.
    if ((chowned || (st.st_mode & 07777) != was.mode) && ::fchmod(fd, was.mode) != 0) {
        why = QStringLiteral("its permissions could not be set back: ") + ErrnoText(errno);
        return false;
    }
    if (identityFrom(st).mtimeNs == was.mtimeNs)
        return true;
    // Rounded down: a time before 1970 still has its nanoseconds within 0..999999999.
    qint64 seconds = was.mtimeNs / 1000000000;
    if (was.mtimeNs % 1000000000 < 0)
        --seconds;
    const struct timespec times[2] = {
        {0, UTIME_OMIT}, {static_cast<time_t>(seconds), long(was.mtimeNs - seconds * 1000000000)}};
    if (::futimens(fd, times) != 0) {
        why = QStringLiteral("its modification time could not be set back: ") + ErrnoText(errno);
        return false;
    }
    return true;
}

// Right before the file's bytes change: still the same file, nobody wrote to it.
bool unchangedSince(int fd, const QByteArray &target, const struct stat &was, const WriteOptions &options)
{
    if (options.beforeSwap)
        options.beforeSwap();
    struct stat now {};
    return ::fstat(fd, &now) == 0 && now.st_size == was.st_size && now.st_mtim.tv_sec == was.st_mtim.tv_sec
        && now.st_mtim.tv_nsec == was.st_mtim.tv_nsec && nameIsStill(target, was);
}

} // namespace

void SyncFolder(const QByteArray &folder)
{
    syncFolder(folder);
}

bool ReplaceEnds(const QByteArray &name, qint64 headAt, const FileEnd &head, const FileEnd &tail)
{
    return ReplaceEnds(name, headAt, head, tail, WriteOptions());
}

bool ReplaceEnds(const QByteArray &name, qint64 headAt, const FileEnd &head, const FileEnd &tail,
                 const WriteOptions &options)
{
    StagedWrite staged;
    if (!StageEnds(name, headAt, head, tail, options, staged))
        return false;
    if (!staged.pending())
        return true;
    const QByteArray folder = staged.folder();
    if (!FinishEnds(staged, options))
        return false;
    // Makes the rename itself last. The file is whole under its name already, so a folder
    // that cannot be flushed does not undo the write.
    syncFolder(folder);
    return true;
}

bool StageEnds(const QByteArray &name, qint64 headAt, const FileEnd &head, const FileEnd &tail,
               const WriteOptions &options, StagedWrite &staged)
{
    staged = StagedWrite();
    const auto fail = [&](const QString &why) { return failWith(options, why); };
    const auto failErrno = [&] { return fail(ErrnoText(errno)); };

    // A symbolic link is resolved only when the name is one; the folders on the way may
    // be links too, which changes nothing for a new file made beside the named one.
    QByteArray target = name;
    Fd src(::open(target.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
    if (src.get() < 0 && errno == ELOOP) {
        char *resolved = ::realpath(name.constData(), nullptr);
        if (!resolved)
            return failErrno();
        target = QByteArray(resolved);
        std::free(resolved);
        src = Fd(::open(target.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
    }
    struct stat st {};
    if (src.get() < 0 || ::fstat(src.get(), &st) != 0)
        return failErrno();
    if (!S_ISREG(st.st_mode))
        return fail(QStringLiteral("not a regular file"));
    // One writer of ours per file at a time; a second waits here and then finds the file
    // changed (by the name check below), rather than mixing its write into the first.
    if (!options.waitForLock) {
        int locked;
        while ((locked = ::flock(src.get(), LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
        }
        if (locked != 0)
            return errno == EWOULDBLOCK ? fail(QStringLiteral("another program is writing it")) : failErrno();
    } else if (!lockFile(src.get())) {
        return failErrno();
    }
    // The file that was opened and locked must be the one that was read.
    if (::fstat(src.get(), &st) != 0)
        return failErrno();
    if (!nameIsStill(target, st))
        return fail(ChangedDuringWrite);
    if (options.expect && !identityFrom(st).sameFileAs(*options.expect))
        return fail(QStringLiteral("changed by another program since its tags were read"));
    const qint64 size = st.st_size;
    const qint64 oldHead = head.change ? head.old : 0;
    const qint64 oldTail = tail.change ? tail.old : 0;
    if (headAt < 0 || headAt + oldHead + oldTail > size)
        return fail(QStringLiteral("changed by another program since its tags were read"));
    // The tags must still be those that were loaded: a file changed since is not ours to cut.
    if (options.checkTags
        && ((head.change && tagAt(src.get(), headAt) != oldHead) || (oldTail > 0 && !id3v1At(src.get(), size - oldTail))))
        return fail(QStringLiteral("its tags are not where they were read"));
    if ((options.replacedHead && oldHead > 0
         && (options.replacedHead->size() != oldHead || !holdsAt(src.get(), headAt, *options.replacedHead)))
        || (options.replacedTail && oldTail > 0
            && (options.replacedTail->size() != oldTail || !holdsAt(src.get(), size - oldTail, *options.replacedTail))))
        return fail(QStringLiteral("changed by another program since its tags were read"));
    const qint64 headSize = head.change ? static_cast<qint64>(head.bytes.size()) : 0;
    const qint64 tailSize = tail.change ? static_cast<qint64>(tail.bytes.size()) : 0;
    const qint64 audioFrom = headAt + oldHead;
    const qint64 audio = size - oldTail - audioFrom;
    const qint64 newSize = headAt + headSize + audio + tailSize;

    if (headSize == oldHead) {
        // Nothing moves: the tag bytes are written where the old ones were.
        // (The reservation may touch the file's times: the check comes first.)
        if (!unchangedSince(src.get(), target, st, options))
            return fail(ChangedDuringWrite);
        if (!reserveGrowth(src.get(), size, newSize - size, target.constData()))
            return failErrno();
        if (options.log) {
            if (head.change)
                options.log->wrote(target, headAt, head.bytes);
            if (tail.change)
                options.log->wrote(target, audioFrom + audio, tail.bytes);
            if (newSize < size)
                options.log->truncated(target, newSize);
        }
        // On disk, times included, before the run records the file as written: a power
        // cut then leaves either this or a state undo knows from what the journal holds.
        if (!writeAll(src.get(), head.bytes.data(), headSize, headAt)
            || !writeAll(src.get(), tail.bytes.data(), tailSize, audioFrom + audio)
            || (newSize < size && ::ftruncate(src.get(), static_cast<off_t>(newSize)) != 0))
            return failErrno();
        QString why;
        const bool given = !options.attributes || giveAttributes(src.get(), *options.attributes, why);
        if (::fsync(src.get()) != 0)
            return failErrno();
        if (options.log)
            options.log->synced(target);
        if (!given)
            return fail(why);
        struct stat now {};
        if (::fstat(src.get(), &now) != 0 || now.st_size != newSize)
            return fail(QStringLiteral("the file has the wrong size after the write"));
        if (options.written)
            *options.written = identityFrom(now);
        return true;
    }

    // The new file, complete, beside the old one.
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash > 0 ? target.left(slash) : QByteArray("/");
    const QByteArray base = target.mid(slash + 1);
    RemoveOnExit temp{tempTemplate(folder, base)};
    Fd out(::mkostemp(temp.path.data(), O_CLOEXEC));
    if (out.get() < 0) {
        temp.armed = false;
        return failErrno();
    }
    // Held while the copy exists, so a clean-up by another run of ours leaves it alone.
    (void)::flock(out.get(), LOCK_EX | LOCK_NB);
    if (::ftruncate(out.get(), static_cast<off_t>(newSize)) != 0 || !copySparse(src.get(), 0, out.get(), 0, headAt)
        || !writeAll(out.get(), head.bytes.data(), headSize, headAt)
        || !copySparse(src.get(), audioFrom, out.get(), headAt + headSize, audio)
        || !writeAll(out.get(), tail.bytes.data(), tailSize, headAt + headSize + audio))
        return failErrno();
    struct stat made {};
    if (::fstat(out.get(), &made) != 0 || made.st_size != newSize)
        return fail(QStringLiteral("the new file has the wrong size"));

    // A new file takes the old one's place only with its owner and group. Where the user
    // may not give them (another user's file in a shared group folder, a group the user is
    // not in), the bytes go into the file in place, as for a file with other names.
    const uid_t owner = options.attributes ? options.attributes->uid : st.st_uid;
    const gid_t group = options.attributes ? options.attributes->gid : st.st_gid;
    const bool inPlace = st.st_nlink > 1
        || !((made.st_uid == owner && made.st_gid == group) || ::fchown(out.get(), owner, group) == 0);
    if (inPlace) {
        // Other names must keep seeing this file (and its owner must stay): the new bytes
        // go into it in place, from a staged copy that is whole and on disk first, so a
        // kill during the copy can be finished from it.
        if (::fdatasync(out.get()) != 0)
            return failErrno();
        const QByteArray stagedCopy = folder + '/' + StagedCopyName(base, st.st_ino);
        // The journal learns which copy is ours before the copy has its name, so a copy
        // under that name that it does not describe is never taken for ours.
        if (options.onStaged) {
            StagedCopy record;
            struct stat made {};
            if (::fstat(out.get(), &made) != 0)
                return failErrno();
            record.path = stagedCopy;
            record.target = target;
            record.copy = identityFrom(made);
            record.digest = digestOf(out.get(), newSize);
            record.targetWas = identityFrom(st);
            if (record.digest.isEmpty())
                return failErrno();
            if (!options.onStaged(record))
                return fail(QStringLiteral("its staged copy could not be recorded for undo"));
        }
        // Never over another file of that name: a leftover there is not ours to replace.
        if (::renameat2(AT_FDCWD, temp.path.constData(), AT_FDCWD, stagedCopy.constData(), RENAME_NOREPLACE) != 0) {
            if (errno == EEXIST)
                return fail(QStringLiteral("a leftover staged copy is in the way: ") + DecodePath(stagedCopy));
            if (errno != EINVAL && errno != ENOSYS)
                return failErrno();
            if (::link(temp.path.constData(), stagedCopy.constData()) != 0)
                return errno == EEXIST
                    ? fail(QStringLiteral("a leftover staged copy is in the way: ") + DecodePath(stagedCopy))
                    : failErrno();
            ::unlink(temp.path.constData());
        }
        temp.path = stagedCopy;
        syncFolder(folder);
        if (!unchangedSince(src.get(), target, st, options))
            return fail(ChangedDuringWrite);
        if (!reserveGrowth(src.get(), size, newSize - size, target.constData())
            || !copyOver(out.get(), src.get(), newSize, size))
            return failErrno(); // the staged copy stays: undo with the journal finishes the write
        QString why;
        const bool given = !options.attributes || giveAttributes(src.get(), *options.attributes, why);
        if (::fsync(src.get()) != 0)
            return failErrno();
        temp.armed = true;
        ::unlink(stagedCopy.constData());
        temp.armed = false;
        syncFolder(folder);
        if (!given)
            return fail(why);
        struct stat now {};
        if (options.written && ::fstat(src.get(), &now) == 0)
            *options.written = identityFrom(now);
        return true;
    }

    copyExtendedAttributes(src.get(), out.get());
    if (options.attributes) {
        QString why;
        if (!giveAttributes(out.get(), *options.attributes, why))
            return fail(why);
    } else {
        // Owner and group (known to be given above); before the mode, since a change of
        // owner clears the set-user-ID bit.
        if (::fchown(out.get(), st.st_uid, st.st_gid) != 0)
            (void)::fchown(out.get(), static_cast<uid_t>(-1), st.st_gid);
        if (::fchmod(out.get(), st.st_mode & 07777) != 0)
            return failErrno();
    }
    if (options.flushLater)
        (void)::sync_file_range(out.get(), 0, 0, SYNC_FILE_RANGE_WRITE); // start the write-back only
    else if ((options.attributes ? ::fsync(out.get()) : ::fdatasync(out.get())) != 0) // a given time is metadata
        return failErrno();
    staged.d = std::make_unique<StagedWrite::State>();
    StagedWrite::State &state = *staged.d;
    state.src = std::move(src);
    state.out = std::move(out);
    state.st = st;
    state.target = target;
    state.folder = folder;
    state.temp.path = temp.path;
    state.flushed = !options.flushLater;
    temp.armed = false; // the state removes it now
    return true;
}

bool FlushStaged(StagedWrite &staged, QString *error)
{
    if (!staged.d || staged.d->flushed)
        return true;
    if (::fdatasync(staged.d->out.get()) != 0) {
        if (error)
            *error = ErrnoText(errno);
        staged = StagedWrite();
        return false;
    }
    staged.d->flushed = true;
    return true;
}

bool FinishEnds(StagedWrite &staged, const WriteOptions &options)
{
    if (!staged.d)
        return true;
    // The state goes when this returns: the new file with it unless it was renamed.
    const std::unique_ptr<StagedWrite::State> state = std::move(staged.d);
    // Only a new file on disk may take the old one's name.
    if (!state->flushed && ::fdatasync(state->out.get()) != 0)
        return failWith(options, ErrnoText(errno));
    // Someone else's write to the file, or a new file renamed over its name, while it was
    // copied would be lost by the rename.
    if (!unchangedSince(state->src.get(), state->target, state->st, options))
        return failWith(options, ChangedDuringWrite);
    // What the journal records as written is this file, not whatever the name leads to
    // a moment later. (A rename keeps the modification time.)
    struct stat made {};
    if (options.written && ::fstat(state->out.get(), &made) != 0)
        return failWith(options, ErrnoText(errno));
    if (::rename(state->temp.path.constData(), state->target.constData()) != 0)
        return failWith(options, ErrnoText(errno));
    state->temp.armed = false;
    if (options.written)
        *options.written = identityFrom(made);
    if (options.afterSwap)
        options.afterSwap();
    return true;
}

void CleanLeftovers(const QByteArray &folder, QStringList *messages, QList<QByteArray> *stagedLeft)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return;
    QList<QByteArray> temps, staged;
    const auto isHex = [](const QByteArray &digits) {
        for (const char c : digits)
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
                return false;
        return true;
    };
    while (const dirent *e = ::readdir(dir)) {
        // Our leftovers are hidden names: the folder's other entries cost no copy.
        if (e->d_name[0] != '.')
            continue;
        const QByteArray n(e->d_name);
        if (!n.contains(TempMark))
            continue;
        if (n.startsWith(StagedMark) && n.size() == StagedMark.size() + StagedDigits
            && isHex(n.mid(StagedMark.size()))) {
            staged << n;
            continue;
        }
        const qsizetype s = n.lastIndexOf(StagedMark);
        if (s > 1) {
            const QByteArray digits = n.mid(s + StagedMark.size());
            bool ok = false;
            digits.toULongLong(&ok);
            if (ok && !digits.isEmpty() && digits.at(0) >= '0' && digits.at(0) <= '9')
                staged << n;
            continue;
        }
        const qsizetype t = n.lastIndexOf(TempMark);
        if (t > 1 && n.size() == t + TempMark.size() + 6) {
            bool alnum = true;
            for (const char c : n.mid(t + TempMark.size()))
                alnum = alnum && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
            if (alnum)
                temps << n;
        }
    }
    ::closedir(dir);
    const auto say = [&](const QString &what, const QByteArray &path) {
        if (messages)
            *messages << what + DecodePath(path);
    };
    const uid_t me = ::geteuid();
    bool removed = false;
    for (const QByteArray &n : temps) {
        const QByteArray path = folder + '/' + n;
        // Only a regular file of ours that no write of ours holds: one of another user's
        // (in a folder others may write) is theirs, whatever its name.
        const Fd fd(::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        struct stat st {};
        if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != me
            || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        if (::unlink(path.constData()) == 0) {
            removed = true;
            say(QStringLiteral("removed the temporary file of an interrupted write: "), path);
        }
    }
    for (const QByteArray &n : staged) {
        const QByteArray path = folder + '/' + n;
        struct stat st {};
        if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == me) {
            if (stagedLeft)
                *stagedLeft << n;
        } else {
            say(QStringLiteral("left alone (not a staged copy of ours): "), path);
        }
    }
    // A folder with nothing of ours removed was not changed: nothing to make durable.
    if (removed)
        syncFolder(folder);
}

namespace {

// The first offset below length where two files differ (length when none does).
qint64 samePrefix(int a, int b, qint64 length)
{
    std::vector<char> x(static_cast<size_t>(std::min(std::max<qint64>(length, 1), CopyBufferSize)));
    std::vector<char> y(x.size());
    for (qint64 at = 0; at < length;) {
        const qint64 n = std::min(length - at, static_cast<qint64>(x.size()));
        if (!readAll(a, x.data(), n, at) || !readAll(b, y.data(), n, at))
            return at;
        const auto diff = std::mismatch(x.begin(), x.begin() + n, y.begin());
        if (diff.first != x.begin() + n)
            return at + (diff.first - x.begin());
        at += n;
    }
    return length;
}

// Whether length bytes of one file at one offset equal those of another at another.
bool sameBytes(int a, qint64 atA, int b, qint64 atB, qint64 length)
{
    std::vector<char> x(static_cast<size_t>(std::min(std::max<qint64>(length, 1), CopyBufferSize)));
    std::vector<char> y(x.size());
    for (qint64 done = 0; done < length;) {
        const qint64 n = std::min(length - done, static_cast<qint64>(x.size()));
        if (!readAll(a, x.data(), n, atA + done) || !readAll(b, y.data(), n, atB + done)
            || !std::equal(x.begin(), x.begin() + n, y.begin()))
            return false;
        done += n;
    }
    return true;
}

} // namespace

StagedOutcome FinishStagedCopy(const StagedCopy &copy, const UndoWrite &undo, bool forRestore, QString &error)
{
    const Fd staged(::open(copy.path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (staged.get() < 0) {
        if (errno == ENOENT)
            return StagedOutcome::Gone;
        error = ErrnoText(errno);
        return StagedOutcome::NotThis;
    }
    struct stat cs {};
    if (::fstat(staged.get(), &cs) != 0 || !S_ISREG(cs.st_mode) || cs.st_uid != ::geteuid()
        || cs.st_dev != copy.copy.dev || cs.st_ino != copy.copy.ino || cs.st_size != copy.copy.size) {
        error = QStringLiteral("not the staged copy the journal recorded");
        return StagedOutcome::NotThis;
    }
    if (::flock(staged.get(), LOCK_EX | LOCK_NB) != 0) {
        error = QStringLiteral("another write of ours holds it");
        return StagedOutcome::LeftAlone;
    }
    if (digestOf(staged.get(), cs.st_size) != copy.digest) {
        error = QStringLiteral("its bytes are not those the journal recorded");
        return StagedOutcome::NotThis;
    }
    Fd target(::open(copy.target.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
    struct stat ts {};
    if (target.get() < 0 || ::fstat(target.get(), &ts) != 0 || !S_ISREG(ts.st_mode) || ts.st_dev != copy.targetWas.dev
        || ts.st_ino != copy.targetWas.ino) {
        error = QStringLiteral("its file is no longer the one it was made for");
        return StagedOutcome::LeftAlone;
    }
    if (!lockFile(target.get()) || ::fstat(target.get(), &ts) != 0) {
        error = ErrnoText(errno);
        return StagedOutcome::LeftAlone;
    }
    // The file before the copy (F) and the copy (G) differ only in their ends: G is F with
    // F's head (at headAt) and tail replaced. Which of the two the journal holds as bytes
    // and which as digests depends on whose write it was.
    const qint64 gSize = cs.st_size, fSize = copy.targetWas.size, size = ts.st_size;
    const qint64 headAt = undo.headAt;
    const qint64 savedHead = undo.head.change ? undo.head.bytes.size() : 0;
    const qint64 newHead = undo.head.change ? undo.head.old : 0;
    const qint64 savedTail = undo.tail.change ? undo.tail.bytes.size() : 0;
    const qint64 newTail = undo.tail.change ? undo.tail.old : 0;
    const qint64 fHead = forRestore ? newHead : savedHead, gHead = forRestore ? savedHead : newHead;
    const qint64 fTail = forRestore ? newTail : savedTail, gTail = forRestore ? savedTail : newTail;
    if (fSize - fHead - fTail != gSize - gHead - gTail || headAt + fHead + fTail > fSize) {
        error = QStringLiteral("the journal's record of it does not fit its file");
        return StagedOutcome::LeftAlone;
    }
    // The copy goes front to back: the file holds the copy's first k bytes and, past
    // them, what it held before (or nothing, where the copy made it longer).
    const qint64 k = samePrefix(target.get(), staged.get(), std::min(size, gSize));
    bool asLeft = (size == gSize && k == gSize) || (k == size && size > fSize && size <= gSize);
    if (!asLeft && size == fSize) {
        asLeft = k >= std::min(headAt, fSize);
        const auto endHolds = [&](qint64 from, qint64 length, const QByteArray &bytes, const QByteArray &digest) {
            // Only the part past k is still the old end; all of it where the copy had not
            // reached it, which its digest can show.
            const qint64 skip = std::max<qint64>(0, k - from);
            if (skip >= length)
                return true;
            if (!forRestore)
                return holdsAt(target.get(), from + skip, bytes.mid(skip));
            if (skip > 0 || digest.isEmpty())
                return true; // a part of a digested end cannot be told: the middle decides
            QByteArray now(length, Qt::Uninitialized);
            return readAll(target.get(), now.data(), length, from) && sha256(now, QByteArray()) == digest;
        };
        const qint64 midFrom = std::max(k, headAt + fHead), midTo = fSize - fTail;
        asLeft = asLeft && endHolds(headAt, fHead, undo.head.bytes, undo.newHead)
            && (midFrom >= midTo || sameBytes(target.get(), midFrom, staged.get(), midFrom - fHead + gHead, midTo - midFrom))
            && endHolds(fSize - fTail, fTail, undo.tail.bytes, undo.newTail);
    }
    if (!asLeft) {
        error = QStringLiteral("its file changed since the copy was stopped");
        return StagedOutcome::LeftAlone;
    }
    if (!(size == gSize && k == gSize)
        && (!copyOver(staged.get(), target.get(), gSize, size) || ::fsync(target.get()) != 0)) {
        error = ErrnoText(errno);
        return StagedOutcome::LeftAlone;
    }
    ::unlink(copy.path.constData());
    const qsizetype slash = copy.path.lastIndexOf('/');
    syncFolder(slash > 0 ? copy.path.left(slash) : QByteArray("/"));
    return StagedOutcome::Finished;
}

bool CommitTagWrite(const TagWrite &plan)
{
    return CommitTagWrite(plan, WriteOptions());
}

bool CommitTagWrite(const TagWrite &plan, const WriteOptions &options)
{
    return !plan.changes() || ReplaceEnds(EncodePath(plan.path), plan.headAt, plan.head, plan.tail, options);
}

bool StageTagWrite(const TagWrite &plan, const WriteOptions &options, StagedWrite &staged)
{
    staged = StagedWrite();
    return !plan.changes() || StageEnds(EncodePath(plan.path), plan.headAt, plan.head, plan.tail, options, staged);
}

bool SaveReplacedBytes(const TagWrite &plan, UndoWrite &undo, QString &error)
{
    undo = UndoWrite();
    const qint64 oldHead = plan.head.change ? plan.head.old : 0;
    const qint64 oldTail = plan.tail.change ? plan.tail.old : 0;
    const TagWrite::Replaced &kept = plan.replaced;
    QByteArray head, tail;
    // The replaced ends must lie inside the file as it was seen.
    const auto fits = [&](qint64 size) {
        if (plan.headAt >= 0 && plan.headAt + oldHead + oldTail <= size)
            return true;
        error = QStringLiteral("changed by another program since its tags were read");
        return false;
    };
    if (kept.known && kept.from.valid() && kept.head.size() == oldHead && kept.tail.size() == oldTail) {
        // The load's own bytes: the file is not read again. Should it have changed since,
        // the write finds it so (its identity, then these bytes, under its lock).
        undo.before = kept.from;
        if (!fits(kept.from.size))
            return false;
        head = kept.head;
        tail = kept.tail;
    } else {
        const Fd fd(::open(EncodePath(plan.path).constData(), O_RDONLY | O_CLOEXEC));
        struct stat st {};
        if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
            error = ErrnoText(errno);
            return false;
        }
        undo.before = identityFrom(st);
        if (!fits(st.st_size))
            return false;
        head = QByteArray(oldHead, Qt::Uninitialized);
        tail = QByteArray(oldTail, Qt::Uninitialized);
        if (!readAll(fd.get(), head.data(), oldHead, plan.headAt)
            || !readAll(fd.get(), tail.data(), oldTail, st.st_size - oldTail)) {
            error = ErrnoText(errno);
            return false;
        }
    }
    const qint64 size = undo.before.size;
    undo.headAt = plan.headAt;
    undo.head = FileEnd{plan.head.change, head, plan.head.change ? qint64(plan.head.bytes.size()) : 0};
    undo.tail = FileEnd{plan.tail.change, tail, plan.tail.change ? qint64(plan.tail.bytes.size()) : 0};
    undo.newSize = size - oldHead - oldTail + undo.head.old + undo.tail.old;
    undo.newEnds = sha256(plan.head.change ? plan.head.bytes : QByteArray(),
                          plan.tail.change ? plan.tail.bytes : QByteArray());
    if (plan.head.change)
        undo.newHead = sha256(plan.head.bytes, QByteArray());
    if (plan.tail.change)
        undo.newTail = sha256(plan.tail.bytes, QByteArray());
    return true;
}

bool HoldsPlannedWrite(const QByteArray &name, const UndoWrite &undo)
{
    const Fd fd(::open(name.constData(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || st.st_size != undo.newSize)
        return false;
    QByteArray head(undo.head.old, Qt::Uninitialized), tail(undo.tail.old, Qt::Uninitialized);
    return readAll(fd.get(), head.data(), undo.head.old, undo.headAt)
        && readAll(fd.get(), tail.data(), undo.tail.old, st.st_size - undo.tail.old)
        && sha256(head, tail) == undo.newEnds;
}

bool HoldsSavedBytes(const QByteArray &name, const UndoWrite &undo)
{
    const Fd fd(::open(name.constData(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || st.st_size != undo.before.size)
        return false;
    const qint64 headSize = undo.head.bytes.size(), tailSize = undo.tail.bytes.size();
    QByteArray head(headSize, Qt::Uninitialized), tail(tailSize, Qt::Uninitialized);
    return readAll(fd.get(), head.data(), headSize, undo.headAt)
        && readAll(fd.get(), tail.data(), tailSize, st.st_size - tailSize) && head == undo.head.bytes
        && tail == undo.tail.bytes;
}

bool HoldsPartWrite(const QByteArray &name, UndoWrite &undo)
{
    // Only a write in place has two steps that a kill can come between: its head keeps
    // its size, and the file its inode.
    if (!undo.changes() || (undo.head.change && (undo.newHead.isEmpty() || undo.head.old != undo.head.bytes.size()))
        || (undo.tail.change && undo.newTail.isEmpty()))
        return false;
    const Fd fd(::open(name.constData(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || st.st_dev != undo.before.dev || st.st_ino != undo.before.ino)
        return false;
    bool headNew = false;
    if (undo.head.change) {
        QByteArray head(undo.head.old, Qt::Uninitialized);
        if (!readAll(fd.get(), head.data(), head.size(), undo.headAt))
            return false;
        headNew = sha256(head, QByteArray()) == undo.newHead;
        if (!headNew && head != undo.head.bytes)
            return false;
    }
    // The tail decides the size: the old tail with the old size, or the new one with the new.
    bool tailNew = false;
    if (undo.tail.change) {
        const qint64 oldSize = undo.before.size;
        const auto endIs = [&](qint64 length, const auto &matches) {
            QByteArray tail(length, Qt::Uninitialized);
            return length <= st.st_size && readAll(fd.get(), tail.data(), length, st.st_size - length) && matches(tail);
        };
        // A power cut can keep a file's new length without the bytes written into it: an
        // appended tag then reads as zeros, and is undone like the tag itself.
        const auto newOrZeros = [&](const QByteArray &t) {
            return sha256(t, QByteArray()) == undo.newTail
                || (undo.newSize > oldSize && t.count('\0') == t.size()
                    && (undo.tail.bytes.isEmpty() || t.size() <= undo.newSize - oldSize));
        };
        if (st.st_size == undo.newSize && endIs(undo.tail.old, newOrZeros))
            tailNew = true;
        else if (st.st_size != oldSize
                 || !endIs(undo.tail.bytes.size(), [&](const QByteArray &t) { return t == undo.tail.bytes; }))
            return false;
    } else if (st.st_size != undo.newSize) {
        return false;
    }
    if (!headNew && !tailNew)
        return false; // the old bytes: nothing of the write is in the file
    undo.head.change = undo.head.change && headNew;
    undo.tail.change = undo.tail.change && tailNew;
    return true;
}

bool RestoreWrite(const QByteArray &name, const UndoWrite &undo, const FileIdentity *expect, QString &error,
                  const std::function<void()> &beforeSwap, const std::function<bool(const StagedCopy &)> &onStaged,
                  WriteLog *log, const std::function<void()> &afterWrite)
{
    // Everything but the bytes goes through this descriptor (or the write's own): a file
    // put at the name by another program meanwhile gets no mode, owner or time of ours.
    const Fd fd(::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
        error = ErrnoText(errno);
        return false;
    }
    const FileIdentity now = identityFrom(st);
    if (!S_ISREG(st.st_mode)) {
        error = QStringLiteral("not a regular file");
        return false;
    }
    if (expect && !now.sameFileAs(*expect)) {
        error = QStringLiteral("changed by another program since the run");
        return false;
    }
    const FileIdentity &was = undo.before;
    if (undo.changes()) {
        // A file the run made read-only takes the old bytes all the same.
        const bool madeWritable = !(now.mode & S_IWUSR);
        if (madeWritable && ::fchmod(fd.get(), now.mode | S_IWUSR) != 0) {
            error = ErrnoText(errno);
            return false;
        }
        WriteOptions options;
        options.expect = expect;
        options.checkTags = false;
        options.error = &error;
        options.beforeSwap = beforeSwap;
        options.onStaged = onStaged;
        options.log = log;
        options.attributes = &was;
        if (!ReplaceEnds(name, undo.headAt, undo.head, undo.tail, options)) {
            // (The old mode back, unless the write gave the file its own already.)
            struct stat after {};
            if (madeWritable && ::fstat(fd.get(), &after) == 0 && (after.st_mode & 07777) == (now.mode | S_IWUSR))
                ::fchmod(fd.get(), now.mode);
            return false;
        }
    } else {
        // The bytes are back already (an undo stopped after them): the rest, on disk
        // before undo records the file as restored.
        if (!giveAttributes(fd.get(), was, error))
            return false;
        if (::fsync(fd.get()) != 0) {
            error = ErrnoText(errno);
            return false;
        }
    }
    if (log)
        log->synced(name);
    if (afterWrite)
        afterWrite();
    return true;
}

} // namespace orv
