#pragma once

#include <QFile>
#include <QString>

#include <sys/stat.h>

namespace orv {

// File-system calls on a path of the program (a QString from DecodePath), through the
// path's exact bytes. QFile, QFileInfo and QDir convert a name that is not UTF-8 into
// another name, so none of them is handed such a path directly.

// stat() of the path, links followed; false when it cannot be examined.
bool StatPath(const QString &path, struct stat &st);
// The path names a regular file (links followed) that can be examined.
bool IsRegularFile(const QString &path);
// The path names a folder (links followed) that can be examined.
bool IsFolder(const QString &path);

// Opens file on the path's exact bytes. mode: ReadOnly; WriteOnly with Truncate, Append,
// NewOnly or ExistingOnly as QFile takes them; Unbuffered passes through. On failure
// error (when given) gets the system's reason.
bool OpenFile(QFile &file, const QString &path, QIODevice::OpenMode mode, QString *error = nullptr);
// The whole of a regular file of at most limit bytes; false otherwise, at once: a pipe,
// a device or a folder is refused without waiting for anything to be written to it.
bool ReadWholeFile(const QString &path, QByteArray &bytes, qint64 limit);

// The path made absolute against the current folder (exact bytes of both); "." and ".."
// and doubled "/" removed as QDir::cleanPath does.
QString AbsolutePath(const QString &path);
// The path with every link and "." or ".." resolved; empty when it does not exist.
QString CanonicalPath(const QString &path);
// The current folder; empty when it cannot be told.
QString CurrentFolder();

// A path that came through Qt's own file-name decoding (a file dialog's answer), which
// turns bytes that are not UTF-8 into U+FFFD, back to the exact path: each such name is
// looked up among its folder's entries. The path unchanged when it exists as it is, or
// when a name matches no entry or more than one.
QString ExactPathOf(const QString &qtPath);

} // namespace orv
