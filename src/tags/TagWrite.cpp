/*
 * Commits, stages or backs up a prepared TagWrite by handing its path, head and tail to the
 * FileReplace functions. Commit and stage add a checkEnds callback. The callback confirms that the
 * ID3v2 tag at headAt still measures head.old bytes, and that the ID3v1 tag still begins with
 * "TAG".
 */
#include "tags/TagWrite.h"

#include "platform/PathCodec.h"
#include "tags/Id3Header.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace orv {

namespace {

bool readAt(int fd, char *data, qint64 size, qint64 at)
{
    // Loops because pread may return fewer bytes than asked for, and retries a call interrupted by
    // a signal. End of file (0) or any other error gives false, so a file too short for a header
    // reads as having no tag.
    while (size > 0) {
        const ssize_t n = ::pread(fd, data, static_cast<size_t>(size), static_cast<off_t>(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
        at += n;
    }
    return true;
}

// Size of the ID3v2 tag whose header is at the offset; 0 when there is none.
qint64 tagAt(int fd, qint64 at)
{
    char header[id3::HeaderSize];
    if (!readAt(fd, header, sizeof header, at))
        return 0;
    const std::optional<id3::Id3v2Header> h = id3::Id3v2Header::read(header, sizeof header);
    if (!h)
        return 0;
    // When the header claims a footer, the three bytes at footerAt are handed to tagSize. If that
    // read fails, they stay zero.
    char marker[3] = {};
    if (h->claimsFooter())
        (void)readAt(fd, marker, sizeof marker, at + h->footerAt());
    return h->tagSize(h->claimsFooter() ? marker : nullptr);
}

bool id3v1At(int fd, qint64 at)
{
    char marker[3];
    return readAt(fd, marker, sizeof marker, at) && std::memcmp(marker, "TAG", 3) == 0;
}

// The tags must still be those that were loaded: a file changed since is not ours to cut.
bool tagsWhereRead(int fd, qint64 headAt, const FileEnd &head, const FileEnd &tail, qint64 size)
{
    // Each end is checked only when the plan changes it. A tail with old 0 had no ID3v1 tag, so
    // there is no marker to find. Otherwise the marker is the first of the last tail.old bytes:
    // with size 5,000,128 and tail.old 128, it is read at 5,000,000.
    return (!head.change || tagAt(fd, headAt) == head.old)
        && (!tail.change || tail.old == 0 || id3v1At(fd, size - tail.old));
}

WriteOptions withTagCheck(const WriteOptions &options)
{
    WriteOptions checked = options;
    // Any checkEnds the caller set is replaced by the tag check.
    checked.checkEnds = tagsWhereRead;
    return checked;
}

} // namespace

bool CommitTagWrite(const TagWrite &plan, const WriteOptions &options)
{
    // A plan that changes neither end returns true without opening the file.
    return !plan.changes()
        || ReplaceEnds(EncodePath(plan.path), plan.headAt, plan.head, plan.tail, withTagCheck(options));
}

bool StageTagWrite(const TagWrite &plan, const WriteOptions &options, StagedWrite &staged)
{
    // The staged state is reset first, so a plan with no changes leaves an empty StagedWrite
    // behind its true result.
    staged = StagedWrite();
    return !plan.changes()
        || StageEnds(EncodePath(plan.path), plan.headAt, plan.head, plan.tail, withTagCheck(options), staged);
}

ReplaceError SaveReplacedBytes(const TagWrite &plan, UndoWrite &undo)
{
    // Unlike commit and stage, this passes no tag check and calls through even for a plan without
    // changes.
    return SaveReplacedEnds(EncodePath(plan.path), plan.headAt, plan.head, plan.tail, plan.replaced, undo);
}

} // namespace orv
