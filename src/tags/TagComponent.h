#pragma once

#include "platform/Failure.h"

#include <QString>
#include <cstdint>
#include <memory>

struct stat;

namespace orv {

struct TagWrite;

// Why a load, a setter or a write plan failed, as the step that failed saw it.
enum class TagFailureKind {
    None,
    System,      // a system call failed (code: its errno)
    Folder,      // a folder, not a file
    NotRegular,  // a FIFO, a device, ...
    NotMpeg,     // no MPEG audio found (an empty, truncated or non-MP3 file)
    ReadOnly,    // the read-only attribute is set
    BadV1Number, // the ID3v1 track or genre is not a number from 0 to 255
    Refused,     // the file's tags or layout forbid the write (detail says why)
    Unprepared,  // a step of the plan failed that names no reason
};
using TagFailure = Failure<TagFailureKind>;
template <>
QString Failure<TagFailureKind>::text() const;

// What one write does with one tag version.
enum class TagChange { Keep, Store, Remove };

// The one object that reads and writes tag bytes, over TagLib. An instance lives for one
// operation: create it, load a file, read or set values, save, let it go.
//
// Every call that can fail returns false (or an empty value); nothing throws.
//
// Loading refuses anything that is not a regular file holding MPEG audio (a folder, a
// FIFO, a text file, an empty or truncated file): TagLib would write a tag into such a
// file, or block on it, so such a path is never opened by TagLib at all.
//
// TagLib finds the tags and checks the audio; the tag bytes themselves are taken apart and
// put together by this component (tags/Id3Tags.h), so that a save changes only what was
// set to a new value. Setting a field to the value it reads leaves it as it is, bytes and
// all; every frame that is not set goes back as the bytes it came as; a tag keeps its
// version (2.2, 2.3 or 2.4; 2.3 for a new tag), flags and extended header; a tag version
// that would come out identical is not written, nor is a file whose tags all would. Saving
// one tag version never touches the other one.
//
// ID3v1 text is Windows-1252; a character it cannot hold is written as "?".
class TagComponent {
public:
    TagComponent();
    ~TagComponent();
    TagComponent(const TagComponent &) = delete;
    TagComponent &operator=(const TagComponent &) = delete;

    // Loads the file for reading both tags (HasID3v1, HasID3v2, the ID3v1 properties,
    // GetFrame).
    bool LoadTags(const QString &path);
    // The same, also giving the file's size: set once the path is found to be a regular
    // file (even when the load then fails), left alone otherwise.
    bool LoadTags(const QString &path, qint64 &fileSize);
    // Loads the file and makes its ID3v1 tag the current one for the property setters,
    // SaveID3v1 and DeleteID3v1.
    bool LoadID3v1(const QString &path);
    // Loads the file and makes its ID3v2 tag the current one for SetFrame, SaveID3v2 and
    // DeleteID3v2.
    bool LoadID3v2(const QString &path);

    // Store or remove a tag of the loaded file. The path must be the one loaded. Each of
    // them closes the file (load again to go on), and each fails, leaving the file as it
    // was, when the file system has no room for the grown file.
    //
    // How the file is written: when the ID3v2 tag's frames fit the old tag, it is written
    // in place at the old tag's size (an ID3v1 tag is overwritten, appended or cut off at
    // the end). Otherwise (a tag that grows, or the ID3v2 tag removed) a new file is
    // written beside the old one (".<name>.orvantis-XXXXXX"), flushed and renamed over it,
    // so an interruption leaves either the old file or the new one; a grown tag gets at
    // least 4 KiB of padding so the next change fits. A file with hard links is changed in
    // place instead; a symbolic link is followed and stays a link.
    bool SaveID3v1(const QString &path);
    bool SaveID3v2(const QString &path);
    bool DeleteID3v1(const QString &path);
    bool DeleteID3v2(const QString &path);

    // Both tag versions in one write, so that no interruption can leave one version
    // changed and the other not. LoadForWrite makes both tags current for the ID3v1
    // setters and SetFrame; SaveTags then stores, removes or keeps each (an ID3v2 tag left
    // with no frame is removed; an ID3v1 tag is stored even with every text empty) and
    // closes the file.
    bool LoadForWrite(const QString &path);
    // The same, giving the file's size as LoadTags does; the tags can be read first, as
    // after LoadTags, so one load serves a read and the write that follows it.
    // known: a stat of the path made just before, spared here.
    bool LoadForWrite(const QString &path, qint64 &fileSize, const struct stat *known = nullptr);
    // The file's permission bits when it was loaded (0 when nothing is loaded).
    quint32 LoadedMode() const;
    bool SaveTags(const QString &path, TagChange v1, TagChange v2);
    // What SaveTags would write, without writing it; closes the file like SaveTags.
    bool PrepareSave(const QString &path, TagChange v1, TagChange v2, TagWrite &plan);

    // The whole text of an ID3v2 text frame (several values joined by a blank); empty for
    // a frame the file lacks. A 2.2 tag answers for the fields' frames under their 2.3 names.
    //  - "TYER" is the version's own year frame (TYER, TDRC in 2.4), or else the other.
    //  - "TCON" is a genre name, never a bare number: "17", "(17)" and "(17)(6)" read as
    //    "Rock", "(9)Grindcore" as "Grindcore"; "RX" is Remix, "CR" Cover; a free-text
    //    value wins over a number, and a text that is no code ("(Live) Rock") stands.
    //  - "COMM" is the text of the comment with language "eng" and no description; other
    //    comments are not asked for and never changed.
    QString GetFrame(const QString &id) const;
    // Sets a text frame: nothing happens when the frame reads as the value already (for
    // "TYER", also when a full date such as 1999-05-17 has that year). Otherwise the first
    // frame of that identifier is replaced where it stands and any others go; an empty
    // value removes them (for "TYER" both year frames). False when no ID3v2 tag is current,
    // the identifier is not a text frame, or the tag cannot be taken apart.
    bool SetFrame(const QString &id, const QString &value);
    // Makes the ID3v2 tag of the loaded file (or the new one it gets) version 2.major, 3
    // or 4, keeping every frame (Id3v2Tag::convertTo); 0 keeps the version. Comes before
    // the SetFrame calls, so the values are set as the new version holds them. False
    // when no ID3v2 tag is current or the tag cannot be converted (FailureReason says
    // why); the tag is then as it was.
    bool SetVersion(int major);
    // What the last SetVersion converted ("2.3→2.4, 3 frames mapped"); empty when it
    // changed nothing.
    QString ConversionNote() const;

    // The ID3v2 tag holds frames other than the fields' (tags/TagFields.h), or bytes that
    // are no frame, or cannot be taken apart, so it stays when the fields are all removed.
    bool HasOtherFrames() const;
    // The ID3v2 fields that could not be read, one bit each (TagRecord::V2Unreadable*):
    // their frame is damaged or encrypted, or missing from a tag with bytes that could not
    // be taken apart (it may be among them).
    uint16_t UnreadableFields() const;
    // Why part of the ID3v2 tag could not be read ("its ID3v2 tag could not be read: ...");
    // empty when all of it could.
    QString V2Problem() const;
    // Why the last load, SetFrame, SetVersion or PrepareSave failed (None after one that
    // did not).
    TagFailure Failure() const;
    // The bytes of the loaded file's tags held in memory, about (as read and taken apart).
    qint64 LoadedTagBytes() const;

    bool HasID3v1() const;
    bool HasID3v2() const;
    // The minor version of the loaded ID3v2 tag: 2, 3 or 4 (0 without one).
    int V2Version() const;

    // ID3v1 fields of the loaded file. Setters fail unless LoadID3v1 made the tag current.
    QString Title() const;
    QString Artist() const;
    QString Album() const;
    QString Year() const; // empty when the tag has no year
    QString Comment() const;
    uint8_t Track() const; // 0 when the tag has none
    uint8_t Genre() const; // 255 when the tag has none
    bool SetTitle(const QString &value);
    bool SetArtist(const QString &value);
    bool SetAlbum(const QString &value);
    // The ID3v1 year is four characters of text, stored as it stands (cut to four).
    bool SetYear(const QString &value);
    bool SetTrack(uint8_t value);
    // 28 characters when the tag holds a track, 30 otherwise: set the track first.
    bool SetComment(const QString &value);
    bool SetGenre(uint8_t value);

    // Every ID3v1 genre name joined by "|", in genre-number order.
    QString GenreList() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    static QString frameTextOf(const class Id3v2Tag &tag, const QString &id);
};

} // namespace orv
