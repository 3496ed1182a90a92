#pragma once

// A write of one file's tags, worked out before anything is written; the bytes go into
// the file through the crash-safe replacement of platform/FileReplace.h.

#include "platform/FileReplace.h"
#include "platform/ReplaceUndo.h"

#include <QString>

namespace orv {

// Which ends of the file change, into what. A run prepares it, records what undo needs,
// then commits it.
struct TagWrite {
    QString path;      // the path as listed
    qint64 headAt = 0; // where the ID3v2 tag starts (or a new one goes)
    FileEnd head;      // the ID3v2 tag
    FileEnd tail;      // the ID3v1 tag
    // The bytes the plan replaces and the file they were read from, where the load that
    // made the plan kept them: a run then saves them for undo without reading the file
    // again.
    ReplacedEnds replaced;
    // False when the file's tags would come out as they are: nothing to write.
    bool changes() const { return head.change || tail.change; }
};

// Puts a prepared write into the file (through ReplaceEnds), checking under the file's
// lock that its tags are still where the plan found them (an ID3v2 header of head.old
// bytes, an ID3v1 marker). A plan that changes nothing succeeds without opening the file.
bool CommitTagWrite(const TagWrite &plan, const WriteOptions &options = WriteOptions());
// The first step of a prepared write (StageEnds); FlushStaged and FinishEnds do the rest.
bool StageTagWrite(const TagWrite &plan, const WriteOptions &options, StagedWrite &staged);

// Reads the bytes the plan will replace, and the file's identity, into undo (from the
// plan where it kept them).
ReplaceError SaveReplacedBytes(const TagWrite &plan, UndoWrite &undo);

} // namespace orv
