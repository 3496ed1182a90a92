#pragma once

#include "tags/TagRecord.h"

#include <QJsonObject>
#include <QStringList>

namespace orv::cli {

// A tag record as JSON: the six flags as booleans, v1Genre as a number, the twelve texts
// with leading and trailing blanks removed; keys are the record's field names.
QJsonObject recordToJson(const TagRecord &record);

// The seven "Label=value" lines of one tag version (1 or 2), as the test report shows them:
// TagPresent, Track, Title, Artist, Album, Year, Genre (ID3v1: the genre number's name).
QStringList recordFieldLines(const TagRecord &record, int version);

// The record as text: "ID3v1", its seven lines, "ID3v2", its seven lines. The version
// lines are indented by indent spaces, the field lines by two more.
QStringList recordToText(const TagRecord &record, int indent);

} // namespace orv::cli
