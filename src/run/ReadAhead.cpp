#include "run/ReadAhead.h"

#include "platform/PathCodec.h"
#include "tags/TagAccess.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

namespace orv {

ReadAhead::ReadAhead(const FileList &files, bool writesBefore, int threads, int window,
                     std::function<void(int)> beforeRead)
    : files_(files)
    , keepLoaded_(writesBefore)
    , beforeRead_(std::move(beforeRead))
    , window_(std::max(1, window))
    , slots_(static_cast<size_t>(std::max(1, window)))
{
    // More threads than positions would only wait.
    const int count = std::min<qsizetype>(threads, files.size());
    givenBack_.resize(static_cast<size_t>(std::max(0, count)));
    for (int t = 0; t < count; ++t)
        workers_.emplace_back([this, t] { work(t); });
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

ReadAhead::Result ReadAhead::readNow(const QString &path) const
{
    Result r;
    ClearTagRecord(r.record);
    // A read that throws counts as a failed one; the record keeps what it had filled.
    try {
        if (keepLoaded_) {
            const QByteArray native = EncodePath(path);
            struct stat st {};
            const bool plain = ::lstat(native.constData(), &st) == 0 && !S_ISLNK(st.st_mode);
            if (plain) {
                r.seen = IdentityOfStat(st);
            } else {
                r.isLink = S_ISLNK(st.st_mode);
                r.seen = IdentityOf(native);
            }
            r.loaded = std::make_unique<LoadedTags>();
            // What lstat gave of a path that is no link is what the load would stat.
            r.read = r.loaded->read(path, r.record, r.fileSize, plain ? &st : nullptr);
            r.failure = r.loaded->failure();
        } else {
            r.read = ReadTagRecord(path, r.record, r.fileSize, &r.failure);
        }
    } catch (...) {
        r.read = false;
    }
    return r;
}

void ReadAhead::giveBack(std::unique_ptr<LoadedTags> loaded, int reader)
{
    if (!loaded || reader < 0 || reader >= static_cast<int>(givenBack_.size()))
        return;
    std::lock_guard lock(mutex_);
    if (!stopping_)
        givenBack_[static_cast<size_t>(reader)].push_back(std::move(loaded));
}

void ReadAhead::work(int reader)
{
    const int count = static_cast<int>(files_.size());
    std::vector<std::unique_ptr<LoadedTags>> toFree;
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!givenBack_[static_cast<size_t>(reader)].empty()) {
            toFree.swap(givenBack_[static_cast<size_t>(reader)]);
            lock.unlock();
            toFree.clear();
            lock.lock();
            continue;
        }
        if (stopping_ || nextClaim_ >= count)
            return;
        const bool bytesFull = heldBytes_ >= HeldBudget && nextClaim_ > taken_;
        if (nextClaim_ >= taken_ + window_ || bytesFull) {
            waitingForBytes_ = waitingForBytes_ || bytesFull;
            ++idle_;
            claimable_.wait(lock);
            --idle_;
            continue;
        }
        const int index = nextClaim_++;
        lock.unlock();
        if (beforeRead_)
            beforeRead_(index);
        Result r = readNow(files_.at(index));
        r.reader = reader;
        const qint64 bytes = r.loaded ? r.loaded->heldBytes() : 0;
        lock.lock();
        Slot &slot = slots_[static_cast<size_t>(index % window_)];
        slot.index = index;
        slot.done = true;
        slot.bytes = bytes;
        heldBytes_ += bytes;
        slot.result = std::move(r);
        if (awaited_ == index)
            finished_.notify_one();
    }
}

ReadAhead::Result ReadAhead::take(int index)
{
    bool readHere = workers_.empty();
    Result r;
    {
        std::unique_lock lock(mutex_);
        // Not claimed by a reader yet: reading it here beats waiting for one to be
        // scheduled (on a busy machine that wait is the larger cost).
        if (!readHere && nextClaim_ <= index) {
            nextClaim_ = index + 1;
            readHere = true;
        }
        if (!readHere) {
            Slot &slot = slots_[static_cast<size_t>(index % window_)];
            awaited_ = index;
            finished_.wait(lock, [&] { return slot.done && slot.index == index; });
            awaited_ = -1;
            r = std::move(slot.result);
            slot.done = false;
            heldBytes_ -= slot.bytes;
            slot.bytes = 0;
        }
        // Only now may a reader claim the position that reuses this one's slot.
        taken_ = index + 1;
        // Readers that ran into the end of the window are woken once half of it is free
        // again, not once per position taken.
        const bool wake = idle_ > 0
            && (nextClaim_ + window_ / 2 <= taken_ + window_ || (waitingForBytes_ && heldBytes_ < HeldBudget / 2));
        if (wake)
            waitingForBytes_ = false;
        lock.unlock();
        if (wake)
            claimable_.notify_all();
    }
    if (readHere)
        return readNow(files_.at(index));
    return r;
}

} // namespace orv
