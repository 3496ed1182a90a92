// Growing a file's tag: blocks inserted in front (InsertAtStart) against the crash-safe copy
// the run makes today (a new file: new tag, then the old audio by copy_file_range, fdatasync,
// rename over the old name, folder fsync).
//   insert_vs_copy [--files N] DIR [ROUNDS] [SIZE_MB...]
//                       (default 1 file, 7 rounds, files of 5 and 100 MB)
// DIR must be on the file system to measure (ext4 or XFS for the insert). Each round makes
// fresh files per variant (flushed, in the page cache, not timed), then times the variants
// in an order that turns from round to round. N files are one batch, as the run writes
// them: the insert variant first writes and flushes the batch's records to a journal file,
// as a crash-safe insert must; both flush the files side by side. Both give the same bytes:
// every result is compared with the expected file.
#include "platform/Fd.h"
#include "platform/InsertRange.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr long OldTag = 1024; // an ID3v2 tag with no padding
constexpr long NewTagNeeds = 1500;

std::vector<char> tagBytes(long size, char fill)
{
    std::vector<char> t(size, fill);
    std::memcpy(t.data(), "ID3\x03\x00\x00", 6);
    const long body = size - 10;
    t[6] = char(body >> 21 & 0x7F), t[7] = char(body >> 14 & 0x7F), t[8] = char(body >> 7 & 0x7F), t[9] = char(body & 0x7F);
    return t;
}

bool writeAll(int fd, const char *p, size_t n)
{
    while (n) {
        const ssize_t w = ::write(fd, p, n);
        if (w <= 0)
            return false;
        p += w, n -= size_t(w);
    }
    return true;
}

void fresh(const std::string &path, const std::vector<char> &bytes)
{
    orv::Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
    if (fd.get() < 0 || !writeAll(fd.get(), bytes.data(), bytes.size()) || ::fsync(fd.get()) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
}

bool flushFolder(const std::string &dir)
{
    orv::Fd d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY));
    return d.get() >= 0 && ::fsync(d.get()) == 0;
}

// Runs fn(i) for i in [0, n) on up to 16 threads.
template<typename Fn>
bool parallel(size_t n, Fn fn)
{
    std::atomic<size_t> next{0};
    std::atomic<bool> ok{true};
    std::vector<std::thread> pool;
    for (size_t t = 0; t < std::min<size_t>(n, 16); ++t)
        pool.emplace_back([&] {
            for (size_t i; (i = next++) < n;)
                if (!fn(i))
                    ok = false;
        });
    for (std::thread &t : pool)
        t.join();
    return ok;
}

// The batch's intent records written and flushed once; then each file gets its blocks and
// the new tag (old frames, new frames, padding filling the room) over them, and the
// batch's files are flushed side by side.
bool byInsert(const std::string &dir, const std::vector<std::string> &paths, long *grewBy)
{
    {
        orv::Fd j(::open((dir + "/journal").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644));
        std::string records;
        for (const std::string &p : paths)
            records += "{\"intent\":\"insert\",\"path\":\"" + p + "\",\"bytes\":4096,\"old-size\":0,\"anchor\":\"...\"}\n";
        if (j.get() < 0 || !writeAll(j.get(), records.data(), records.size()) || ::fdatasync(j.get()) != 0)
            return false;
    }
    std::vector<orv::Fd> fds(paths.size());
    std::atomic<long> grew{0};
    const bool written = parallel(paths.size(), [&](size_t i) {
        fds[i] = orv::Fd(::open(paths[i].c_str(), O_RDWR));
        if (fds[i].get() < 0)
            return false;
        const orv::InsertResult check = orv::CheckInsertAtStart(fds[i].get());
        const qint64 bytes = orv::WholeBlocks(NewTagNeeds - OldTag, check.blockSize);
        const orv::InsertResult r = orv::InsertAtStart(fds[i].get(), bytes);
        if (r.status != orv::InsertStatus::Done) {
            std::fprintf(stderr, "insert: %s\n", r.reason.toLocal8Bit().constData());
            return false;
        }
        grew = long(bytes);
        const std::vector<char> tag = tagBytes(OldTag + long(bytes), 'n');
        return ::pwrite(fds[i].get(), tag.data(), tag.size(), 0) == ssize_t(tag.size());
    });
    *grewBy = grew;
    return written && parallel(paths.size(), [&](size_t i) { return ::fdatasync(fds[i].get()) == 0; });
}

// Each file copied to a new one (new tag, then the old audio, its write-back started), the
// batch's new files flushed side by side, renamed, and the folder flushed once.
bool byCopy(const std::string &dir, const std::vector<std::string> &paths, long grow)
{
    std::vector<orv::Fd> outs(paths.size());
    const std::vector<char> tag = tagBytes(OldTag + grow, 'n');
    const bool made = parallel(paths.size(), [&](size_t i) {
        orv::Fd in(::open(paths[i].c_str(), O_RDONLY));
        struct stat st {};
        if (in.get() < 0 || ::fstat(in.get(), &st) != 0)
            return false;
        outs[i] = orv::Fd(::open((paths[i] + ".new").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
        if (outs[i].get() < 0 || !writeAll(outs[i].get(), tag.data(), tag.size()))
            return false;
        loff_t from = OldTag;
        size_t left = size_t(st.st_size - OldTag);
        while (left) {
            const ssize_t n = ::copy_file_range(in.get(), &from, outs[i].get(), nullptr, left, 0);
            if (n <= 0)
                return false;
            left -= size_t(n);
        }
        (void)::sync_file_range(outs[i].get(), 0, 0, SYNC_FILE_RANGE_WRITE);
        return true;
    });
    if (!made || !parallel(paths.size(), [&](size_t i) { return ::fdatasync(outs[i].get()) == 0; }))
        return false;
    for (size_t i = 0; i < paths.size(); ++i)
        if (!outs[i].close() || ::rename((paths[i] + ".new").c_str(), paths[i].c_str()) != 0)
            return false;
    return flushFolder(dir);
}

std::vector<char> readFile(const std::string &path)
{
    std::vector<char> b;
    orv::Fd fd(::open(path.c_str(), O_RDONLY));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0)
        return b;
    b.resize(size_t(st.st_size));
    if (::pread(fd.get(), b.data(), b.size(), 0) != ssize_t(b.size()))
        b.clear();
    return b;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    size_t files = 1;
    if (argc > 2 && std::strcmp(argv[1], "--files") == 0) {
        files = size_t(std::max(1, std::atoi(argv[2])));
        argc -= 2;
        argv += 2;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: insert_vs_copy [--files N] DIR [ROUNDS] [SIZE_MB...]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
    std::vector<long> sizes;
    for (int i = 3; i < argc; ++i)
        sizes.push_back(std::atol(argv[i]));
    if (sizes.empty())
        sizes = {5, 100};

    std::mt19937_64 rng(2026);
    for (const long mb : sizes) {
        // Audio stand-in: random bytes (nothing compresses or dedups them) behind a tight tag.
        std::vector<char> original = tagBytes(OldTag, 'o');
        original.resize(size_t(mb) * 1024 * 1024);
        for (size_t i = OldTag; i + 8 <= original.size(); i += 8) {
            const uint64_t x = rng();
            std::memcpy(original.data() + i, &x, 8);
        }
        std::map<std::string, std::vector<double>> times;
        std::vector<double> ratios;
        std::vector<std::string> paths;
        for (size_t f = 0; f < files; ++f)
            paths.push_back(dir + "/grow" + std::to_string(f) + ".mp3");
        long inserted = 0;
        for (int r = 0; r < rounds; ++r) {
            std::map<std::string, double> round;
            for (int k = 0; k < 2; ++k) {
                const bool insert = (k + r) % 2 == 0;
                for (const std::string &path : paths)
                    fresh(path, original);
                ::sync();
                const auto t0 = Clock::now();
                long grow = 0;
                const bool ok = insert ? byInsert(dir, paths, &grow) : byCopy(dir, paths, 4096);
                const double s = std::chrono::duration<double>(Clock::now() - t0).count();
                if (!ok) {
                    std::fprintf(stderr, "%s failed\n", insert ? "insert" : "copy");
                    return 1;
                }
                if (insert)
                    inserted = grow;
                // Same result by both ways: the new tag, then every old byte after the old tag.
                const long g = insert ? grow : 4096;
                const std::vector<char> tag = tagBytes(OldTag + g, 'n');
                for (const std::string &path : paths) {
                    const std::vector<char> got = readFile(path);
                    if (got.size() != original.size() + size_t(g) || !std::equal(tag.begin(), tag.end(), got.begin())
                        || !std::equal(original.begin() + OldTag, original.end(), got.begin() + OldTag + g)) {
                        std::fprintf(stderr, "%s gave wrong bytes\n", insert ? "insert" : "copy");
                        return 1;
                    }
                }
                round[insert ? "insert" : "copy"] = s;
                times[insert ? "insert" : "copy"].push_back(s);
            }
            ratios.push_back(round["copy"] / round["insert"]);
        }
        std::printf("%zu file(s) of %ld MB, tag grows by %ld bytes (insert of %ld bytes), %d rounds:\n", files, mb,
                    NewTagNeeds - OldTag, inserted, rounds);
        for (const auto &[name, v] : times)
            std::printf("  %-6s median %8.2f ms  (%.2f-%.2f)\n", name.c_str(), median(v) * 1e3,
                        *std::min_element(v.begin(), v.end()) * 1e3, *std::max_element(v.begin(), v.end()) * 1e3);
        std::printf("  copy / insert per round: median %.1fx (%.1f-%.1f)\n", median(ratios),
                    *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
        for (const std::string &path : paths)
            ::unlink(path.c_str());
    }
    ::unlink((dir + "/journal").c_str());
    return 0;
}
