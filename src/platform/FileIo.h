#pragma once

// Descriptor-level reads, writes and copies shared by the file replacement code
// (platform/FileReplace.cpp, platform/ReplaceUndo.cpp); not a public interface.

#include "platform/Digest.h"
#include "platform/FileReplace.h"

#include <QByteArray>

struct stat;

namespace orv::io {

// How a read, write or copy ended: whole, a system error, or a source that ended before
// the bytes asked for (the file got shorter under us: no system error to name).
struct Result {
    int error = 0;
    bool shrunk = false;
    explicit operator bool() const { return error == 0 && !shrunk; }
    static Result ok() { return {}; }
    static Result fromErrno(); // the errno of the call that just failed
    static Result shorter() { return {0, true}; }
};
// A system call's result (0 or -1 with errno) as a Result.
Result sys(int rc);

constexpr qint64 CopyBufferSize = qint64(1) << 20;

Result writeAll(int fd, const char *data, qint64 size, qint64 at);
Result readAll(int fd, char *data, qint64 size, qint64 at);
// Copies length bytes: in the kernel where it can, else through one large buffer.
Result copyBytes(int from, qint64 fromAt, int to, qint64 toAt, qint64 length);
// The same into a new file whose size is set, leaving out the holes of a sparse source.
Result copySparse(int from, qint64 fromAt, int to, qint64 toAt, qint64 length);
// A whole staged file over a file in place, holes punched where it has holes; the file is
// then cut to size.
Result copyOver(int staged, int target, qint64 size, qint64 targetSize);
// Whether the file holds exactly these bytes at this offset.
bool holdsAt(int fd, qint64 at, const QByteArray &bytes);
// A digest of a file's first size bytes; empty when they cannot be read.
QByteArray digestOf(int fd, qint64 size, DigestKind kind);

FileIdentity identityFrom(const struct stat &st);
bool lockFile(int fd);
void syncFolder(const QByteArray &folder);
// Gives a file, through its descriptor, the permission bits, owner and modification time
// of an identity.
ReplaceError giveAttributes(int fd, const FileIdentity &was);
// Sets a file's modification time (nanoseconds since 1970) through its descriptor.
bool setModificationTime(int fd, qint64 mtimeNs);

} // namespace orv::io
