#pragma once

#include "platform/JsonText.h"
#include "tags/TagRecord.h"

#include <QString>
#include <QStringList>

namespace orv::cli {

// JSON written straight into a line (strings and paths: platform/JsonText.h): a
// "key":value pair followed by a comma, and a tag record as an object (the six flags as
// booleans, v1Genre as a number, the twelve texts with leading and trailing blanks removed;
// keys are the record's field names).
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
