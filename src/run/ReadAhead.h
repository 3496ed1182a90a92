#pragma once

#include "filelist/FileList.h"
#include "tags/TagWrite.h"
#include "tags/TagAccess.h"
#include "tags/TagRecord.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace orv {

// Reads the tags and sizes of a run's files ahead of the run on a few threads, so that
// opening and parsing files overlaps while the run itself stays one sequential loop: the
// run takes the results in list order and does everything else (positions, macro values,
// report, writes, messages) as before.
//
// At most `window` positions past the one the run is at are read ahead, so memory stays
// bounded whatever the list's length. A position no reader has claimed yet when the run
// gets there is read by the run itself. With `writesBefore` set (a real run) the reads keep
// the loaded tags (LoadedTags), so the write plan needs no second read, and say which file
// they found; the run tells from that which reads an earlier entry's write may have made
// stale, and reads those again in turn.
class ReadAhead {
public:
    // What ReadTagRecord gave for one position.
    struct Result {
        bool read = false;    // ReadTagRecord returned true (false also when it threw)
        TagFailure failure;   // why the read failed (None where it threw)
        TagRecord record;     // cleared, then filled by the read
        qint64 fileSize = -1; // the file's size; -1 when the read did not give one
        // A real run's read keeps the loaded tags for the write plan, and what the file
        // was just before the read, so the run can tell whether it changed since.
        std::unique_ptr<LoadedTags> loaded;
        FileIdentity seen;
        bool isLink = false; // the path is a symbolic link (seen is its target)
        int reader = -1;     // the reader thread that read it (-1: the run's own thread)
    };

    // threads == 0 reads every position in turn (no thread is started). beforeRead, when
    // set, is called on a reader's thread before it reads a position (tests hold reads back
    // with it).
    ReadAhead(const FileList &files, bool writesBefore, int threads = DefaultThreads, int window = DefaultWindow,
              std::function<void(int)> beforeRead = {});
    ~ReadAhead(); // lets the reads in flight finish, starts no new one
    ReadAhead(const ReadAhead &) = delete;
    ReadAhead &operator=(const ReadAhead &) = delete;

    // The read of list position index (0-based). Positions are taken once each, in
    // increasing order; waits for a read still in flight.
    Result take(int index);

    // Hands loaded tags the run is done with back to the reader that loaded them, which
    // frees them: memory goes back where it came from, so the run's thread and the
    // readers do not wait on each other's allocator locks.
    void giveBack(std::unique_ptr<LoadedTags> loaded, int reader);

    // Whether positions are read in turn, on the run's thread, rather than ahead.
    bool readInTurn() const { return workers_.empty(); }

    static constexpr int DefaultThreads = 4;
    static constexpr int DefaultWindow = 64;

private:
    struct Slot {
        int index = -1;
        bool done = false;
        qint64 bytes = 0;
        Result result;
    };

    Result readNow(const QString &path) const;
    void work(int reader);

    const FileList files_;
    const bool keepLoaded_;
    const std::function<void(int)> beforeRead_;
    const int window_;
    std::mutex mutex_;
    std::condition_variable claimable_; // a worker may claim the next position
    std::condition_variable finished_;  // a slot was filled
    std::vector<Slot> slots_;
    int nextClaim_ = 0; // next position a worker reads
    int taken_ = 0;     // next position the run takes
    int awaited_ = -1;  // the position the run waits for, if any
    int idle_ = 0;      // readers waiting for room in the window
    // Bytes of tags the reads ahead hold: past the budget no further position is read
    // ahead, so files with large tags (pictures) do not pile up in memory.
    qint64 heldBytes_ = 0;
    bool waitingForBytes_ = false;
    static constexpr qint64 HeldBudget = qint64(8) << 20;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
    std::vector<std::vector<std::unique_ptr<LoadedTags>>> givenBack_; // per reader, to free
};

} // namespace orv
