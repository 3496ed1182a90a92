#pragma once

#include <QString>
#include <cstdint>

namespace orv {

// A text field of the record, 256 characters wide as a template box and the script file
// show it. A value is kept whole, however long: a tag's value is written back as it
// stands, never cut to the width. Only the value up to its last non-blank character is
// kept; the padding is implicit, so a record of twelve fields stays small even when a
// run keeps tens of thousands of them.
class FixedText {
public:
    static constexpr int Width = 256;

    FixedText() = default;
    FixedText(const QString &value) { assign(value); } // NOLINT: stored like an assignment
    FixedText(const char *value) { assign(QString::fromUtf8(value)); } // NOLINT
    FixedText &operator=(const QString &value)
    {
        assign(value);
        return *this;
    }
    FixedText &operator=(const char *value)
    {
        assign(QString::fromUtf8(value));
        return *this;
    }

    // The value without its blank padding (leading blanks kept).
    const QString &text() const { return m_text; }
    // The value as the fixed field of Width characters shows it: cut and padded.
    QString padded() const
    {
        const QString shown = cut(m_text);
        return shown + QString(Width - shown.size(), QLatin1Char(' '));
    }
    // The first Width characters of a value, without splitting a character that needs two
    // UTF-16 units: what a template box of the job holds.
    static QString cut(const QString &value);
    // The value with leading and trailing blanks removed, as the write and the report use it.
    QString trimmed() const;
    bool isBlank() const { return trimmed().isEmpty(); }

    friend bool operator==(const FixedText &a, const FixedText &b) { return a.m_text == b.m_text; }
    friend bool operator!=(const FixedText &a, const FixedText &b) { return !(a == b); }

private:
    void assign(const QString &value);
    QString m_text;
};

// Removes leading and trailing blanks (spaces only, not tabs or line breaks).
QString TrimBlanks(const QString &s);
// The same as a view of the text's own characters, for comparing and appending.
QStringView TrimBlanksView(QStringView s);

// One file's ID3v1 and ID3v2 fields. Also the job (JobSettings) and each undo entry.
// tags/TagFields.h describes each field as a row; the fields after the first six
// (v1Comment and the ID3v2 album artist to compilation) are ours, beyond the original record.
struct TagRecord {
    bool v1tov2copy = false;
    bool v2tov1copy = false;
    bool V1MODIFY = false;
    bool V2MODIFY = false;
    bool V1TAGEXIST = false;
    bool V2TAGEXIST = false;
    FixedText v1Artist;
    FixedText v1title;
    FixedText v1Album;
    int16_t v1Genre = 254;
    FixedText v1Year;
    FixedText v1Track;
    FixedText v2artist;
    FixedText v2title;
    FixedText v2album;
    FixedText v2genre;
    FixedText v2year;
    FixedText v2track;
    // The ID3v1 comment (30 characters, 28 when the tag holds a track number). A job sets
    // it only by a copy from ID3v2.
    FixedText v1Comment;
    FixedText v2albumartist; // TPE2
    FixedText v2disc;        // TPOS: "n" or "n/N"
    FixedText v2comment;     // the COMM frame with language "eng" and no description
    FixedText v2composer;    // TCOM
    FixedText v2compilation; // TCMP: "1", or empty for none
    // Set by a read, never by a job nor written: the file's ID3v2 tag holds frames besides
    // the six fields, so it stays even when they all go.
    bool v2OtherFrames = false;
    // Set by a read: fields of the ID3v2 tag that could not be read (their bytes are
    // damaged or in a form this program cannot take apart); they read as empty but must
    // not be taken for empty. One bit per field, V2Unreadable* below, and the reason.
    uint16_t v2Unreadable = 0;
    static constexpr uint16_t V2UnreadableTitle = 1, V2UnreadableArtist = 2, V2UnreadableAlbum = 4,
                              V2UnreadableYear = 8, V2UnreadableGenre = 16, V2UnreadableTrack = 32,
                              V2UnreadableAlbumArtist = 64, V2UnreadableDisc = 128, V2UnreadableComment = 256,
                              V2UnreadableComposer = 512, V2UnreadableCompilation = 1024;
    QString v2Problem;
    // Set when a new record's ID3v1 texts were cut to what the tag can hold (30 characters,
    // 4 for the year, 28 or 30 for the comment, "?" for what Windows-1252 lacks), so a report can say so: one bit per
    // field, V1Clipped* below.
    uint8_t v1Clipped = 0;
    // The ID3v2 version. A read sets the file's (2, 3 or 4; 0 when it has no ID3v2 tag);
    // in the job and the new records it is the version a stored tag is converted to (3 or
    // 4), 0 to keep the file's own (2.3 for a new tag).
    uint8_t v2Version = 0;
    static constexpr uint8_t V1ClippedTitle = 1, V1ClippedArtist = 2, V1ClippedAlbum = 4, V1ClippedYear = 8,
                             V1ClippedComment = 16;

    friend bool operator==(const TagRecord &, const TagRecord &) = default;
};

// All flags false, all texts empty, v1Genre 254.
void ClearTagRecord(TagRecord &record);

} // namespace orv
