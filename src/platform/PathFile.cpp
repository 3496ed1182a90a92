/*
 * Performs file-system calls on program paths by passing EncodePath's exact bytes to POSIX calls,
 * and decodes results such as getcwd and realpath back with DecodePath. OpenFile and ReadWholeFile
 * open the descriptor themselves and only then hand it to a QFile with AutoCloseHandle.
 * ExactPathOf goes the other way, matching names that Qt decoded against raw directory entries to
 * recover the exact bytes.
 */
#include "platform/PathFile.h"

#include "platform/PathCodec.h"

#include <QDir>

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace orv {

bool StatPath(const QString &path, struct stat &st)
{
    return !path.isEmpty() && ::stat(EncodePath(path).constData(), &st) == 0;
}

bool IsRegularFile(const QString &path)
{
    struct stat st {};
    return StatPath(path, st) && S_ISREG(st.st_mode);
}

bool IsFolder(const QString &path)
{
    struct stat st {};
    return StatPath(path, st) && S_ISDIR(st.st_mode);
}

bool OpenFile(QFile &file, const QString &path, QIODevice::OpenMode mode, QString *error)
{
    int flags = O_CLOEXEC;
    if (mode & QIODevice::WriteOnly) {
        // WriteOnly together with ReadOnly means read-write.
        flags |= (mode & QIODevice::ReadOnly) ? O_RDWR : O_WRONLY;
        if (mode & QIODevice::NewOnly)
            flags |= O_CREAT | O_EXCL;
        else if (!(mode & QIODevice::ExistingOnly))
            flags |= O_CREAT;
        if (mode & QIODevice::Append)
            flags |= O_APPEND;
        else if ((mode & QIODevice::Truncate) || !(mode & QIODevice::ReadOnly))
            flags |= O_TRUNC; // QFile truncates a write-only open as well
    } else {
        flags |= O_RDONLY;
    }
    int fd = -1;
    // A NUL would cut the encoded C string short and name a different path, so such a path fails
    // as if it did not exist.
    if (!path.isEmpty() && !path.contains(QChar(0))) {
        do
            fd = ::open(EncodePath(path).constData(), flags, 0666);
        while (fd < 0 && errno == EINTR);
    } else {
        errno = ENOENT;
    }
    if (fd < 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // Creation and truncation were already done by open(), so QFile only gets the access flags.
    QIODevice::OpenMode qtMode = mode & (QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered);
    if (!file.open(fd, qtMode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool ReadWholeFile(const QString &path, QByteArray &bytes, qint64 limit)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        return false;
    // Opened without waiting: opening a pipe that nobody writes to would block for ever.
    // Only a regular file is read (a folder cannot be, a device such as /dev/zero would
    // never end); the descriptor is made blocking again for the read itself.
    int fd;
    do
        fd = ::open(EncodePath(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    struct stat st {};
    // The size is checked before reading; clearing O_NONBLOCK restores blocking reads once the
    // file is known to be regular.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > limit
        || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return false;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    bytes = file.readAll();
    // The file can grow between fstat and the read, so the limit is checked again on what was
    // actually read.
    return file.error() == QFileDevice::NoError && bytes.size() <= limit;
}

QString CurrentFolder()
{
    char buffer[PATH_MAX];
    // getcwd fails (ERANGE, for example) when the folder's path does not fit PATH_MAX, giving an
    // empty result.
    return ::getcwd(buffer, sizeof buffer) ? DecodePath(QByteArray(buffer)) : QString();
}

QString AbsolutePath(const QString &path)
{
    if (path.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(path);
    return QDir::cleanPath(CurrentFolder() + QLatin1Char('/') + path);
}

QString CanonicalPath(const QString &path)
{
    if (path.isEmpty())
        return QString();
    // With a null buffer realpath allocates the result, which is freed only after it has been
    // decoded.
    char *real = ::realpath(EncodePath(path).constData(), nullptr);
    if (!real)
        return QString();
    const QString result = DecodePath(QByteArray(real));
    std::free(real);
    return result;
}

QString ExactPathOf(const QString &qtPath)
{
    struct stat st {};
    if (!qtPath.contains(QChar(0xFFFD)) || ::lstat(EncodePath(qtPath).constData(), &st) == 0)
        return qtPath;
    // For "/a/b" the first name is empty, so the lookup of "a" opens "/"; a relative path starts
    // its lookups in ".".
    const QStringList names = qtPath.split(QLatin1Char('/'));
    QString exact;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString &name = names.at(i);
        if (i > 0)
            exact += QLatin1Char('/');
        if (!name.contains(QChar(0xFFFD))) {
            exact += name;
            continue;
        }
        DIR *dir = ::opendir(exact.isEmpty() ? "." : EncodePath(exact).constData());
        if (!dir)
            return qtPath;
        QString found;
        int matches = 0;
        while (const dirent *entry = ::readdir(dir)) {
            const QByteArray raw(entry->d_name);
            // An entry matches when Qt's decoding of its raw bytes equals the name; DecodePath
            // then keeps the exact bytes.
            if (QFile::decodeName(raw) == name) {
                found = DecodePath(raw);
                ++matches;
            }
        }
        ::closedir(dir);
        // Several entries can decode to the same U+FFFD form, for example names differing only in
        // their invalid bytes, so anything but exactly one match returns the input path.
        if (matches != 1)
            return qtPath;
        exact += found;
    }
    return exact;
}

} // namespace orv
