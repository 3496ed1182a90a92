/*
 * Builds ID3 tag bytes by hand: integer encodings, text bodies, frames, whole ID3v2 tags and a
 * 128-byte ID3v1 tag. frame wraps a body for one version, and tagBytes joins frames into a tag
 * with a header and an optional footer. The helpers at the top supply the size fields and the
 * unsynchronisation these need.
 */
#include "TagBytes.h"

#include <array>

namespace orv::test {

QByteArray be(quint32 v, int n)
{
    QByteArray out(n, '\0');
    // Writes the lowest n bytes, most significant first: be(0x0102, 3) gives 00 01 02. Higher
    // bytes are dropped.
    for (int i = n - 1; i >= 0; --i, v >>= 8)
        out[i] = char(v & 0xFF);
    return out;
}

QByteArray syncsafe(quint32 v)
{
    QByteArray out(4, '\0');
    // Puts seven bits in each byte with the top bit clear: 200 gives 00 00 01 48. Values from 2^28
    // up lose their high bits.
    for (int i = 3; i >= 0; --i, v >>= 7)
        out[i] = char(v & 0x7F);
    return out;
}

QByteArray unsync(const QByteArray &in)
{
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        out += in.at(i);
        // A 0xFF at the very end also gets a zero after it, and FF E0 becomes FF 00 E0.
        if (uchar(in.at(i)) == 0xFF && (i + 1 == in.size() || in.at(i + 1) == 0 || uchar(in.at(i + 1)) >= 0xE0))
            out += '\0';
    }
    return out;
}

// CRC-32 (ISO 3309, as zlib), built from its table.
quint32 crc32(const QByteArray &data)
{
    // The table is built once, on the first call.
    static const auto table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFu;
    for (const char b : data)
        c = table[(c ^ uchar(b)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

QByteArray utf16(const QString &s, bool littleEndian)
{
    QByteArray out = littleEndian ? QByteArray("\x01\xFF\xFE", 3) : QByteArray("\x01\xFE\xFF", 3);
    for (QChar c : s) {
        const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
        // Each UTF-16 code unit is written as two bytes, so a character outside the BMP becomes
        // its surrogate pair.
        out += littleEndian ? QByteArray{&lo, 1} + QByteArray{&hi, 1} : QByteArray{&hi, 1} + QByteArray{&lo, 1};
    }
    return out + QByteArray(2, '\0'); // terminator, as many writers add it
}
QByteArray utf8(const char *s) { return QByteArray(1, '\x03') + QByteArray(s); }

// A frame: identifier, size (24-bit in 2.2, 32-bit in 2.3, syncsafe in 2.4), two flag
// bytes (none in 2.2), body.
QByteArray frame(int major, const char *id, const QByteArray &body, quint16 flags)
{
    if (major == 2)
        return QByteArray(id) + be(body.size(), 3) + body;
    return QByteArray(id) + (major == 3 ? be(body.size(), 4) : syncsafe(body.size())) + be(flags, 2) + body;
}

QByteArray tagBytes(const TagSpec &t)
{
    QByteArray body = t.extended;
    for (const auto &f : t.frames)
        body += f;
    // Padding is added after unsynchronisation. The header's size counts the extended header, the
    // frames and the padding, but not the header or the footer.
    if (t.major < 4 && (t.flags & 0x80))
        body = unsync(body); // 2.2 and 2.3 unsynchronise the whole tag
    body += QByteArray(t.padding, '\0');
    QByteArray head = QByteArray("ID3") + char(t.major) + char(0) + char(t.flags) + syncsafe(body.size());
    QByteArray out = head + body;
    // The footer is added whenever its flag is set, whatever the major version.
    if (t.flags & 0x10)
        out += QByteArray("3DI") + head.mid(3); // the footer repeats the header
    return out;
}

// ID3v1: "TAG", title, artist, album (30 each), year (4), comment (28 + zero + track, or
// 30 without a track), genre.
QByteArray id3v1(const char *title, const char *year, int track, int genre, const char *comment)
{
    // Cuts longer text to the width and pads shorter text with zeros, so the tag is always 3 +
    // 30·3 + 4 + 30 + 1 = 128 bytes.
    const auto field = [](const char *s, int width) { return QByteArray(s).leftJustified(width, '\0', true); };
    QByteArray c = track >= 0 ? field(comment, 28) + char(0) + char(track) : field(comment, 30);
    return QByteArray("TAG") + field(title, 30) + field("V1 Artist", 30) + field("V1 Album", 30) + field(year, 4) + c
        + char(genre);
}


} // namespace orv::test
