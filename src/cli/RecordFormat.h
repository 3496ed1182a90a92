#pragma once

#include "tags/TagRecord.h"

#include <QString>
#include <QStringList>

namespace orv::cli {

// JSON written straight into a line: a string with its escapes, a "key":value pair
// followed by a comma, and a tag record as an object (the six flags as booleans, v1Genre
// as a number, the twelve texts with leading and trailing blanks removed; keys are the
// record's field names).
void appendJsonString(QString &out, const QString &text);
// A path in the JSON form of PathCodec.h: "key":text, and "key_bytes":base64 for a path
// that is not UTF-8; followed by a comma.
void appendJsonPath(QString &out, const char *key, const QString &path);
void appendJsonField(QString &out, const char *key, bool value);
void appendJsonField(QString &out, const char *key, const FixedText &value);
void appendRecordJson(QString &out, const TagRecord &record);

// The seven "Label=value" lines of one tag version (1 or 2), as the test report shows them:
// TagPresent, Track, Title, Artist, Album, Year, Genre (ID3v1: the genre number's name).
QStringList recordFieldLines(const TagRecord &record, int version);

// The record as text: "ID3v1", its seven lines, "ID3v2", its seven lines. The version
// lines are indented by indent spaces, the field lines by two more.
QStringList recordToText(const TagRecord &record, int indent);

} // namespace orv::cli
