#pragma once

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace orv {

// Calls work(0) .. work(count - 1) on up to threads threads, the calling one included, and
// returns when every call has returned. A thread that cannot be started leaves its share
// to the others.
template <typename Work>
void ParallelFor(int count, int threads, const Work &work)
{
    std::atomic<int> next{0};
    const auto take = [&] {
        for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1))
            work(i);
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < std::min(threads, count); ++t) {
        try {
            pool.emplace_back(take);
        } catch (...) {
            break;
        }
    }
    take();
    for (std::thread &t : pool)
        t.join();
}

} // namespace orv
