#include "tags/Id3Tags.h"

#include "platform/Codec.h"
#include "tags/Id3Bytes.h"
#include "tags/Id3Header.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace orv {

using id3::toBigEndian;
using id3::toSyncsafe;

namespace {

quint32 bigEndian(const QByteArray &b, qsizetype at, int count)
{
    quint32 v = 0;
    for (int i = 0; i < count; ++i)
        v = (v << 8) | static_cast<unsigned char>(b.at(at + i));
    return v;
}

quint32 syncsafe(const QByteArray &b, qsizetype at)
{
    quint32 v = 0;
    for (int i = 0; i < 4; ++i)
        v = (v << 7) | (static_cast<unsigned char>(b.at(at + i)) & 0x7F);
    return v;
}

bool isSyncsafe(const QByteArray &b, qsizetype at)
{
    for (int i = 0; i < 4; ++i) {
        if (static_cast<unsigned char>(b.at(at + i)) & 0x80)
            return false;
    }
    return true;
}

// Unsynchronisation puts a zero after every 0xFF that is followed by a zero or a byte of
// 0xE0 and above (and after a 0xFF at the very end), so no false MPEG sync appears.
QByteArray unsynchronise(const QByteArray &in)
{
    QByteArray out;
    out.reserve(in.size() + in.size() / 64 + 1);
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in.at(i);
        out.append(c);
        if (static_cast<unsigned char>(c) == 0xFF
            && (i + 1 == in.size() || in.at(i + 1) == '\0' || static_cast<unsigned char>(in.at(i + 1)) >= 0xE0))
            out.append('\0');
    }
    return out;
}

QByteArray resynchronise(const QByteArray &in)
{
    if (!in.contains('\xFF'))
        return in;
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        out.append(in.at(i));
        if (static_cast<unsigned char>(in.at(i)) == 0xFF && i + 1 < in.size() && in.at(i + 1) == '\0')
            ++i;
    }
    return out;
}

// CRC-32 as zlib computes it (reflected, polynomial 0xEDB88320).
// Fed piece by piece: start with 0xFFFFFFFF, invert the end.
quint32 crc32Update(quint32 crc, const char *data, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i) {
        crc ^= static_cast<unsigned char>(data[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc;
}

bool isIdChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isFrameId(const QByteArray &b, qsizetype at, int length)
{
    if (at + length > b.size())
        return false;
    for (int i = 0; i < length; ++i) {
        if (!isIdChar(b.at(at + i)))
            return false;
    }
    return true;
}

// zlib data with the size it inflates to; qUncompress wants the size first. A text frame
// of the six is small: a claimed size past this is damage, and is not allocated.
QByteArray inflate(const QByteArray &data, quint32 size)
{
    constexpr quint32 Limit = 16 * 1024 * 1024;
    if (size > Limit || data.isEmpty())
        return {};
    return qUncompress(toBigEndian(size, 4) + data);
}

// Replaces data by what it inflates to. False when it does not inflate: the frame's value
// is then unknown, not empty (a compressed empty text still holds its encoding byte).
bool inflateInto(QByteArray &data, quint32 size)
{
    data = inflate(data, size);
    return !data.isEmpty();
}

QString utf16(QByteArrayView bytes, bool &littleEndian)
{
    qsizetype at = 0;
    if (bytes.size() >= 2) {
        const auto b0 = static_cast<unsigned char>(bytes.at(0));
        const auto b1 = static_cast<unsigned char>(bytes.at(1));
        if (b0 == 0xFF && b1 == 0xFE) {
            littleEndian = true;
            at = 2;
        } else if (b0 == 0xFE && b1 == 0xFF) {
            littleEndian = false;
            at = 2;
        }
    }
    QString s;
    s.reserve((bytes.size() - at) / 2);
    for (; at + 1 < bytes.size(); at += 2) {
        const auto a = static_cast<unsigned char>(bytes.at(at));
        const auto b = static_cast<unsigned char>(bytes.at(at + 1));
        s.append(QChar(littleEndian ? char16_t(a | (b << 8)) : char16_t((a << 8) | b)));
    }
    return s;
}

bool fitsLatin1(const QString &s)
{
    return std::all_of(s.cbegin(), s.cend(), [](QChar c) { return c.unicode() <= 0xFF; });
}

} // namespace

namespace {

// The six fields' frames under their 2.2 names, with their 2.3 names.
QByteArray upgradedId(QByteArrayView id)
{
    static const char *const pairs[][2] = {{"TT2", "TIT2"}, {"TP1", "TPE1"}, {"TAL", "TALB"},
                                           {"TYE", "TYER"}, {"TCO", "TCON"}, {"TRK", "TRCK"}};
    for (const auto &p : pairs) {
        if (id == p[0])
            return QByteArray::fromRawData(p[1], 4);
    }
    return {};
}

// An identifier as a QByteArray: the common ones as views of constant text (every frame of
// every file gets one; no allocation), others copied out, since b may be a view of bytes
// the identifier outlives.
QByteArray idOf(const char *b, int length)
{
    static const char *const common[] = {
        "TIT2", "TPE1", "TALB", "TRCK", "TYER", "TDRC", "TCON", "COMM", "TXXX", "APIC", "PRIV", "TPE2",
        "TPOS", "TCOM", "TCMP", "TSSE", "TENC", "TLEN", "TDAT", "TIME", "TORY", "TDOR", "UFID", "WXXX",
        "USLT", "TBPM", "TCOP", "TPUB", "TIT1", "TIT3", "GEOB", "POPM", "PCNT", "MCDI", "TSRC", "TKEY",
        "TMED", "TFLT", "TLAN", "TOPE", "TOAL", "TPE3", "TPE4", "TSOA", "TSOP", "TSOT", "RVA2", "TDRL",
        "TDEN", "TDTG", "TSO2", "TSOC", "TT2",  "TP1",  "TAL",  "TYE",  "TCO",  "TRK",  "TP2",  "TPA",
        "COM",  "TCM",  "TCP",  "PIC",  "TXX",  "TEN",  "TSS"};
    for (const char *c : common) {
        // c[3] is the terminator of a three-character name, and within every name's bytes.
        if ((c[3] == '\0') == (length == 3) && std::memcmp(c, b, size_t(length)) == 0)
            return QByteArray::fromRawData(c, length);
    }
    return QByteArray(b, length);
}

// Whether a frame header (or a 2.3 frame under a padded 2.2 name) starts at pos.
bool frameIdStartsAt(const QByteArray &b, qsizetype pos, int idLength)
{
    return isFrameId(b, pos, idLength)
        || (idLength == 4 && pos + 4 <= b.size() && isFrameId(b, pos, 3) && (b.at(pos + 3) == ' ' || b.at(pos + 3) == '\0'));
}

// The identifier of a frame header at pos; empty when none starts there. Some writers put
// 2.3 frames under 2.2 names padded to four characters ("TT2 ", "TT2\0"): the six fields'
// frames among them go by their 2.3 names, others by their four bytes.
QByteArray frameIdAt(const QByteArray &b, qsizetype pos, int idLength)
{
    if (isFrameId(b, pos, idLength))
        return idOf(b.constData() + pos, idLength);
    if (frameIdStartsAt(b, pos, idLength)) {
        const QByteArray up = upgradedId(QByteArrayView(b).sliced(pos, 3));
        return up.isEmpty() ? QByteArray(b.constData() + pos, 4) : up;
    }
    return {};
}

namespace TagFlag = id3::TagFlag;
// Flag bits of a 2.4 extended header.
namespace ExtendedFlag24 {
constexpr uint8_t Update = 0x40, Crc = 0x20;
}
// The second flag byte of a frame header ("format"), which differs between versions.
namespace Format23 {
constexpr uint8_t Compressed = 0x80, Encrypted = 0x40, Grouped = 0x20;
}
namespace Format24 {
constexpr uint8_t Grouped = 0x40, Compressed = 0x08, Encrypted = 0x04, Unsynchronised = 0x02, LengthGiven = 0x01;
}

} // namespace

namespace {

// Bytes of a view, copied out: for the rare bytes kept beside the frames, which hold no
// share of the source.
QByteArray copyOf(const QByteArray &view, qsizetype at, qsizetype length)
{
    return QByteArray(view.constData() + at, length);
}

// Part of b: a view where b is a view (made with fromRawData, which leaves it no capacity;
// whoever holds b's owner holds this one's), else a copy.
QByteArray pieceOf(const QByteArray &b, qsizetype at, qsizetype length)
{
    if (length <= 0)
        return QByteArray(0, '\0');
    if (b.capacity() == 0)
        return QByteArray::fromRawData(b.constData() + at, length);
    return b.sliced(at, length);
}

} // namespace

qsizetype Id3v2Tag::extendedHeaderSize(const QByteArray &body)
{
    if (!(m_flags & TagFlag::Extended) || m_major == 2)
        return 0;
    const int idLength = 4;
    qint64 size = -1;
    if (m_major == 3 && body.size() >= 4) {
        // 2.3: the size that opens the extended header does not count itself.
        size = 4 + qint64(bigEndian(body, 0, 4));
    } else if (m_major == 4 && body.size() >= 6 && isSyncsafe(body, 0) && body.at(4) == 1) {
        size = syncsafe(body, 0);
        if (size < 6)
            size = -1;
    }
    const bool framesFollow = size >= 0 && size <= body.size()
        && (size == body.size() || body.at(size) == '\0' || frameIdStartsAt(body, size, idLength));
    if (framesFollow)
        return size;
    // The flag claims an extended header the tag does not have (a known writer fault): the
    // frames start right away. They are read, and the flag goes when the tag is written.
    if (frameIdStartsAt(body, 0, idLength)) {
        m_flags &= ~TagFlag::Extended;
        return 0;
    }
    return -1;
}

bool Id3v2Tag::parse(const QByteArray &tag)
{
    *this = Id3v2Tag{};
    const std::optional<id3::Id3v2Header> header = id3::Id3v2Header::read(tag.constData(), tag.size());
    if (!header)
        return false;
    m_major = header->major;
    m_revision = header->revision;
    m_flags = header->flags;
    if (m_major < 2 || m_major > 4) {
        m_problem = QStringLiteral("its version, 2.%1, is not one this program knows").arg(m_major);
        return false;
    }
    // A 2.2 tag compressed as a whole has no defined compression: it cannot be taken apart.
    if (m_major == 2 && (m_flags & TagFlag::Compressed22)) {
        m_problem = QStringLiteral("it is compressed as a whole, which version 2.2 does not define");
        return false;
    }
    // The size excludes the header and a 2.4 footer. A footer flag is believed only where
    // the footer is there: otherwise what follows is audio.
    const quint32 size = header->bodySize;
    if (header->claimsFooter() && tag.mid(header->footerAt(), 3) != "3DI")
        m_flags &= ~TagFlag::Footer;
    // The tag shares the bytes it was given, and its frames are views of them: no copy of
    // the whole, which may hold large pictures, nor of any frame. Bytes that are themselves
    // a view (no capacity of their own) are owned by someone else, and are copied once.
    m_source = tag;
    if (m_source.capacity() == 0)
        m_source.detach();
    const qsizetype available = std::max<qsizetype>(0, std::min<qsizetype>(size, tag.size() - 10));
    QByteArray body = QByteArray::fromRawData(m_source.constData() + 10, available);
    const bool wholeUnsync = m_major < 4 && (m_flags & TagFlag::Unsynchronised);
    if (wholeUnsync) {
        body = resynchronise(body);
        body.detach(); // bytes of its own, even where nothing was undone
        m_source = body;
        body = QByteArray::fromRawData(m_source.constData(), m_source.size());
    }

    const qsizetype at = extendedHeaderSize(body);
    if (at < 0) {
        m_problem = QStringLiteral("its extended header is damaged");
        return false;
    }
    m_extended = copyOf(body, 0, at);
    parseFrames(body, at);
    return true;
}

void Id3v2Tag::parseFrames(const QByteArray &body, qsizetype at)
{
    const int idLength = m_major == 2 ? 3 : 4;
    const int headerLength = m_major == 2 ? 6 : 10;
    const qsizetype end = body.size();
    // Whether a frame may end at pos: the tag's end, padding, or another frame.
    const auto boundary = [&](qint64 pos) {
        return pos == end || (pos < end && (body.at(pos) == '\0' || frameIdStartsAt(body, pos, idLength)));
    };
    // The size of the frame whose header is at pos: the reading that ends the frame on a
    // boundary, else (unless strict) one that keeps it inside the tag; -1 for none.
    // 2.4 sizes are syncsafe, but some writers put plain sizes there, and some set the
    // high bits of syncsafe ones.
    const auto frameSize = [&](qsizetype pos, bool strict) -> qint64 {
        qint64 candidates[2] = {-1, -1};
        if (m_major == 2) {
            candidates[0] = bigEndian(body, pos + 3, 3);
        } else if (m_major == 3) {
            candidates[0] = bigEndian(body, pos + 4, 4);
        } else {
            const qint64 plain = bigEndian(body, pos + 4, 4);
            qint64 masked = 0;
            for (int i = 0; i < 4; ++i)
                masked = (masked << 7) | (static_cast<unsigned char>(body.at(pos + 4 + i)) & 0x7F);
            candidates[0] = isSyncsafe(body, pos + 4) ? masked : plain;
            candidates[1] = isSyncsafe(body, pos + 4) ? plain : masked;
        }
        for (const qint64 c : candidates) {
            if (c >= 0 && pos + headerLength + c <= end && boundary(pos + headerLength + c))
                return c;
        }
        if (strict)
            return -1;
        for (const qint64 c : candidates) {
            if (c >= 0 && pos + headerLength + c <= end)
                return c;
        }
        return -1;
    };
    // Where a whole frame starts again after damage: a name, a size that ends the frame on
    // a boundary, and no flag bit that no version defines.
    const auto frameStartsAt = [&](qsizetype pos) {
        if (body.at(pos) == '\0' || !isFrameId(body, pos, idLength) || frameSize(pos, true) < 0)
            return false;
        if (m_major == 3)
            return (body.at(pos + 8) & 0x1F) == 0 && (body.at(pos + 9) & 0x1F) == 0;
        if (m_major == 4)
            return (body.at(pos + 8) & 0x8F) == 0 && (body.at(pos + 9) & 0xB0) == 0;
        return true;
    };
    const auto keepUnparsed = [&](qsizetype from, qsizetype to) {
        Id3v2Frame chunk;
        chunk.raw = copyOf(body, from, to - from);
        m_frames.push_back(std::move(chunk));
        if (m_problem.isEmpty())
            m_problem = QStringLiteral("%1 bytes at offset %2 are not a frame").arg(to - from).arg(10 + from);
    };

    while (at + headerLength <= end && body.at(at) != '\0') {
        const QByteArray id = frameIdAt(body, at, idLength);
        const qint64 size = id.isEmpty() ? -1 : frameSize(at, false);
        if (size < 0) {
            // Damage: the bytes up to the next whole frame are kept as they stand, and
            // the frames after them are read.
            qsizetype next = at + 1;
            while (next + headerLength <= end && !frameStartsAt(next))
                ++next;
            if (next + headerLength > end)
                break;
            keepUnparsed(at, next);
            at = next;
            continue;
        }
        Id3v2Frame frame;
        frame.id = id;
        frame.readable = true;
        // Every frame is a view of the source's bytes, which it shares: nothing is copied
        // unless its flags make the body differ from its bytes.
        frame.raw = QByteArray::fromRawData(body.constData() + at, headerLength + size);
        frame.source = m_source;
        // A large frame that is no text (a picture) is not decoded: nothing reads it, and
        // its bytes go back as they are. A comment is read: it may be a field.
        constexpr qsizetype LargeBody = qsizetype(1) << 20;
        if (size > LargeBody && !id.startsWith('T') && id != "COMM" && id != "COM") {
            frame.bodyDeferred = true;
            m_frames.push_back(std::move(frame));
            at += headerLength + size;
            continue;
        }
        decodeBody(frame);
        m_frames.push_back(std::move(frame));
        at += headerLength + size;
    }
    if (!(m_major < 4 && (m_flags & TagFlag::Unsynchronised)))
        m_framesEnd = 10 + at;
    // Whatever follows the last frame and is not padding is kept as it stands. Padding
    // (often kilobytes of it) is looked at in blocks, not byte by byte.
    static constexpr char zeros[256] = {};
    const char *bytes = body.constData();
    qsizetype last = end;
    while (last - at >= qsizetype(sizeof zeros) && std::memcmp(bytes + last - sizeof zeros, zeros, sizeof zeros) == 0)
        last -= sizeof zeros;
    while (last > at && bytes[last - 1] == '\0')
        --last;
    if (at < last && bytes[at] != '\0') {
        keepUnparsed(at, last); // damage that no whole frame follows
        return;
    }
    m_rest = copyOf(body, at, last - at);
    // A frame whose size came out short ends on a zero byte that looks like padding; the
    // frames after it then sit in the "padding". They are not read (padding may also hold
    // stale frames), but a field not found may be among them.
    for (qsizetype pos = at; pos + headerLength <= last && m_problem.isEmpty(); ++pos) {
        if (frameStartsAt(pos))
            m_problem = QStringLiteral("a frame at offset %1 follows the padding").arg(10 + pos);
    }
}

void Id3v2Tag::decodeBody(Id3v2Frame &frame) const
{
    const int headerLength = m_major == 2 ? 6 : 10;
    frame.readable = true;
    frame.bodyDeferred = false;
    // Views of the frame's raw bytes where those are a view; the transformations below
    // make bytes of their own.
    QByteArray data = pieceOf(frame.raw, headerLength, frame.raw.size() - headerLength);
    if (m_major == 3) {
        const auto format = static_cast<unsigned char>(frame.raw.at(9));
        qsizetype skip = 0;
        quint32 inflated = 0;
        if (format & Format23::Compressed) {
            inflated = data.size() >= 4 ? bigEndian(data, 0, 4) : 0;
            skip += 4;
        }
        skip += (format & Format23::Encrypted) ? 1 : 0;
        skip += (format & Format23::Grouped) ? 1 : 0;
        data = skip ? pieceOf(data, std::min(skip, data.size()), data.size() - std::min(skip, data.size())) : data;
        if (format & Format23::Encrypted)
            frame.readable = false;
        else if (format & Format23::Compressed)
            frame.readable = inflateInto(data, inflated);
    } else if (m_major == 4) {
        const auto format = static_cast<unsigned char>(frame.raw.at(9));
        qsizetype skip = 0;
        skip += (format & Format24::Grouped) ? 1 : 0;
        skip += (format & Format24::Encrypted) ? 1 : 0;
        quint32 inflated = 0;
        if (format & Format24::LengthGiven) {
            inflated = data.size() >= skip + 4 ? syncsafe(data, skip) : 0;
            skip += 4;
        }
        data = skip ? pieceOf(data, std::min(skip, data.size()), data.size() - std::min(skip, data.size())) : data;
        if ((format & Format24::Unsynchronised) || (m_flags & TagFlag::Unsynchronised))
            data = resynchronise(data);
        if (format & Format24::Encrypted)
            frame.readable = false;
        else if (format & Format24::Compressed)
            frame.readable = inflateInto(data, inflated ? inflated : quint32(std::min<qsizetype>(data.size() * 8, 1 << 20)));
    }
    frame.data = frame.readable ? data : QByteArray();
}

bool Id3v2Tag::hasOtherBytes() const
{
    return !m_rest.isEmpty() || std::any_of(m_frames.begin(), m_frames.end(), [](const Id3v2Frame &f) { return f.opaque(); });
}

Id3v2Tag Id3v2Tag::make()
{
    return Id3v2Tag{};
}

const Id3v2Frame *Id3v2Tag::first(const QByteArray &id) const
{
    for (const auto &f : m_frames) {
        if (f.id == id)
            return &f;
    }
    return nullptr;
}

namespace {
QStringList textValues(unsigned char encoding, QByteArrayView text);
}

QStringList Id3v2Tag::values(const Id3v2Frame &frame)
{
    const QByteArray &d = frame.data;
    if (d.isEmpty())
        return {};
    // Views of the frame's bytes: a read decodes every frame of every file.
    return textValues(static_cast<unsigned char>(d.at(0)), QByteArrayView(d).sliced(1));
}

namespace {

// The values of a text in the given encoding, separated by terminators.
QStringList textValues(unsigned char encoding, QByteArrayView text)
{
    QStringList out;
    if (encoding == 1 || encoding == 2) {
        bool littleEndian = encoding == 1;
        qsizetype start = 0;
        for (qsizetype i = 0; i + 1 < text.size(); i += 2) {
            if (text.at(i) == '\0' && text.at(i + 1) == '\0') {
                out << utf16(text.sliced(start, i - start), littleEndian);
                start = i + 2;
            }
        }
        if (start < text.size())
            out << utf16(text.sliced(start), littleEndian);
    } else {
        // Every piece between terminators, the one after the last included (as split gives).
        qsizetype start = 0;
        for (;;) {
            const qsizetype end = text.indexOf('\0', start);
            const QByteArrayView piece = text.sliced(start, (end < 0 ? text.size() : end) - start);
            out << (encoding == 3 ? QString::fromUtf8(piece) : QString::fromLatin1(piece));
            if (end < 0)
                break;
            start = end + 1;
        }
    }
    // The terminator after the last value is not a value of its own.
    while (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}

} // namespace

void Id3v2Tag::remove(const QByteArray &id)
{
    const auto before = m_frames.size();
    m_frames.erase(std::remove_if(m_frames.begin(), m_frames.end(), [&id](const Id3v2Frame &f) { return f.id == id; }),
                   m_frames.end());
    m_modified = m_modified || m_frames.size() != before;
}

template <typename Matches>
void Id3v2Tag::replaceFrames(Id3v2Frame frame, Matches matches)
{
    const auto it = std::find_if(m_frames.begin(), m_frames.end(), matches);
    if (it == m_frames.end()) {
        m_frames.push_back(std::move(frame));
    } else {
        *it = std::move(frame);
        const auto from = it - m_frames.begin() + 1;
        m_frames.erase(std::remove_if(m_frames.begin() + from, m_frames.end(), matches), m_frames.end());
    }
    m_modified = true;
}

void Id3v2Tag::setText(const QByteArray &id, const QString &value)
{
    if (value.isEmpty()) {
        remove(id);
        return;
    }
    Id3v2Frame frame;
    frame.id = id;
    frame.raw = renderText(id, value);
    frame.readable = true;
    const int headerLength = m_major == 2 ? 6 : 10;
    frame.data = frame.raw.mid(headerLength);
    if (m_major == 4 && (m_flags & TagFlag::Unsynchronised))
        frame.data = resynchronise(frame.data);
    replaceFrames(std::move(frame), [&id](const Id3v2Frame &f) { return f.id == id; });
}

namespace {

// A comment's language, description and text, split out of its body.
struct CommentParts {
    QByteArrayView language; // a view of the frame's bytes
    QString description;
    QString text;
};

std::optional<CommentParts> commentParts(const Id3v2Frame &frame)
{
    if ((frame.id != "COMM" && frame.id != "COM") || !frame.readable || frame.data.size() < 4)
        return std::nullopt;
    const auto encoding = static_cast<unsigned char>(frame.data.at(0));
    if (encoding > 3)
        return std::nullopt;
    // The description and the text split as two values of a text frame would.
    const QStringList values = textValues(encoding, QByteArrayView(frame.data).sliced(4));
    CommentParts parts;
    parts.language = QByteArrayView(frame.data).sliced(1, 3);
    parts.description = values.value(0);
    parts.text = values.mid(1).join(QLatin1Char(' '));
    return parts;
}

} // namespace

bool Id3v2Tag::isPlainComment(const Id3v2Frame &frame)
{
    const auto parts = commentParts(frame);
    return parts && parts->language == "eng" && parts->description.isEmpty();
}

std::optional<QString> Id3v2Tag::commentText(const Id3v2Frame &frame)
{
    const auto parts = commentParts(frame);
    return parts ? std::optional<QString>(parts->text) : std::nullopt;
}

const Id3v2Frame *Id3v2Tag::plainComment() const
{
    for (const auto &f : m_frames) {
        if (isPlainComment(f))
            return &f;
    }
    return nullptr;
}

bool Id3v2Tag::hasUnreadableComment() const
{
    return std::any_of(m_frames.begin(), m_frames.end(), [](const Id3v2Frame &f) {
        return (f.id == "COMM" || f.id == "COM") && !commentParts(f);
    });
}

void Id3v2Tag::setPlainComment(const QString &value)
{
    const auto plain = [](const Id3v2Frame &f) { return isPlainComment(f); };
    if (value.isEmpty()) {
        const auto before = m_frames.size();
        m_frames.erase(std::remove_if(m_frames.begin(), m_frames.end(), plain), m_frames.end());
        m_modified = m_modified || m_frames.size() != before;
        return;
    }
    // Encoding, language, an empty description, the text: as renderText chooses the
    // encoding, each UTF-16 string with its own byte-order mark.
    QByteArray data;
    if (fitsLatin1(value)) {
        data = QByteArray("\0eng\0", 5) + value.toLatin1();
    } else if (m_major == 4) {
        data = QByteArray("\x03" "eng\0", 5) + value.toUtf8();
    } else {
        data = QByteArray("\x01" "eng\xFF\xFE\0\0\xFF\xFE", 10);
        for (QChar c : value) {
            data.append(static_cast<char>(c.unicode() & 0xFF));
            data.append(static_cast<char>(c.unicode() >> 8));
        }
    }
    Id3v2Frame frame;
    frame.id = m_major == 2 ? QByteArray("COM") : QByteArray("COMM");
    frame.data = data;
    frame.raw = renderFrame(frame.id, data);
    frame.readable = true;
    replaceFrames(std::move(frame), plain);
}

QByteArray Id3v2Tag::renderText(const QByteArray &id, const QString &value) const
{
    // Latin-1 where the text fits; otherwise UTF-16 (2.2, 2.3) or UTF-8 (2.4).
    QByteArray data;
    if (fitsLatin1(value)) {
        data = QByteArray(1, '\0') + value.toLatin1();
    } else if (m_major == 4) {
        data = QByteArray(1, '\x03') + value.toUtf8();
    } else {
        data = QByteArray("\x01\xFF\xFE", 3);
        for (QChar c : value) {
            data.append(static_cast<char>(c.unicode() & 0xFF));
            data.append(static_cast<char>(c.unicode() >> 8));
        }
    }
    return renderFrame(id, std::move(data));
}

QByteArray Id3v2Tag::renderFrame(const QByteArray &id, QByteArray data) const
{
    if (m_major == 2)
        return id + toBigEndian(quint32(data.size()), 3) + data;
    if (m_major == 3)
        return id + toBigEndian(quint32(data.size()), 4) + QByteArray(2, '\0') + data;
    char format = 0;
    if (m_flags & TagFlag::Unsynchronised) {
        // A 2.4 tag marked unsynchronised says so for each of its frames.
        data = unsynchronise(data);
        format = Format24::Unsynchronised;
    }
    return id + toSyncsafe(quint32(data.size())) + QByteArray(1, '\0') + QByteArray(1, format) + data;
}

QByteArray Id3v2Tag::extendedFor(const QList<const QByteArray *> &frames, quint32 padding) const
{
    if (m_extended.isEmpty())
        return m_extended;
    // CRC-32 of the frames and, for 2.4, of the padding after them.
    const auto crcOf = [&frames](quint32 zeros) {
        quint32 crc = 0xFFFFFFFFu;
        for (const QByteArray *piece : frames)
            crc = crc32Update(crc, piece->constData(), piece->size());
        static constexpr char block[256] = {};
        for (quint32 left = zeros; left > 0;) {
            const quint32 n = std::min<quint32>(left, sizeof block);
            crc = crc32Update(crc, block, n);
            left -= n;
        }
        return ~crc;
    };
    QByteArray extended = m_extended;
    // A 2.3 extended header states the padding that follows the frames, and may carry a
    // CRC of the frames (before unsynchronisation, padding excluded).
    if (m_major == 3 && extended.size() >= 10) {
        extended.replace(6, 4, toBigEndian(padding, 4));
        constexpr uint8_t CrcPresent23 = 0x80;
        if ((static_cast<unsigned char>(extended.at(4)) & CrcPresent23) && extended.size() >= 14)
            extended.replace(10, 4, toBigEndian(crcOf(0), 4));
    }
    // A 2.4 one may carry a CRC of everything after it, padding included, as 35 bits
    // written seven to a byte.
    if (m_major == 4 && extended.size() >= 6 && extended.at(4) == 1) {
        const auto flags = static_cast<uint8_t>(extended.at(5));
        qsizetype at = 6;
        if ((flags & ExtendedFlag24::Update) && at < extended.size())
            at += 1 + static_cast<unsigned char>(extended.at(at));
        if ((flags & ExtendedFlag24::Crc) && at + 6 <= extended.size() && extended.at(at) == 5) {
            quint64 crc = crcOf(padding);
            for (int i = 5; i >= 1; --i, crc >>= 7)
                extended[at + i] = static_cast<char>(crc & 0x7F);
        }
    }
    return extended;
}

QByteArray Id3v2Tag::render(qint64 oldSize) const
{
    const bool footer = m_major == 4 && (m_flags & TagFlag::Footer);
    const bool wholeUnsync = m_major < 4 && (m_flags & TagFlag::Unsynchronised);
    QList<const QByteArray *> pieces;
    qint64 framesSize = m_rest.size();
    for (const bool opaque : {false, true}) {
        for (const auto &f : m_frames) {
            if (f.opaque() == opaque) {
                pieces << &f.raw;
                framesSize += f.raw.size();
            }
        }
    }
    pieces << &m_rest;
    const auto headerOf = [this](qint64 bodySize) {
        QByteArray header("ID3");
        header.append(static_cast<char>(m_major));
        header.append(static_cast<char>(m_revision));
        header.append(static_cast<char>(m_flags));
        return header + toSyncsafe(quint32(bodySize));
    };
    if (!wholeUnsync) {
        // Every size is known before a byte is copied: the tag is made in one buffer (its
        // frames may hold large pictures).
        const qint64 used = 10 + m_extended.size() + framesSize + (footer ? 10 : 0);
        // A footer excludes padding; otherwise keep the old size when the frames fit, and
        // leave room to grow when they do not.
        const qint64 total = footer ? used : used <= oldSize ? oldSize : used + std::max<qint64>(4096, used / 8);
        const qint64 padding = total - used;
        const QByteArray header = headerOf(total - 10 - (footer ? 10 : 0));
        QByteArray out;
        out.reserve(total);
        out += header;
        out += extendedFor(pieces, quint32(padding));
        for (const QByteArray *piece : pieces)
            out += *piece;
        out.append(padding, '\0');
        if (footer)
            out += QByteArray("3DI") + header.mid(3);
        return out;
    }
    QByteArray frames;
    frames.reserve(framesSize);
    for (const QByteArray *piece : pieces)
        frames += *piece;
    const QList<const QByteArray *> whole{&frames};
    const auto bodyOf = [&](quint32 padding) { return unsynchronise(extendedFor(whole, padding) + frames); };
    QByteArray body = bodyOf(0);
    qint64 total = 0;
    for (int round = 0; round < 3; ++round) {
        // 2.2 and 2.3 have no footer. The padding counts in the extended header, whose
        // size unsynchronisation may change: a few rounds settle it.
        const qint64 used = 10 + body.size();
        total = used <= oldSize ? oldSize : used + std::max<qint64>(4096, used / 8);
        const QByteArray next = bodyOf(quint32(total - used));
        if (next.size() == body.size()) {
            body = next;
            break;
        }
        body = next;
    }
    const qint64 padding = std::max<qint64>(0, total - 10 - body.size());
    return headerOf(body.size() + padding) + body + QByteArray(padding, '\0');
}

bool Id3v1Tag::parse(const QByteArray &tag)
{
    if (tag.size() != Size || !tag.startsWith("TAG"))
        return false;
    m_bytes = tag;
    return true;
}

Id3v1Tag Id3v1Tag::make()
{
    Id3v1Tag t;
    t.m_bytes = QByteArray("TAG") + QByteArray(Size - 4, '\0') + QByteArray(1, '\xFF');
    return t;
}

uint8_t Id3v1Tag::track() const
{
    // ID3v1.1: a zero before the last comment byte makes that byte the track number.
    return m_bytes.at(125) == '\0' ? static_cast<uint8_t>(m_bytes.at(126)) : 0;
}

void Id3v1Tag::setTrack(uint8_t track)
{
    if (track == this->track())
        return;
    if (track != 0)
        m_bytes[125] = '\0';
    m_bytes[126] = static_cast<char>(track);
}

QString Id3v1Tag::text(int at, int width) const
{
    QByteArray field = m_bytes.mid(at, width);
    const qsizetype nul = field.indexOf('\0');
    if (nul >= 0)
        field.truncate(nul);
    return FromWindows1252(field).trimmed();
}

QString Id3v1Tag::stored(const QString &value, int width)
{
    // Printable ASCII is the same in Windows-1252, one byte a character: the common case
    // needs no conversion there and back.
    bool ascii = true;
    for (const QChar c : value)
        ascii = ascii && c.unicode() >= 0x20 && c.unicode() < 0x7F;
    if (ascii)
        return value.left(width).trimmed();
    return FromWindows1252(ToWindows1252(value).left(width)).trimmed();
}

namespace {

bool printableAscii(char16_t c)
{
    return c >= 0x20 && c < 0x7F;
}

// Whether a field of printable ASCII bytes (up to its first NUL) holds what a value of
// printable ASCII would store: the same text once blanks are trimmed off both. Empty when
// either holds anything else, which the conversions must decide.
std::optional<bool> sameAsciiField(const char *field, int width, const QString &value)
{
    int end = 0;
    while (end < width && field[end] != '\0') {
        if (!printableAscii(static_cast<unsigned char>(field[end])))
            return std::nullopt;
        ++end;
    }
    for (const QChar c : value)
        if (!printableAscii(c.unicode()))
            return std::nullopt;
    int begin = 0;
    while (begin < end && field[begin] == ' ')
        ++begin;
    while (end > begin && field[end - 1] == ' ')
        --end;
    const QStringView v = QStringView(value).first(std::min<qsizetype>(value.size(), width));
    qsizetype vb = 0, ve = v.size();
    while (vb < ve && v[vb] == u' ')
        ++vb;
    while (ve > vb && v[ve - 1] == u' ')
        --ve;
    if (ve - vb != end - begin)
        return false;
    for (qsizetype i = 0; i < ve - vb; ++i)
        if (v[vb + i].unicode() != static_cast<unsigned char>(field[begin + i]))
            return false;
    return true;
}

} // namespace

void Id3v1Tag::setText(int at, int width, const QString &value)
{
    // A field that already holds this value keeps its bytes.
    const std::optional<bool> same = sameAsciiField(m_bytes.constData() + at, width, value);
    if (same ? *same : stored(value, width) == text(at, width))
        return;
    QByteArray field = ToWindows1252(value).left(width);
    field.append(QByteArray(width - field.size(), '\0'));
    m_bytes.replace(at, width, field);
}

} // namespace orv
