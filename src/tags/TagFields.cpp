/*
 * Builds the table of field descriptions once, as a function-local static, and answers lookups
 * into it: FieldInfo indexes it by a field's enumerator, and FieldByName searches it by the
 * lower-case name. The rows must stay in the TagField enumerators' order, because FieldInfo uses
 * the enumerator as the row index. A row out of place makes every lookup of that field return
 * another field's description.
 */
#include "tags/TagFields.h"

namespace orv {

const std::array<TagFieldInfo, TagFieldCount> &TagFields()
{
    using F = TagField;
    using R = TagRecord;
    // Each row lists TagFieldInfo's members in order. Genre has a null v1Text and a v1Width of 0
    // because the record keeps its ID3v1 value as the number v1Genre. The rows with a null v1Key
    // have no ID3v1 field at all, so their ID3v1 members are null or 0.
    static const std::array<TagFieldInfo, TagFieldCount> rows = {{
        {F::Artist, QLatin1StringView("Artist"), QLatin1StringView("artist"), "v1Artist", "v2artist", &R::v1Artist, &R::v2artist, QStringLiteral("TPE1"), 30,
         R::V1ClippedArtist, R::V2UnreadableArtist, "artist", true},
        {F::Title, QLatin1StringView("Title"), QLatin1StringView("title"), "v1title", "v2title", &R::v1title, &R::v2title, QStringLiteral("TIT2"), 30,
         R::V1ClippedTitle, R::V2UnreadableTitle, "title", true},
        {F::Album, QLatin1StringView("Album"), QLatin1StringView("album"), "v1Album", "v2album", &R::v1Album, &R::v2album, QStringLiteral("TALB"), 30,
         R::V1ClippedAlbum, R::V2UnreadableAlbum, "album", true},
        {F::Genre, QLatin1StringView("Genre"), QLatin1StringView("genre"), "v1Genre", "v2genre", nullptr, &R::v2genre, QStringLiteral("TCON"), 0,
         0, R::V2UnreadableGenre, "genre", true},
        {F::Year, QLatin1StringView("Year"), QLatin1StringView("year"), "v1Year", "v2year", &R::v1Year, &R::v2year, QStringLiteral("TYER"), 4,
         R::V1ClippedYear, R::V2UnreadableYear, "year", true},
        {F::Track, QLatin1StringView("Track"), QLatin1StringView("track"), "v1Track", "v2track", &R::v1Track, &R::v2track, QStringLiteral("TRCK"), 0,
         0, R::V2UnreadableTrack, "track", true},
        {F::AlbumArtist, QLatin1StringView("Album Artist"), QLatin1StringView("albumartist"), nullptr, "v2albumartist", nullptr,
         &R::v2albumartist, QStringLiteral("TPE2"), 0, 0, R::V2UnreadableAlbumArtist, "album-artist", false},
        {F::Disc, QLatin1StringView("Disc"), QLatin1StringView("disc"), nullptr, "v2disc", nullptr, &R::v2disc,
         QStringLiteral("TPOS"), 0, 0, R::V2UnreadableDisc, "disc", false},
        {F::Comment, QLatin1StringView("Comment"), QLatin1StringView("comment"), "v1Comment", "v2comment", &R::v1Comment,
         &R::v2comment, QStringLiteral("COMM"), 30, R::V1ClippedComment, R::V2UnreadableComment, "comment", false},
        {F::Composer, QLatin1StringView("Composer"), QLatin1StringView("composer"), nullptr, "v2composer", nullptr,
         &R::v2composer, QStringLiteral("TCOM"), 0, 0, R::V2UnreadableComposer, "composer", false},
        {F::Compilation, QLatin1StringView("Compilation"), QLatin1StringView("compilation"), nullptr, "v2compilation",
         nullptr, &R::v2compilation, QStringLiteral("TCMP"), 0, 0, R::V2UnreadableCompilation, "compilation", false},
    }};
    return rows;
}

const TagFieldInfo &FieldInfo(TagField field)
{
    // The enumerator is the row index: TagField::Disc has the value 7, and row 7 is the Disc row.
    // The field must be one of the eleven enumerators.
    return TagFields()[static_cast<size_t>(field)];
}

std::optional<TagField> FieldByName(QStringView name)
{
    // A linear scan of the eleven rows that compares against name, not label. "ALBUMARTIST" finds
    // AlbumArtist, but "Album Artist" finds nothing.
    for (const TagFieldInfo &info : TagFields()) {
        if (name.compare(info.name, Qt::CaseInsensitive) == 0)
            return info.field;
    }
    // An empty or unknown name gives no field.
    return std::nullopt;
}

} // namespace orv
