#include "platform/Codec.h"

#include <QStringDecoder>
#include <array>

namespace orv {

namespace {

// Bytes 0x80..0x9F of Windows-1252; 0 marks the five bytes it leaves undefined
// (they decode to the C1 control of the same number, as Windows does).
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

char encodeOne(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    for (std::size_t i = 0; i < kHigh.size(); ++i) {
        if (kHigh[i] != 0 && kHigh[i] == c)
            return static_cast<char>(0x80 + i);
    }
    if (c >= 0x80 && c < 0xA0 && kHigh[c - 0x80] == 0)
        return static_cast<char>(c);
    return '?';
}

} // namespace

// Both conversions write into a buffer of the final size: appending a character at a time
// was a tenth of a run's work per file.
QByteArray ToWindows1252(const QString &text)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    char *d = out.data();
    const QChar *c = text.constData();
    const qsizetype n = text.size();
    qsizetype used = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = c[i].unicode();
        if (u < 0x80) {
            d[used++] = static_cast<char>(u);
        } else if (c[i].isHighSurrogate() && i + 1 < n && c[i + 1].isLowSurrogate()) {
            ++i; // one character outside the table: one "?"
            d[used++] = '?';
        } else {
            d[used++] = encodeOne(u);
        }
    }
    out.truncate(used);
    return out;
}

QString FromWindows1252(const QByteArray &bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar *d = out.data();
    for (const char b : bytes) {
        const auto u = static_cast<unsigned char>(b);
        *d++ = (u >= 0x80 && u < 0xA0 && kHigh[u - 0x80] != 0) ? QChar(kHigh[u - 0x80]) : QChar(u);
    }
    return out;
}

QString DecodeUtf8OrWindows1252(const QByteArray &bytes)
{
    QByteArray body = bytes;
    if (body.startsWith("\xEF\xBB\xBF"))
        body.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(body);
    if (!utf8.hasError())
        return text;
    // A byte-order mark belongs to no encoding's text: never let it reach an entry.
    return FromWindows1252(body);
}

} // namespace orv
