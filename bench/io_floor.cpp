// The I/O floor of the standard job: the bytes a tag write must move at the least, with
// no tag logic at all.
//   io_floor write DIR   a file whose ID3v2 tag has room for the new tag (ends in that
//                        many bytes of padding) gets that many bytes written in place
//                        and its 128-byte ID3v1 tag rewritten; a
//                        file without room is shifted once in place (read whole, written
//                        back behind the new tag space) and gets an ID3v1 tag appended
//   io_floor safe-write DIR
//                        the same, but a file without room is written crash-safe: a new
//                        file beside it (new tag space, then the old bytes), flushed to
//                        disk, renamed over the old one, and the folder flushed
//   io_floor safe-batch DIR
//                        crash-safe as a batching program is: files in batches of 256,
//                        each batch's writes (in place or new file, whose write-back starts
//                        as it is made) done and flushed with fdatasync on 16 threads, so
//                        the flushes share the file system's journal commits; then the new
//                        files renamed and each folder flushed once
//   io_floor read DIR    reads each file's ID3v2 tag and its last 128 bytes
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr long NewTagBytes = 256; // about what the standard job's ID3v2 tag needs (six short text frames)

long id3v2Size(int fd)
{
    unsigned char h[10];
    if (::pread(fd, h, 10, 0) != 10 || std::memcmp(h, "ID3", 3) != 0)
        return 0;
    return 10 + ((h[6] & 0x7F) << 21 | (h[7] & 0x7F) << 14 | (h[8] & 0x7F) << 7 | (h[9] & 0x7F));
}

// The tag ends in at least NewTagBytes of padding: the new frames fit where the old ones
// and the padding were (a tag without padding must grow, whatever its size).
bool hasRoom(int fd, long tag)
{
    if (tag < 10 + NewTagBytes)
        return false;
    char tail[NewTagBytes];
    if (::pread(fd, tail, NewTagBytes, tag - NewTagBytes) != NewTagBytes)
        return false;
    for (char c : tail)
        if (c != 0)
            return false;
    return true;
}

enum class Mode { Plain, Safe, Batched };

// Batched: the new file is left beside the old one, flushed, for the batch to rename.
bool writeFile(const fs::path &path, std::vector<char> &buffer, Mode mode, bool *renameLater = nullptr)
{
    const bool safe = mode != Mode::Plain;
    const int fd = ::open(path.c_str(), O_RDWR);
    if (fd < 0)
        return false;
    struct stat st {};
    ::fstat(fd, &st);
    const long tag = id3v2Size(fd);
    bool ok = true;
    if (hasRoom(fd, tag)) {
        buffer.resize(NewTagBytes);
        ok = ::pread(fd, buffer.data(), NewTagBytes, 0) == NewTagBytes
            && ::pwrite(fd, buffer.data(), NewTagBytes, 0) == NewTagBytes;
        char v1[128] = {'T', 'A', 'G'};
        ok = ok && ::pwrite(fd, v1, 128, st.st_size >= 128 ? st.st_size - 128 : st.st_size) == 128;
        if (mode == Mode::Batched)
            ok = ok && ::fdatasync(fd) == 0;
        ::close(fd);
        return ok;
    }
    buffer.assign(NewTagBytes, 0);
    buffer.resize(NewTagBytes + st.st_size);
    ok = ::pread(fd, buffer.data() + NewTagBytes, st.st_size, 0) == st.st_size;
    char v1[128] = {'T', 'A', 'G'};
    if (!safe) {
        // No room: the whole file moves up once, the new tag space in front of it.
        ok = ok && ::pwrite(fd, buffer.data(), buffer.size(), 0) == long(buffer.size())
            && ::pwrite(fd, v1, 128, long(buffer.size())) == 128;
        ::close(fd);
        return ok;
    }
    ::close(fd);
    const fs::path temp = path.string() + ".floor-tmp";
    const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ok = ok && out >= 0 && ::write(out, buffer.data(), buffer.size()) == long(buffer.size())
        && ::write(out, v1, 128) == 128;
    // Batched: the write-back starts now, the flush comes with the batch's.
    if (ok && mode == Mode::Batched)
        (void)::sync_file_range(out, 0, 0, SYNC_FILE_RANGE_WRITE);
    else
        ok = ok && ::fdatasync(out) == 0;
    if (out >= 0)
        ::close(out);
    if (mode == Mode::Batched) {
        *renameLater = ok;
        return ok;
    }
    ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    const int dir = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return ok;
}

bool readFile(const fs::path &path, std::vector<char> &buffer)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    const long tag = id3v2Size(fd);
    buffer.resize(std::max(tag, 128L));
    bool ok = ::pread(fd, buffer.data(), tag, 0) == tag;
    struct stat st {};
    ::fstat(fd, &st);
    if (st.st_size >= 128)
        ok = ::pread(fd, buffer.data(), 128, st.st_size - 128) == 128 && ok;
    ::close(fd);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string mode = argc == 3 ? argv[1] : "";
    if (mode != "write" && mode != "safe-write" && mode != "safe-batch" && mode != "read") {
        std::fprintf(stderr, "usage: io_floor write|safe-write|safe-batch|read DIR\n");
        return 2;
    }
    const bool write = mode != "read";
    std::vector<fs::path> files;
    for (const auto &e : fs::recursive_directory_iterator(argv[2]))
        if (e.is_regular_file() && e.path().extension() == ".mp3")
            files.push_back(e.path());
    std::vector<char> buffer;
    std::size_t failed = 0;
    if (mode == "safe-batch") {
        constexpr std::size_t Batch = 256;
        constexpr int Threads = 16;
        for (std::size_t start = 0; start < files.size(); start += Batch) {
            const std::size_t end = std::min(files.size(), start + Batch);
            std::vector<char> rename(end - start, 0);
            std::atomic<std::size_t> next{start}, bad{0};
            std::vector<std::thread> pool;
            for (int t = 0; t < Threads; ++t)
                pool.emplace_back([&] {
                    std::vector<char> buf;
                    for (std::size_t i; (i = next++) < end;) {
                        bool later = false;
                        if (!writeFile(files[i], buf, Mode::Batched, &later))
                            ++bad;
                        rename[i - start] = later;
                    }
                });
            for (std::thread &t : pool)
                t.join();
            pool.clear();
            next = start;
            for (int t = 0; t < Threads; ++t)
                pool.emplace_back([&] {
                    for (std::size_t i; (i = next++) < end;) {
                        if (!rename[i - start])
                            continue;
                        const int out = ::open((files[i].string() + ".floor-tmp").c_str(), O_WRONLY);
                        if (out < 0 || ::fdatasync(out) != 0)
                            ++bad;
                        if (out >= 0)
                            ::close(out);
                    }
                });
            for (std::thread &t : pool)
                t.join();
            failed += bad;
            std::set<fs::path> folders;
            for (std::size_t i = start; i < end; ++i) {
                if (!rename[i - start])
                    continue;
                if (::rename((files[i].string() + ".floor-tmp").c_str(), files[i].c_str()) != 0)
                    ++failed;
                folders.insert(files[i].parent_path());
            }
            for (const fs::path &f : folders) {
                const int dir = ::open(f.c_str(), O_RDONLY | O_DIRECTORY);
                if (dir >= 0) {
                    ::fsync(dir);
                    ::close(dir);
                }
            }
        }
    } else {
        const Mode m = mode == "safe-write" ? Mode::Safe : Mode::Plain;
        for (const fs::path &p : files)
            failed += (write ? writeFile(p, buffer, m) : readFile(p, buffer)) ? 0 : 1;
    }
    std::printf("%zu files, %zu failed\n", files.size(), failed);
    return failed ? 1 : 0;
}
