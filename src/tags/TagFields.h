#pragma once

// The fields of a tag record as data: one row a field, walked by reading, writing, copying,
// the report, the JSON and the undo journal, so that a field is added as a row (and what
// only that field needs) rather than in every place that lists them.

#include "tags/TagRecord.h"

#include <QLatin1StringView>
#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <optional>

namespace orv {

enum class TagField : uint8_t { Artist, Title, Album, Genre, Year, Track };

struct TagFieldInfo {
    TagField field;
    QLatin1StringView label;  // "Title": the report's and the text output's name
    QLatin1StringView name;   // "title": the field's name in name patterns and name templates
    const char *v1Key;        // "v1title": the record's own name, as JSON and journal keys
    const char *v2Key;        // "v2title"
    FixedText TagRecord::*v1Text; // null where ID3v1 keeps a number (the genre)
    FixedText TagRecord::*v2Text;
    QString frame;            // the ID3v2 frame (2.3/2.4 name) the component is asked for
    int v1Width;              // characters an ID3v1 text field holds; 0 where it holds no text
    uint8_t v1ClippedBit;     // TagRecord::v1Clipped's bit (0: never clipped)
    uint8_t v2UnreadableBit;  // TagRecord::v2Unreadable's bit
};

// Every field, in the record's order (artist, title, album, genre, year, track).
const std::array<TagFieldInfo, 6> &TagFields();
const TagFieldInfo &FieldInfo(TagField field);
// The field a pattern or template names ("title", "albumartist"; case ignored), if any.
std::optional<TagField> FieldByName(QStringView name);

// The orders the files and the report keep: frames are read and set in these orders, and
// a new tag gets its frames in the order they were set.
inline constexpr std::array<TagField, 6> FrameReadOrder = {TagField::Album, TagField::Artist, TagField::Title,
                                                           TagField::Year,  TagField::Genre,  TagField::Track};
inline constexpr std::array<TagField, 6> FrameSetOrder = {TagField::Title, TagField::Album, TagField::Artist,
                                                          TagField::Year,  TagField::Genre, TagField::Track};
inline constexpr std::array<TagField, 6> ReportOrder = {TagField::Track, TagField::Title, TagField::Artist,
                                                        TagField::Album, TagField::Year,  TagField::Genre};

} // namespace orv
