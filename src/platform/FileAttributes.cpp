/*
 * Reads and sets the read-only attribute through POSIX permission bits, paths turned into native
 * bytes by EncodePath; only the owner write bit decides what is read.
 */
#include "platform/FileAttributes.h"

#include "platform/PathCodec.h"

#include <sys/stat.h>
#include <sys/types.h>

namespace orv {

int FileAttributes(const QString &path)
{
    struct stat st {};
    const QByteArray native = EncodePath(path);
    if (::stat(native.constData(), &st) != 0)
        return -1;
    return (st.st_mode & S_IWUSR) ? Attr::None : Attr::ReadOnly;
}

bool SetFileAttributes(const QString &path, int value)
{
    struct stat st {};
    const QByteArray native = EncodePath(path);
    if (::stat(native.constData(), &st) != 0)
        return false;
    // Only permission, set-ID and sticky bits are kept, so chmod gets no file type bits.
    mode_t mode = st.st_mode & 07777;
    if (value & Attr::ReadOnly) {
        mode &= ~(S_IWUSR | S_IWGRP | S_IWOTH);
    } else {
        // Writable again for the owner; group and other keep what they had.
        mode |= S_IWUSR;
    }
    return ::chmod(native.constData(), mode) == 0;
}

} // namespace orv
