#include "cli/RecordFormat.h"

#include "tags/TagAccess.h"

namespace orv::cli {

namespace {

QString boolText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

} // namespace

QJsonObject recordToJson(const TagRecord &r)
{
    QJsonObject o;
    o.insert(QLatin1String("v1tov2copy"), r.v1tov2copy);
    o.insert(QLatin1String("v2tov1copy"), r.v2tov1copy);
    o.insert(QLatin1String("V1MODIFY"), r.V1MODIFY);
    o.insert(QLatin1String("V2MODIFY"), r.V2MODIFY);
    o.insert(QLatin1String("V1TAGEXIST"), r.V1TAGEXIST);
    o.insert(QLatin1String("V2TAGEXIST"), r.V2TAGEXIST);
    o.insert(QLatin1String("v1Artist"), r.v1Artist.trimmed());
    o.insert(QLatin1String("v1title"), r.v1title.trimmed());
    o.insert(QLatin1String("v1Album"), r.v1Album.trimmed());
    o.insert(QLatin1String("v1Genre"), int(r.v1Genre));
    o.insert(QLatin1String("v1Year"), r.v1Year.trimmed());
    o.insert(QLatin1String("v1Track"), r.v1Track.trimmed());
    o.insert(QLatin1String("v2artist"), r.v2artist.trimmed());
    o.insert(QLatin1String("v2title"), r.v2title.trimmed());
    o.insert(QLatin1String("v2album"), r.v2album.trimmed());
    o.insert(QLatin1String("v2genre"), r.v2genre.trimmed());
    o.insert(QLatin1String("v2year"), r.v2year.trimmed());
    o.insert(QLatin1String("v2track"), r.v2track.trimmed());
    return o;
}

QStringList recordFieldLines(const TagRecord &r, int version)
{
    if (version == 1) {
        return {QStringLiteral("TagPresent=") + boolText(r.V1TAGEXIST),
                QStringLiteral("Track=") + r.v1Track.trimmed(),
                QStringLiteral("Title=") + r.v1title.trimmed(),
                QStringLiteral("Artist=") + r.v1Artist.trimmed(),
                QStringLiteral("Album=") + r.v1Album.trimmed(),
                QStringLiteral("Year=") + r.v1Year.trimmed(),
                QStringLiteral("Genre=") + GenreName(r.v1Genre)};
    }
    return {QStringLiteral("TagPresent=") + boolText(r.V2TAGEXIST),
            QStringLiteral("Track=") + r.v2track.trimmed(),
            QStringLiteral("Title=") + r.v2title.trimmed(),
            QStringLiteral("Artist=") + r.v2artist.trimmed(),
            QStringLiteral("Album=") + r.v2album.trimmed(),
            QStringLiteral("Year=") + r.v2year.trimmed(),
            QStringLiteral("Genre=") + r.v2genre.trimmed()};
}

QStringList recordToText(const TagRecord &record, int indent)
{
    const QString outer(indent, QLatin1Char(' '));
    const QString inner(indent + 2, QLatin1Char(' '));
    QStringList lines;
    for (int version : {1, 2}) {
        lines << outer + (version == 1 ? QStringLiteral("ID3v1") : QStringLiteral("ID3v2"));
        for (const QString &line : recordFieldLines(record, version))
            lines << inner + line;
    }
    return lines;
}

} // namespace orv::cli
