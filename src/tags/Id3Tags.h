#pragma once

// The bytes of ID3 tags, parsed and rendered here so that a write changes exactly the
// frames and fields it sets: every other frame goes back into the file as the bytes it
// came as. Used only by the tag component.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace orv {

struct Id3v2Frame {
    QByteArray id;    // "TIT2", or "TT2" in a 2.2 tag; empty for bytes that are no frame
                      // (a 2.3 frame under a padded 2.2 name, "TT2 ", goes by its 2.3 name)
    QByteArray raw;   // header and body as they stand in the tag (after any whole-tag
                      // unsynchronisation is undone)
    QByteArray data;  // the body with frame unsynchronisation and compression undone
    // The bytes the frame was parsed from, shared, never changed. A parsed frame's raw and
    // data are views into them (no copy: a read only looks at them), and holding them
    // here keeps those views valid wherever a copy of the frame goes, past the tag and
    // the buffer it was read into. Empty for a frame made anew, whose bytes are its own.
    QByteArray source;
    bool readable = false; // false: encrypted or damaged, data is empty
    // A large frame that is no text: its body is not decoded until something needs it
    // (decodeBody), and data stays empty.
    bool bodyDeferred = false;
    // Bytes between frames that are no frame (damage, junk): kept as they stand.
    bool opaque() const { return id.isEmpty(); }
};

// What converting a tag to another ID3v2 version did, or why it was refused.
struct Id3v2Conversion {
    int from = 0;
    int to = 0;
    QString refusal; // why the tag was left as it is; empty when it was converted
    // Frames that did not simply move over, per kind ("TYER→TDRC", "TSIZ→TXXX",
    // "UTF-8→UTF-16"): how many of each.
    QMap<QString, int> mapped;
    int mappedFrames() const;
    // "2.3→2.4, 3 frames mapped"; empty when nothing was converted.
    QString note() const;
};

// One ID3v2 tag (2.2, 2.3 or 2.4) split into its frames.
class Id3v2Tag {
public:
    // Splits a whole tag (header to footer). False when the bytes are not an ID3v2 tag
    // this code can take apart (then nothing may be changed in it). The tag shares the
    // bytes (a view made with fromRawData is copied first); they must not be changed
    // through another QByteArray while shared, which Qt's copy on write sees to.
    bool parse(const QByteArray &tag);
    // A new, empty 2.3 tag.
    static Id3v2Tag make();

    int major() const { return m_major; }
    bool isEmpty() const { return m_frames.empty() && m_rest.isEmpty(); }
    // Some bytes where frames should be could not be taken apart: a frame that is not
    // found may be among them. They are kept, and count as content.
    bool hasUnparsed() const { return !m_problem.isEmpty(); }
    // What could not be taken apart, for people to read (empty when all could).
    const QString &problem() const { return m_problem; }
    // Bytes besides the frames that are no padding (unparsed, or left after the frames).
    bool hasOtherBytes() const;
    // Where the frames (and the bytes between them that are no frame) end, counted from
    // the tag's first byte: what follows is padding, or whatever else the size takes in.
    // An estimate in a tag unsynchronised as a whole, where it may come out lower.
    qsizetype framesEnd() const { return m_framesEnd; }
    const std::vector<Id3v2Frame> &frames() const { return m_frames; }
    const Id3v2Frame *first(const QByteArray &id) const;

    // The values of a text frame (a frame can hold several, separated by a terminator).
    static QStringList values(const Id3v2Frame &frame);

    // The comment frame (COMM, COM in 2.2) with language "eng" and an empty description:
    // the one comment a job sets. Every other comment frame is someone else's.
    static bool isPlainComment(const Id3v2Frame &frame);
    // The text of a comment frame, or nothing when the frame is no readable comment.
    static std::optional<QString> commentText(const Id3v2Frame &frame);
    const Id3v2Frame *plainComment() const;
    // Whether a comment frame could not be read: it may be the plain one.
    bool hasUnreadableComment() const;
    // Replaces the plain comments by one holding value, at the place of the first of
    // them (or at the end); an empty value removes them. Other comments stay as they are.
    void setPlainComment(const QString &value);

    // Replaces the frames with this identifier by one text frame holding value, at the
    // place of the first of them (or at the end); an empty value removes them all.
    void setText(const QByteArray &id, const QString &value);
    void remove(const QByteArray &id);
    bool modified() const { return m_modified; }

    // Converts the tag to version 2.major (3 or 4), keeping every frame: frames the other
    // version names differently are renamed or merged (TYER+TDAT+TIME and TDRC, TORY and
    // TDOR, IPLS and TIPL), text frames it lacks become TXXX frames named after them (and
    // such TXXX frames become their frame again), texts are re-encoded where the version
    // lacks their encoding; bytes that are no frame stay as they are. Refused, leaving the
    // tag as it was, where a frame cannot be carried over (encrypted, compressed data that
    // does not inflate, a 2.2 frame no later version names). A 2.2 tag is converted too;
    // the same version changes nothing.
    bool convertTo(int major, Id3v2Conversion *report = nullptr);

    // The tag's bytes: same version, flags and extended header (flags that claimed an
    // extended header or a footer the tag did not have are cleared; a CRC is computed
    // anew). Frames come first, then the bytes that could not be taken apart, so that
    // readers that stop at damage still find every frame. When the frames fit in
    // oldSize (header and footer included) the tag takes exactly oldSize bytes, so it is
    // written in place; otherwise it gets room to grow. A tag with a footer carries no
    // padding.
    QByteArray render(qint64 oldSize) const;

private:
    QByteArray renderText(const QByteArray &id, const QString &value) const;
    QByteArray renderFrame(const QByteArray &id, QByteArray data) const;
    // Puts frame in place of the first frame that matches (or at the end) and removes the
    // other matches.
    template <typename Matches>
    void replaceFrames(Id3v2Frame frame, Matches matches);
    qsizetype extendedHeaderSize(const QByteArray &body);
    void parseFrames(const QByteArray &body, qsizetype at);
    QByteArray extendedFor(const QList<const QByteArray *> &frames, quint32 padding) const;
    // Fills data (and readable) from raw: the frame's flags undone.
    void decodeBody(Id3v2Frame &frame) const;

    int m_major = 3;
    int m_revision = 0;
    uint8_t m_flags = 0;
    QByteArray m_extended; // raw extended header, size field included
    std::vector<Id3v2Frame> m_frames;
    QByteArray m_rest; // bytes after the padding starts that are not zero
    QByteArray m_source; // the parsed bytes (each parsed frame shares them too)
    QString m_problem;
    qsizetype m_framesEnd = 10;
    bool m_modified = false;
};

// One ID3v1 (or 1.1) tag, kept as its 128 bytes: a field that is set to the value it
// holds keeps its bytes (a comment and its terminator included).
class Id3v1Tag {
public:
    static constexpr int Size = 128;
    // False unless the bytes are a 128-byte tag starting with "TAG".
    bool parse(const QByteArray &tag);
    // An empty tag: texts blank, no track, genre 255.
    static Id3v1Tag make();

    QString title() const { return text(3, 30); }
    QString artist() const { return text(33, 30); }
    QString album() const { return text(63, 30); }
    QString year() const { return text(93, 4); }
    // 30 characters, or 28 when the last two bytes hold a track (ID3v1.1).
    QString comment() const { return text(97, commentWidth()); }
    uint8_t track() const;
    uint8_t genre() const { return static_cast<uint8_t>(m_bytes.at(127)); }

    void setTitle(const QString &v) { setText(3, 30, v); }
    void setArtist(const QString &v) { setText(33, 30, v); }
    void setAlbum(const QString &v) { setText(63, 30, v); }
    void setYear(const QString &v) { setText(93, 4, v); }
    // Set the track first: the comment takes the room the track leaves it.
    void setComment(const QString &v) { setText(97, commentWidth(), v); }
    void setTrack(uint8_t track);
    void setGenre(uint8_t genre)
    {
        // The same genre leaves the bytes shared, not copied.
        if (genre != this->genre())
            m_bytes[127] = static_cast<char>(genre);
    }

    const QByteArray &bytes() const { return m_bytes; }

    // What a field of width characters holds once value is stored in it: Windows-1252
    // ("?" for a character it lacks), cut to the width, blanks around removed.
    static QString stored(const QString &value, int width);

private:
    int commentWidth() const { return track() != 0 ? 28 : 30; }
    QString text(int at, int width) const;
    void setText(int at, int width, const QString &value);
    QByteArray m_bytes;
};

} // namespace orv
