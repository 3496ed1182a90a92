#pragma once

// What undo needs to give a file back the ends a replacement (platform/FileReplace.h) put
// into it, and the checks that tell what a kill or a power cut left of a replacement.

#include "platform/FileReplace.h"

namespace orv {

// The bytes a replacement will replace and the file they were read from, where the
// caller has them already (a run's load of the file): saved for undo without reading
// the file again. The write still compares them with the file under its lock.
struct ReplacedEnds {
    bool known = false;
    QByteArray head;
    QByteArray tail;
    FileIdentity from;
};

// What undo needs to put a file back exactly after a planned replacement: the write that
// turns the new file back into the old one (the bytes the plan replaces, and the sizes of
// what it puts in their place), and the file as it was.
struct UndoWrite {
    qint64 headAt = 0;
    FileEnd head; // bytes: the old head's bytes; old: the new head's size
    FileEnd tail; // the same for the tail
    FileIdentity before; // the file when its old bytes were saved
    qint64 newSize = -1; // the file's size once the plan is written
    DigestKind digestKind = DigestKind::Sha256; // what the digests below were made with
    QByteArray newEnds;  // digest of the plan's new head and tail bytes
    // Digest of each new end alone (empty where unknown, as in older journals): a write in
    // place puts the two ends in with two writes, and a run killed between them leaves one.
    QByteArray newHead;
    QByteArray newTail;
    bool changes() const { return head.change || tail.change; }
};

// Reads the bytes a replacement of the file's ends will replace, and the file's identity,
// into undo (from kept where it has them). Fails (ChangedBefore) when the ends do not fit
// the file, or with the read's reason.
ReplaceError SaveReplacedEnds(const QByteArray &name, qint64 headAt, const FileEnd &head, const FileEnd &tail,
                              const ReplacedEnds &kept, UndoWrite &undo);

// Whether the file's ends are those the plan wrote (size and digest of the new ends), so
// the file holds our write and nothing else's.
bool HoldsPlannedWrite(const QByteArray &name, const UndoWrite &undo);

// Whether the file holds the saved old bytes at their places with its old size: undone
// already, whatever its times say.
bool HoldsSavedBytes(const QByteArray &name, const UndoWrite &undo);

// Whether the file is a write in place that stopped between its two ends: still the file
// the bytes were saved from, each end holding either its old bytes or its new ones (by
// its own digest). On true, undo is narrowed to the ends that hold new bytes.
bool HoldsPartWrite(const QByteArray &name, UndoWrite &undo);

// Puts the saved bytes back (through ReplaceEnds, without the callers' checks of the ends)
// with the saved permission bits, owner (where allowed) and modification time, all through
// the file's descriptor; a restore without bytes to put back gives back the rest alone.
// expect: the file must still be this one. A file made read-only is made writable for the
// write first. afterWrite (tests) is called once all is in, to act as another program at
// that moment.
bool RestoreWrite(const QByteArray &name, const UndoWrite &undo, const FileIdentity *expect, ReplaceError &error,
                  const std::function<void()> &beforeSwap = {},
                  const std::function<bool(const StagedCopy &)> &onStaged = {}, WriteLog *log = nullptr,
                  const std::function<void()> &afterWrite = {});

// Finishes the write a kill stopped during the in-place copy of a staged copy, as a
// journal recorded it (copy), for the planned write undo describes (forRestore: the copy
// was undo's, turning the written file back). Only a copy that is exactly the recorded
// one (a regular file of the user running us, not a link, same inode, size and digest)
// is copied, and only over the recorded file when its bytes are those the copy left it
// with: a prefix of the copy, the rest as the file was before it. The copy is then
// removed.
enum class StagedOutcome {
    Gone,     // no staged copy under the name: nothing to finish
    NotThis,  // a file under the name that is not this record's copy
    Finished, // the file holds the staged copy's bytes now
    LeftAlone // the record's copy, but its file is not as the copy left it (error says why)
};
StagedOutcome FinishStagedCopy(const StagedCopy &copy, const UndoWrite &undo, bool forRestore, QString &error);

} // namespace orv
