#pragma once

#include "tags/TagComponent.h"
#include "tags/TagRecord.h"
#include "tags/TagWrite.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace orv {

// Fills the record from the file's tags. False when the file does not exist or holds
// no MPEG audio (the record is then unchanged); true once the file was loaded, even if
// a later field could not be read. Never reads audio properties.
bool ReadTagRecord(const QString &path, TagRecord &record);
// The same, also giving the file's size to a caller that needs it, so the file is looked
// at once: fileSize is set whenever the path is a regular file (even one that holds no
// MPEG audio), and left alone for a missing path or anything else. failure, when given,
// gets the reason of a failed read.
bool ReadTagRecord(const QString &path, TagRecord &record, qint64 &fileSize, TagFailure *failure = nullptr);

// Writes the record into the file according to its flags (V1MODIFY/V2MODIFY,
// V1TAGEXIST/V2TAGEXIST). True when every step succeeded. Never writes into a file
// that is not a regular MPEG file, nor into a read-only one (attribute value 1).
bool WriteTagRecord(const QString &path, const TagRecord &record);
// The first half of WriteTagRecord: every check, and what the write would put into the
// file (plan.changes() is false when the tags would come out as they are), with nothing
// written. CommitTagWrite (tags/TagWrite.h) does the rest.
bool PrepareTagWrite(const QString &path, const TagRecord &record, TagWrite &plan);

class TagComponent;

// One file's tags loaded once for a real run: read into the old record, then the write
// prepared from the same bytes, so the file is opened and parsed once. A write committed
// from it still checks that the file is the one that was read.
class LoadedTags {
public:
    LoadedTags();
    ~LoadedTags();
    LoadedTags(const LoadedTags &) = delete;
    LoadedTags &operator=(const LoadedTags &) = delete;

    // ReadTagRecord with the file's size; known: a stat of the path made just before.
    bool read(const QString &path, TagRecord &record, qint64 &fileSize, const struct stat *known = nullptr);
    // PrepareTagWrite of the file read; the path's own when the read failed.
    bool prepare(const TagRecord &record, TagWrite &plan);
    // Why the last read or prepare failed, as the step that failed saw it.
    TagFailure failure() const;
    // What the last prepare converted of the ID3v2 tag ("2.3→2.4, 3 frames mapped");
    // empty when it kept the version.
    QString conversionNote() const;
    // Bytes of tag the loaded file holds in memory (what a read ahead of it keeps).
    qint64 heldBytes() const;

private:
    std::unique_ptr<TagComponent> m_tags;
    QString m_path;
    bool m_loaded = false;
    TagFailure m_failure;
};

// What an ID3v1 tag will hold of the record's ID3v1 texts: each cut to its field
// (30 characters, the year 4, the comment 28 beside a track) in Windows-1252, "?" for a
// character it lacks.
void ClipToId3v1(TagRecord &record);

// Copy one tag version's fields of source into the other version's fields of target.
// Source and target may be the same record. ID3v2 fields that ID3v1 lacks (album artist,
// disc, composer, compilation) are left alone both ways. The comment is copied only when
// the source has one; a copy to ID3v2 also leaves an ID3v2 comment that begins with what
// ID3v1 holds (the ID3v1 comment is its first 28 or 30 characters).
void CopyID3v1ToID3v2(const TagRecord &source, TagRecord &target);
void CopyID3v2ToID3v1(const TagRecord &source, TagRecord &target);

// ID3v1 genre names joined by "|", in genre-number order (192 names).
QString GenreList();
// The genre list split at "|" (cached; the list never changes).
const QStringList &GenreNames();
// Name of an ID3v1 genre number; empty for 254 and for numbers past the list.
QString GenreName(int number);
// Genre number of a name (case-insensitive, blanks around the name ignored); 254 if none.
int GenreIndex(const QString &name);

} // namespace orv
