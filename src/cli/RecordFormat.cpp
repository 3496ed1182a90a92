/*
 * Turns a tag record into output: JSON objects built by appending "key":value pairs, each followed
 * by a comma, and plain text lines taken from the test report's rows. appendRecordJson uses both
 * appendJsonField overloads and drops the last comma at the end. recordToText calls
 * recordFieldLines once for each tag version.
 */
#include "cli/RecordFormat.h"

#include "platform/JsonText.h"
#include "platform/PathCodec.h"
#include "run/TestReport.h"
#include "tags/TagAccess.h"
#include "tags/TagFields.h"

namespace orv::cli {

namespace {

// Capitalised words, used only in the TagPresent text line. JSON booleans stay lower case.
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

// Key order is the six flags, then every v1 field, then every v2 field. For a field with no v1
// text and a v1 key, the key gets the numeric v1Genre.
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
        else if (f.v1Key)
            out += QLatin1Char('"') + QLatin1String(f.v1Key) + QLatin1String("\":") + QString::number(r.v1Genre)
                + QLatin1Char(',');
    }
    for (const TagFieldInfo &f : TagFields())
        appendJsonField(out, f.v2Key, r.*f.v2Text);
    // Removes the comma left by the last field. There are always at least the six flag pairs, so a
    // comma is there to remove.
    out.chop(1);
    out += QLatin1Char('}');
}

QStringList recordFieldLines(const TagRecord &r, int version)
{
    const bool v1 = version == 1;
    QStringList lines{QStringLiteral("TagPresent=") + boolText(v1 ? r.V1TAGEXIST : r.V2TAGEXIST)};
    // The report's rows: the six, then the later fields the record holds.
    const LaterRows later = LaterRowsOf(r, r);
    const int rows = TestReportModel::RowCount(version, later);
    // Starts at row 1, so row 0 is never read. The TagPresent line built above takes its place.
    for (int row = 1; row < rows; ++row)
        lines << FieldInfo(*TestReportModel::RowField(version, row, later)).label + QLatin1Char('=')
                + TestReportModel::FieldValue(r, version, row, later);
    return lines;
}

QStringList recordToText(const TagRecord &record, int indent)
{
    // With indent 2, the version line is "  ID3v1" and each field line gets four spaces, as in "
    // TagPresent=True".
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
