#include "tags/TagFields.h"

namespace orv {

const std::array<TagFieldInfo, 6> &TagFields()
{
    using F = TagField;
    using R = TagRecord;
    static const std::array<TagFieldInfo, 6> rows = {{
        {F::Artist, QLatin1StringView("Artist"), QLatin1StringView("artist"), "v1Artist", "v2artist", &R::v1Artist, &R::v2artist, QStringLiteral("TPE1"), 30,
         R::V1ClippedArtist, R::V2UnreadableArtist},
        {F::Title, QLatin1StringView("Title"), QLatin1StringView("title"), "v1title", "v2title", &R::v1title, &R::v2title, QStringLiteral("TIT2"), 30,
         R::V1ClippedTitle, R::V2UnreadableTitle},
        {F::Album, QLatin1StringView("Album"), QLatin1StringView("album"), "v1Album", "v2album", &R::v1Album, &R::v2album, QStringLiteral("TALB"), 30,
         R::V1ClippedAlbum, R::V2UnreadableAlbum},
        {F::Genre, QLatin1StringView("Genre"), QLatin1StringView("genre"), "v1Genre", "v2genre", nullptr, &R::v2genre, QStringLiteral("TCON"), 0,
         0, R::V2UnreadableGenre},
        {F::Year, QLatin1StringView("Year"), QLatin1StringView("year"), "v1Year", "v2year", &R::v1Year, &R::v2year, QStringLiteral("TYER"), 4,
         R::V1ClippedYear, R::V2UnreadableYear},
        {F::Track, QLatin1StringView("Track"), QLatin1StringView("track"), "v1Track", "v2track", &R::v1Track, &R::v2track, QStringLiteral("TRCK"), 0,
         0, R::V2UnreadableTrack},
    }};
    return rows;
}

const TagFieldInfo &FieldInfo(TagField field)
{
    return TagFields()[static_cast<size_t>(field)];
}

std::optional<TagField> FieldByName(QStringView name)
{
    for (const TagFieldInfo &info : TagFields()) {
        if (name.compare(info.name, Qt::CaseInsensitive) == 0)
            return info.field;
    }
    return std::nullopt;
}

} // namespace orv
