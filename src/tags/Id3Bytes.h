#pragma once

// Sizes as ID3v2 writes them, for the tag code's own files (not a public interface).

#include <QByteArray>

namespace orv::id3 {

// count bytes, most significant first.
inline QByteArray toBigEndian(quint32 v, int count)
{
    QByteArray out(count, '\0');
    for (int i = count - 1; i >= 0; --i, v >>= 8)
        out[i] = static_cast<char>(v & 0xFF);
    return out;
}

// Four bytes of seven bits each, most significant first.
inline QByteArray toSyncsafe(quint32 v)
{
    QByteArray out(4, '\0');
    for (int i = 3; i >= 0; --i, v >>= 7)
        out[i] = static_cast<char>(v & 0x7F);
    return out;
}

} // namespace orv::id3
