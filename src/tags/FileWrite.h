#pragma once

#include <QByteArray>
#include <QString>

namespace orv {

// Size of an ID3v2 tag (header, body and any footer) from its first header bytes; 0 when
// they are not an ID3v2 header.
qint64 Id3v2TagSize(const char *header, qint64 length);

// One end of a file to replace: the ID3v2 tag near its start or the ID3v1 tag at its end.
struct FileEnd {
    bool change = false; // false: the end stays as it is
    QByteArray bytes; // what takes the old bytes' place (empty: removed)
    qint64 old = 0; // bytes it replaces
};

// Replaces the ID3v2 tag at offset headAt (head.old bytes; 0 for none) and the last
// tail.old bytes (the ID3v1 tag) in one go, keeping every other byte. name is the file's
// path as the file system takes it.
//  - An ID3v2 tag of unchanged size: both ends written in place (an ID3v1 tag appended or
//    cut off at the end, after room for it was reserved).
//  - A file with other names (hard links): in place too, the audio moved in large pieces
//    after room for the growth was reserved; a new file would cut the other names off
//    from the new tags.
//  - Otherwise: a new file in the same folder holds the new head, a copy of the audio
//    and the new tail; it is flushed to disk and renamed over the file, with the file's
//    permission bits, owner, group and extended attributes. An interruption leaves the old
//    file or the new one, never a mix; on any failure the old file stays as it was and
//    the new file is removed.
// A symbolic link is followed: its target is written and the link stays a link.
bool ReplaceEnds(const QByteArray &name, qint64 headAt, const FileEnd &head, const FileEnd &tail);

// A write of one file's tags, worked out before anything is written: which ends change,
// into what. A run prepares it, records what undo needs, then commits it.
struct TagWrite {
    QString path;      // the path as listed
    qint64 headAt = 0; // where the ID3v2 tag starts (or a new one goes)
    FileEnd head;      // the ID3v2 tag
    FileEnd tail;      // the ID3v1 tag
    // False when the file's tags would come out as they are: nothing to write.
    bool changes() const { return head.change || tail.change; }
};

// Puts a prepared write into the file (through ReplaceEnds). A plan that changes nothing
// succeeds without opening the file.
bool CommitTagWrite(const TagWrite &plan);

} // namespace orv
