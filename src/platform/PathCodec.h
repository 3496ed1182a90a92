#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QString>

namespace orv {

// A path on Linux is a sequence of bytes, not always valid UTF-8 (names from older systems
// are often Latin-1). Paths travel through the program as QString decoded with DecodePath:
// valid UTF-8 as text, every other byte b as the lone surrogate U+DC00+b. EncodePath gives
// the exact bytes back, so the round trip never changes a path. Every call that hands a
// path to the file system takes EncodePath's bytes (QFile::encodeName would turn such a
// character into "?" and open another file, or none).
QString DecodePath(QByteArrayView bytes);
QByteArray EncodePath(const QString &path);

// The path as valid Unicode text: every byte that is not text as U+FFFD, nothing else
// changed. Lossy for such paths; the exact bytes go along in JSON (see InsertJsonPath).
QString PathText(const QString &path);

// The path for people to read, on one line: PathText, and control characters (a newline
// or tab in a name) shown as their visible symbols U+2400..U+241F, U+2421.
QString DisplayPath(const QString &path);

// Whether the path holds bytes that are not text.
bool HasRawBytes(const QString &path);

// A folder or file name as readable text for tags: a name that is text stays as it is; a
// name holding bytes that are not UTF-8 is read as Windows-1252, the usual source of such
// names (an old Latin-1 collection), so the bytes "caf\xE9" give "café".
QString NameText(const QString &name);

// The JSON form of a path, the same wherever a path is written as JSON (journals, the
// command line's output): key holds PathText(path), the exact path whenever it is text;
// when it is not, key + "_bytes" holds its exact bytes in base64 as well.
//   {"path":"/m/caf\uFFFD.mp3","path_bytes":"L20vY2Fm6S5tcDM="}
QByteArray PathBytesBase64(const QString &path); // empty for a path that is text
void InsertJsonPath(QJsonObject &object, const QString &key, const QString &path);
// The path back from that form; an empty text when key is missing or not a string, or
// key + "_bytes" is present and not base64.
QString JsonPath(const QJsonObject &object, const QString &key);

} // namespace orv
