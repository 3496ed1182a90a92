#pragma once

#include <QByteArray>
#include <QString>

namespace orv {

// A path on Linux is a sequence of bytes, not always valid UTF-8 (names from older systems
// are often Latin-1). Paths travel through the program as QString decoded with DecodePath:
// valid UTF-8 as text, every other byte b as the lone surrogate U+DC00+b. EncodePath gives
// the exact bytes back, so the round trip never changes a path. Every call that hands a
// path to the file system takes EncodePath's bytes (QFile::encodeName would turn such a
// character into "?" and open another file, or none).
QString DecodePath(const QByteArray &bytes);
QByteArray EncodePath(const QString &path);

// The path for people to read: every byte that is not text shown as U+FFFD.
QString DisplayPath(const QString &path);

// Whether the path holds bytes that are not text.
bool HasRawBytes(const QString &path);

} // namespace orv
