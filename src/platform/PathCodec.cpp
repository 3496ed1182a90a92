/*
 * Converts between raw path bytes and the program's QString form, where each byte outside valid
 * UTF-8 becomes one code unit in U+DC80..U+DCFF. DecodePath produces that form, EncodePath
 * reverses it, and the text, display, name and JSON helpers all detect such bytes through
 * isEscape. The JSON helpers pair lossy text with base64 of the exact bytes, and JsonPath reads
 * the pair back through DecodePath.
 */
#include "platform/PathCodec.h"

#include "platform/Codec.h"

#include <QJsonValue>

#include <algorithm>

namespace orv {

namespace {

// Byte b maps to U+DC00+b; only bytes 0x80..0xFF are ever escaped, since ASCII is always valid, so
// isEscape accepts U+DC80..U+DCFF only.
constexpr char16_t EscapeBase = 0xDC00;

bool isEscape(char16_t c)
{
    return c >= EscapeBase + 0x80 && c <= EscapeBase + 0xFF;
}

// Length of the valid UTF-8 sequence at i (overlong forms, surrogates and values past
// U+10FFFF are not valid); 0 when there is none.
int validSequence(const unsigned char *b, qsizetype n, qsizetype i, char32_t &cp)
{
    const unsigned char c = b[i];
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    int len = 0;
    char32_t min = 0;
    // The lead byte sets the length: 0xE9 (1110xxxx) gives 3, for example, and a stray
    // continuation byte such as 0x80 gives 0.
    if ((c & 0xE0) == 0xC0) {
        len = 2;
        cp = c & 0x1F;
        min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3;
        cp = c & 0x0F;
        min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4;
        cp = c & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the path is invalid, so "caf\xE9" ends with an escaped
    // 0xE9.
    if (i + len > n)
        return 0;
    for (int k = 1; k < len; ++k) {
        if ((b[i + k] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b[i + k] & 0x3F);
    }
    // Overlong forms (C0 80 gives 0, below 0x80) and encoded surrogates are refused; refusing
    // surrogates keeps U+DC80..U+DCFF from ever arising from real UTF-8, which is what makes
    // EncodePath's reading of them unambiguous.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

} // namespace

QString DecodePath(QByteArrayView bytes)
{
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    // The common cases first: plain ASCII, then valid UTF-8 through Qt's own decoder.
    qsizetype ascii = 0;
    while (ascii < n && b[ascii] < 0x80)
        ++ascii;
    // Pure ASCII decodes the same as Latin-1 or UTF-8, and Latin-1 needs no validation.
    if (ascii == n)
        return QString::fromLatin1(bytes);
    bool valid = true;
    // Validation starts at the first non-ASCII byte; a fully valid path goes to Qt's decoder,
    // which yields the same text.
    for (qsizetype i = ascii; i < n && valid;) {
        char32_t cp = 0;
        const int len = validSequence(b, n, i, cp);
        valid = len > 0;
        i += len;
    }
    if (valid)
        return QString::fromUtf8(bytes);
    QString out;
    out.reserve(n);
    for (qsizetype i = 0; i < n;) {
        char32_t cp = 0;
        const int len = validSequence(b, n, i, cp);
        if (len == 0) {
            // Only the one bad byte is escaped and the scan resumes at the next byte, so valid
            // sequences after it still decode as text.
            out.append(QChar(char16_t(EscapeBase + b[i])));
            ++i;
            continue;
        }
        const char32_t one[1] = {cp};
        // fromUcs4 yields a surrogate pair for code points above U+FFFF.
        out.append(QString::fromUcs4(one, 1));
        i += len;
    }
    return out;
}

QByteArray EncodePath(const QString &path)
{
    if (!HasRawBytes(path))
        return path.toUtf8();
    QByteArray out;
    // Three bytes per UTF-16 unit is the most UTF-8 any unit needs.
    out.reserve(path.size() * 3);
    qsizetype runStart = 0;
    // Text between escapes is converted to UTF-8 in whole runs.
    const auto flush = [&](qsizetype end) {
        if (end > runStart)
            out.append(QStringView(path).mid(runStart, end - runStart).toUtf8());
    };
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t c = path.at(i).unicode();
        if (isEscape(c)) {
            flush(i);
            out.append(char(c - EscapeBase));
            runStart = i + 1;
        }
    }
    flush(path.size());
    return out;
}

bool HasRawBytes(const QString &path)
{
    for (const QChar c : path)
        if (isEscape(c.unicode()))
            return true;
    return false;
}

QString PathText(const QString &path)
{
    if (!HasRawBytes(path))
        return path;
    QString out = path;
    for (QChar &c : out)
        if (isEscape(c.unicode()))
            c = QChar(0xFFFD);
    return out;
}

QString DisplayPath(const QString &path)
{
    const auto shownOtherwise = [](QChar c) {
        const char16_t u = c.unicode();
        return u < 0x20 || u == 0x7F || isEscape(u);
    };
    // Nearly every path is shown as it is: then it is not copied.
    if (std::none_of(path.begin(), path.end(), shownOtherwise))
        return path;
    QString out = path;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        // Controls map into the Control Pictures block: a newline 0x0A becomes U+240A.
        if (u < 0x20)
            c = QChar(char16_t(0x2400 + u));
        else if (u == 0x7F)
            c = QChar(char16_t(0x2421));
        else if (isEscape(u))
            c = QChar(0xFFFD);
    }
    return out;
}

QString NameText(const QString &name)
{
    // The exact bytes are reinterpreted as Windows-1252, so valid UTF-8 parts of a mixed name are
    // read that way too.
    return HasRawBytes(name) ? FromWindows1252(EncodePath(name)) : name;
}

QByteArray PathBytesBase64(const QString &path)
{
    return HasRawBytes(path) ? EncodePath(path).toBase64() : QByteArray();
}

void InsertJsonPath(QJsonObject &object, const QString &key, const QString &path)
{
    object.insert(key, PathText(path));
    const QByteArray bytes = PathBytesBase64(path);
    if (!bytes.isEmpty())
        object.insert(key + QLatin1String("_bytes"), QString::fromLatin1(bytes));
}

QString JsonPath(const QJsonObject &object, const QString &key)
{
    const QJsonValue bytes = object.value(key + QLatin1String("_bytes"));
    // When _bytes is present it wins over the text, which may hold U+FFFD in place of bytes.
    if (bytes.isUndefined()) {
        const QJsonValue text = object.value(key);
        return text.isString() ? text.toString() : QString();
    }
    if (!bytes.isString())
        return QString();
    // With this option any invalid base64 gives an empty optional, so the path comes back empty.
    const auto decoded = QByteArray::fromBase64Encoding(bytes.toString().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? DecodePath(*decoded) : QString();
}

} // namespace orv
