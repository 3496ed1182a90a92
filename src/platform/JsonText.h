#pragma once

#include <QString>

namespace orv {

// JSON written straight into a line: building JSON objects first cost more per file than
// reading the file's tags. A string gets its escapes (quotes, backslashes, control
// characters, and a lone surrogate as \uXXXX so it reads back as it was).
void AppendJsonString(QString &out, const QString &text);
// A path in the JSON form of PathCodec.h: "key":text, and "key_bytes":base64 for a path
// that is not UTF-8; followed by a comma.
void AppendJsonPath(QString &out, const char *key, const QString &path);

} // namespace orv
