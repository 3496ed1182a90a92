#pragma once

#include <QString>
#include <QtGlobal>

namespace orv {

// Room for a larger tag at the start of a file without copying what follows: the file system
// shifts the file's blocks up by whole blocks (fallocate with FALLOC_FL_INSERT_RANGE, offered
// by ext4 and XFS on Linux). The new blocks read as zeros until written. Nothing here flushes:
// the caller decides when the insert must be on disk.

enum class InsertStatus {
    Done,         // the bytes are in front of the old data (or, from CheckInsertAtStart: may be tried)
    NotSupported, // this file system (or kernel) does not insert ranges: copy instead
    NotAllowed,   // not for this file: another name links to it, not a regular file, empty,
                  // a size that is not whole blocks, immutable or append-only, or too large
    Failed,       // the system call failed for another reason (no space, I/O error)
};

struct InsertResult {
    InsertStatus status = InsertStatus::Failed;
    qint64 blockSize = 0; // the file system's block, the unit an insert must come in
    qint64 inserted = 0;  // bytes added at offset 0 (Done from InsertAtStart only)
    int error = 0;        // errno where the system answered with one
    QString reason;       // why not, for a message; empty when Done
};

// needed rounded up to whole blocks (0 stays 0); -1 when blockSize is not positive or the
// result would overflow.
qint64 WholeBlocks(qint64 needed, qint64 blockSize);

// Whether an insert at offset 0 of the open file may be tried, and the block size it needs.
// Done means "may be tried": whether the file system offers it is learned only by trying,
// which changes nothing when it does not.
InsertResult CheckInsertAtStart(int fd);

// Inserts bytes (a positive multiple of the block size) at offset 0 of the file open for
// writing on fd. On any status but Done the file is unchanged, except after Failed: ext4
// grows the size before it shifts the blocks, so a failure there (an I/O error) can leave a
// file between the two states, which only a record made before the call can sort out.
InsertResult InsertAtStart(int fd, qint64 bytes);

} // namespace orv
