#pragma once

// Tag bytes built by hand, a field at a time, for tests that need layouts no writer of
// ours makes: damaged sizes, odd flags, frames of other taggers.

#include <QByteArray>
#include <QList>
#include <QString>

namespace orv::test {

QByteArray be(quint32 v, int n);
QByteArray syncsafe(quint32 v);
// Unsynchronisation as writers apply it: a zero after 0xFF before a zero or 0xE0 and up.
QByteArray unsync(const QByteArray &in);
// CRC-32 (ISO 3309, as zlib).
quint32 crc32(const QByteArray &data);

// Text bodies: an encoding byte, then the text.
template <size_t N>
QByteArray latin1(const char (&s)[N], bool terminator = false)
{
    // The literal's own length: values may hold a zero between them.
    return QByteArray(1, '\0') + QByteArray(s, N - 1) + (terminator ? QByteArray(1, '\0') : QByteArray());
}
QByteArray utf16(const QString &s, bool littleEndian);
QByteArray utf8(const char *s);

// A frame: identifier, size (24-bit in 2.2, 32-bit in 2.3, syncsafe in 2.4), two flag
// bytes (none in 2.2), body.
QByteArray frame(int major, const char *id, const QByteArray &body, quint16 flags = 0);

struct TagSpec {
    int major = 3;
    quint8 flags = 0;      // 0x80 unsynchronisation, 0x40 extended header, 0x10 footer (2.4)
    QByteArray extended;   // the extended header's bytes, size field included
    QList<QByteArray> frames;
    int padding = 64;
};
QByteArray tagBytes(const TagSpec &t);

// ID3v1: "TAG", title, artist, album (30 each), year (4), comment (28 + zero + track, or
// 30 without a track), genre.
QByteArray id3v1(const char *title, const char *year, int track, int genre, const char *comment = "v1 comment");

} // namespace orv::test
