#include "cli/RecordFormat.h"

#include "platform/JsonText.h"
#include "platform/PathCodec.h"
#include "tags/TagAccess.h"

namespace orv::cli {

namespace {

QString boolText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

} // namespace

void appendJsonField(QString &out, const char *key, bool value)
{
    out += QLatin1Char('"') + QLatin1String(key) + QLatin1String("\":")
        + (value ? QLatin1String("true") : QLatin1String("false")) + QLatin1Char(',');
}

void appendJsonField(QString &out, const char *key, const FixedText &value)
{
    out += QLatin1Char('"') + QLatin1String(key) + QLatin1String("\":");
    AppendJsonString(out, value.trimmed());
    out += QLatin1Char(',');
}

void appendRecordJson(QString &out, const TagRecord &r)
{
    out += QLatin1Char('{');
    appendJsonField(out, "v1tov2copy", r.v1tov2copy);
    appendJsonField(out, "v2tov1copy", r.v2tov1copy);
    appendJsonField(out, "V1MODIFY", r.V1MODIFY);
    appendJsonField(out, "V2MODIFY", r.V2MODIFY);
    appendJsonField(out, "V1TAGEXIST", r.V1TAGEXIST);
    appendJsonField(out, "V2TAGEXIST", r.V2TAGEXIST);
    appendJsonField(out, "v1Artist", r.v1Artist);
    appendJsonField(out, "v1title", r.v1title);
    appendJsonField(out, "v1Album", r.v1Album);
    out += QLatin1String("\"v1Genre\":") + QString::number(r.v1Genre) + QLatin1Char(',');
    appendJsonField(out, "v1Year", r.v1Year);
    appendJsonField(out, "v1Track", r.v1Track);
    appendJsonField(out, "v2artist", r.v2artist);
    appendJsonField(out, "v2title", r.v2title);
    appendJsonField(out, "v2album", r.v2album);
    appendJsonField(out, "v2genre", r.v2genre);
    appendJsonField(out, "v2year", r.v2year);
    appendJsonField(out, "v2track", r.v2track);
    out.chop(1);
    out += QLatin1Char('}');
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
