#include "cli/RecordFormat.h"

#include "platform/JsonText.h"
#include "platform/PathCodec.h"
#include "tags/TagAccess.h"
#include "tags/TagFields.h"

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
    for (const TagFieldInfo &f : TagFields()) {
        if (f.v1Text)
            appendJsonField(out, f.v1Key, r.*f.v1Text);
        else
            out += QLatin1Char('"') + QLatin1String(f.v1Key) + QLatin1String("\":") + QString::number(r.v1Genre)
                + QLatin1Char(',');
    }
    for (const TagFieldInfo &f : TagFields())
        appendJsonField(out, f.v2Key, r.*f.v2Text);
    out.chop(1);
    out += QLatin1Char('}');
}

QStringList recordFieldLines(const TagRecord &r, int version)
{
    const bool v1 = version == 1;
    QStringList lines{QStringLiteral("TagPresent=") + boolText(v1 ? r.V1TAGEXIST : r.V2TAGEXIST)};
    for (const TagField field : ReportOrder) {
        const TagFieldInfo &f = FieldInfo(field);
        const QString value = !v1 ? (r.*f.v2Text).trimmed() : f.v1Text ? (r.*f.v1Text).trimmed() : GenreName(r.v1Genre);
        lines << f.label + QLatin1Char('=') + value;
    }
    return lines;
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
