#pragma once

// The ID3v2 tag header: the one reader of the ten bytes that start a tag, for the tag
// code's own files (not a public interface).

#include <QtGlobal>

#include <cstdint>
#include <cstring>
#include <optional>

namespace orv::id3 {

// Flag bits of the tag header.
namespace TagFlag {
constexpr uint8_t Unsynchronised = 0x80, Extended = 0x40, Footer = 0x10;
constexpr uint8_t Compressed22 = 0x40; // in a 2.2 tag the same bit means compression
}

constexpr qint64 HeaderSize = 10;
constexpr qint64 FooterSize = 10;

struct Id3v2Header {
    int major = 0;
    int revision = 0;
    uint8_t flags = 0;
    quint32 bodySize = 0; // without header and footer

    // The header at the start of bytes: "ID3", version bytes that are not 0xFF, a size
    // whose four bytes hold seven bits each. Anything else is no ID3v2 header.
    static std::optional<Id3v2Header> read(const char *bytes, qint64 length)
    {
        const auto *b = reinterpret_cast<const unsigned char *>(bytes);
        if (length < HeaderSize || std::memcmp(bytes, "ID3", 3) != 0 || b[3] == 0xFF || b[4] == 0xFF
            || ((b[6] | b[7] | b[8] | b[9]) & 0x80))
            return std::nullopt;
        Id3v2Header h;
        h.major = b[3];
        h.revision = b[4];
        h.flags = b[5];
        h.bodySize = (quint32(b[6]) << 21) | (quint32(b[7]) << 14) | (quint32(b[8]) << 7) | quint32(b[9]);
        return h;
    }

    bool claimsFooter() const { return major == 4 && (flags & TagFlag::Footer); }
    // Where a claimed footer starts, from the tag's start.
    qint64 footerAt() const { return HeaderSize + bodySize; }
    // The whole tag's size. A footer flag is believed where the footer is there
    // (footerMarker: the three bytes at footerAt(), or null where they are not known): a
    // tag whose flag lies would otherwise take ten bytes of audio as its own.
    qint64 tagSize(const char *footerMarker) const
    {
        const bool footer = claimsFooter() && (!footerMarker || std::memcmp(footerMarker, "3DI", 3) == 0);
        return HeaderSize + bodySize + (footer ? FooterSize : 0);
    }
};

// Size of the ID3v2 tag whose header starts bytes (its footer checked where length reaches
// it); 0 when they are not an ID3v2 header.
inline qint64 Id3v2TagSize(const char *bytes, qint64 length)
{
    const std::optional<Id3v2Header> h = Id3v2Header::read(bytes, length);
    if (!h)
        return 0;
    const bool markerThere = length >= h->footerAt() + 3;
    return h->tagSize(markerThere ? bytes + h->footerAt() : nullptr);
}

} // namespace orv::id3
