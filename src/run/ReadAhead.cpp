#include "run/ReadAhead.h"

#include "platform/PathCodec.h"
#include "tags/TagAccess.h"

#include <QSet>

#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <utility>

namespace orv {

namespace {

// Positions whose file an earlier entry names too: by path, or by device and inode for
// another name of the same file (a link). Taken before the run writes anything, so a
// crash-safe write that gives a file a new inode cannot hide an earlier entry's file.
std::vector<bool> namedEarlier(const FileList &files)
{
    std::vector<bool> earlier(static_cast<size_t>(files.size()), false);
    QSet<QString> paths;
    std::set<std::pair<dev_t, ino_t>> identities;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString &path = files.at(i);
        bool seen = paths.contains(path);
        paths.insert(path);
        struct stat st {};
        if (::stat(EncodePath(path).constData(), &st) == 0)
            seen = !identities.insert({st.st_dev, st.st_ino}).second || seen;
        earlier[static_cast<size_t>(i)] = seen;
    }
    return earlier;
}

} // namespace

ReadAhead::ReadAhead(const FileList &files, bool writesBefore, int threads, int window)
    : files_(files)
    , inTurn_(writesBefore ? namedEarlier(files) : std::vector<bool>(static_cast<size_t>(files.size()), false))
    , window_(std::max(1, window))
    , slots_(static_cast<size_t>(std::max(1, window)))
{
    // More threads than positions would only wait.
    const int count = std::min<qsizetype>(threads, files.size());
    for (int t = 0; t < count; ++t)
        workers_.emplace_back([this] { work(); });
}

ReadAhead::~ReadAhead()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    claimable_.notify_all();
    for (std::thread &t : workers_)
        t.join();
}

ReadAhead::Result ReadAhead::readNow(const QString &path)
{
    Result r;
    ClearTagRecord(r.record);
    // A read that throws counts as a failed one; the record keeps what it had filled.
    try {
        r.read = ReadTagRecord(path, r.record, r.fileSize);
    } catch (...) {
        r.read = false;
    }
    return r;
}

void ReadAhead::work()
{
    const int count = static_cast<int>(files_.size());
    std::unique_lock lock(mutex_);
    for (;;) {
        // Positions read in turn are passed over; the run reads them when it gets there.
        while (nextClaim_ < count && inTurn_[static_cast<size_t>(nextClaim_)])
            ++nextClaim_;
        if (stopping_ || nextClaim_ >= count)
            return;
        if (nextClaim_ >= taken_ + window_) {
            claimable_.wait(lock);
            continue;
        }
        const int index = nextClaim_++;
        lock.unlock();
        Result r = readNow(files_.at(index));
        lock.lock();
        Slot &slot = slots_[static_cast<size_t>(index % window_)];
        slot.index = index;
        slot.done = true;
        slot.result = std::move(r);
        finished_.notify_all();
    }
}

ReadAhead::Result ReadAhead::take(int index)
{
    if (workers_.empty() || inTurn_.at(static_cast<size_t>(index))) {
        {
            // Nothing was read ahead for this position: the window moves on all the same.
            std::lock_guard lock(mutex_);
            taken_ = index + 1;
        }
        claimable_.notify_all();
        return readNow(files_.at(index));
    }
    Result r;
    {
        std::unique_lock lock(mutex_);
        Slot &slot = slots_[static_cast<size_t>(index % window_)];
        finished_.wait(lock, [&] { return slot.done && slot.index == index; });
        r = std::move(slot.result);
        slot.done = false;
        taken_ = index + 1;
    }
    claimable_.notify_all();
    return r;
}

} // namespace orv
