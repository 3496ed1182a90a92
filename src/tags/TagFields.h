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

enum class TagField : uint8_t {
    Artist, Title, Album, Genre, Year, Track,
    // ID3v2 fields beyond the script record's six; of them only the comment has an ID3v1 field.
    AlbumArtist, Disc, Comment, Composer, Compilation
};
inline constexpr size_t TagFieldCount = 11;

struct TagFieldInfo {
    TagField field;
    QLatin1StringView label;  // "Title": the report's and the text output's name
    QLatin1StringView name;   // "title": the field's name in name patterns and name templates
    const char *v1Key;        // "v1title": the record's own name, as JSON and journal keys;
                              // null where ID3v1 has no such field
    const char *v2Key;        // "v2title"
    FixedText TagRecord::*v1Text; // null where ID3v1 keeps a number (the genre) or nothing
    FixedText TagRecord::*v2Text;
    QString frame;            // the ID3v2 frame (2.3/2.4 name) the component is asked for
    int v1Width;              // characters an ID3v1 text field holds; 0 where it holds no text
    uint8_t v1ClippedBit;     // TagRecord::v1Clipped's bit (0: never clipped)
    uint16_t v2UnreadableBit; // TagRecord::v2Unreadable's bit
    const char *option;       // "title": the CLI's --v1-title / --v2-title
    // The script record (*.ovs) and the report's seven rows hold the field. The others
    // came later: a script cannot keep their templates, the report shows their rows only
    // where a file has the field, and a journal or job file written before them lacks
    // their keys.
    bool inScript;
};

// Every field, in the record's order (artist, title, album, genre, year, track, then album
// artist, disc, comment, composer, compilation).
const std::array<TagFieldInfo, TagFieldCount> &TagFields();
const TagFieldInfo &FieldInfo(TagField field);
// The field a pattern or template names ("title", "albumartist"; case ignored), if any.
std::optional<TagField> FieldByName(QStringView name);

// The orders the files and the report keep: frames are read and set in these orders, and
// a new tag gets its frames in the order they were set.
inline constexpr std::array<TagField, TagFieldCount> FrameReadOrder = {
    TagField::Album, TagField::Artist, TagField::Title, TagField::Year, TagField::Genre, TagField::Track,
    TagField::AlbumArtist, TagField::Disc, TagField::Comment, TagField::Composer, TagField::Compilation};
inline constexpr std::array<TagField, TagFieldCount> FrameSetOrder = {
    TagField::Title, TagField::Album, TagField::Artist, TagField::Year, TagField::Genre, TagField::Track,
    TagField::AlbumArtist, TagField::Disc, TagField::Comment, TagField::Composer, TagField::Compilation};
// The seven report rows of each version after "TagPresent"; the later fields follow them.
inline constexpr std::array<TagField, 6> ReportOrder = {TagField::Track, TagField::Title, TagField::Artist,
                                                        TagField::Album, TagField::Year,  TagField::Genre};

} // namespace orv
