/*
 * Writes JSON text by appending straight onto a caller's QString rather than building a document
 * first. AppendJsonString escapes one string and AppendJsonPath writes a path's key pair using
 * PathCodec, leaving a trailing comma for the caller's next member.
 */
#include "platform/JsonText.h"

#include "platform/PathCodec.h"

namespace orv {

void AppendJsonString(QString &out, const QString &text)
{
    out += QLatin1Char('"');
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        switch (c.unicode()) {
        case '"':
            out += QLatin1String("\\\"");
            break;
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        default: {
            // A high surrogate followed by a low one is a valid pair and is copied unescaped;
            // either half alone falls through to the escape below.
            const bool pair = c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate();
            if (pair) {
                out += c;
                out += text.at(++i);
            } else if (c.unicode() < 0x20 || c.isSurrogate()) {
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            } else {
                out += c;
            }
        }
        }
    }
    out += QLatin1Char('"');
}

void AppendJsonPath(QString &out, const char *key, const QString &path)
{
    out += QLatin1Char('"') + QLatin1String(key) + QLatin1String("\":");
    AppendJsonString(out, PathText(path));
    out += QLatin1Char(',');
    // Empty for a path that is text, so only non-text paths get the extra _bytes member.
    const QByteArray bytes = PathBytesBase64(path);
    if (!bytes.isEmpty()) {
        out += QLatin1Char('"') + QLatin1String(key) + QLatin1String("_bytes\":\"") + QLatin1String(bytes)
            + QLatin1String("\",");
    }
}

} // namespace orv
