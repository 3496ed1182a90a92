// The standard write job (title from the file name, artist and album from the
// "Artist - Album [Label]" folder, track = position in the folder, year, genre, both tag
// versions) over corpora made by bench/make_corpus.py: 2,000 small files (half with
// ID3v2 and ID3v1, a quarter ID3v1 only, a quarter untagged), 200 files of about 5 MB with
// both tags (room for the new ID3v2 tag), and the same 200 files without an ID3v2 tag.
// Three ways side by side, each run on a fresh copy of the corpus (the copy is not timed):
//   Orvantis   WriteTagRecord per file
//   BareTagLib TagLib's four-argument save per file
//   IOFloor    the bytes the job must move at the least: in place where the ID3v2 tag has
//              room, one copy of the file into a new file (renamed over the old) where not,
//              no flush to disk
//   IOFloorSynced the same, with the new files flushed as a crash-safe write must
// The corpora are made once in a temporary folder, or in $ORVANTIS_WRITE_CORPUS (kept).
// Run: build with -DORVANTIS_BENCH=ON, then ./bench/bench_write (medians of 5 runs).
#include "tags/TagAccess.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <vector>

using namespace orv;
namespace fs = std::filesystem;

namespace {

struct Job {
    QString path;
    QString title, artist, album;
    int track = 0;
};

struct Corpus {
    QString root;
    std::vector<Job> jobs; // relative to root
};

QString corpusRoot()
{
    static const std::unique_ptr<QTemporaryDir> temp = [] {
        return qEnvironmentVariableIsSet("ORVANTIS_WRITE_CORPUS") ? nullptr : std::make_unique<QTemporaryDir>();
    }();
    const QString fixed = qEnvironmentVariable("ORVANTIS_WRITE_CORPUS");
    return fixed.isEmpty() ? temp->path() : fixed;
}

Corpus makeCorpus(const QString &name, int small, int large)
{
    Corpus c;
    c.root = corpusRoot() + QLatin1Char('/') + name;
    if (!QFile::exists(c.root)) {
        const QString script = QFileInfo(QString::fromUtf8(__FILE__)).absolutePath() + QStringLiteral("/make_corpus.py");
        QProcess::execute(QStringLiteral("python3"), {script, c.root, QStringLiteral("--small"), QString::number(small),
                                                      QStringLiteral("--large"), QString::number(large)});
    }
    std::map<QString, QStringList> folders;
    QDirIterator it(c.root, {QStringLiteral("*.mp3")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        folders[QFileInfo(file).path()] << QDir(c.root).relativeFilePath(file);
    }
    for (auto &[folder, files] : folders) {
        files.sort();
        const QString folderName = QFileInfo(folder).fileName();
        const qsizetype dash = folderName.indexOf(QStringLiteral(" - "));
        const qsizetype bracket = folderName.indexOf(QStringLiteral(" ["));
        int position = 0;
        for (const QString &file : files) {
            Job j;
            j.path = file;
            j.title = QFileInfo(file).completeBaseName();
            j.artist = folderName.left(dash);
            j.album = folderName.mid(dash + 3, bracket - dash - 3);
            j.track = ++position;
            c.jobs.push_back(j);
        }
    }
    return c;
}

const Corpus &smallCorpus()
{
    static const Corpus c = makeCorpus(QStringLiteral("small"), 2000, 0);
    return c;
}

const Corpus &largeCorpus()
{
    static const Corpus c = makeCorpus(QStringLiteral("large"), 0, 200);
    return c;
}

// The large files without their ID3v2 tag: every new tag must grow the file.
const Corpus &growCorpus()
{
    static const Corpus c = [] {
        const Corpus &large = largeCorpus();
        const QString root = corpusRoot() + QStringLiteral("/large-grow");
        if (!QFile::exists(root)) {
            for (const Job &j : large.jobs) {
                QFile in(large.root + QLatin1Char('/') + j.path);
                if (!in.open(QIODevice::ReadOnly))
                    continue;
                QByteArray bytes = in.readAll();
                if (bytes.startsWith("ID3") && bytes.size() > 10) {
                    const auto b = [&bytes](int i) { return qsizetype(uchar(bytes.at(i))); };
                    bytes.remove(0, 10 + (b(6) << 21 | b(7) << 14 | b(8) << 7 | b(9)));
                }
                const QString out = root + QLatin1Char('/') + j.path;
                QDir().mkpath(QFileInfo(out).path());
                QFile f(out);
                if (f.open(QIODevice::WriteOnly))
                    f.write(bytes);
            }
        }
        Corpus grow = large;
        grow.root = root;
        return grow;
    }();
    return c;
}

const Corpus &corpusOf(const benchmark::State &state)
{
    switch (state.range(0)) {
    case 0:
        return smallCorpus();
    case 1:
        return largeCorpus();
    default:
        return growCorpus();
    }
}

// A fresh copy of a corpus for one run, removed afterwards.
class WorkCopy {
public:
    explicit WorkCopy(const Corpus &c)
        : m_root(corpusRoot() + QStringLiteral("/work"))
    {
        fs::remove_all(m_root.toStdString());
        fs::copy(c.root.toStdString(), m_root.toStdString(), fs::copy_options::recursive);
        ::sync();
    }
    ~WorkCopy() { fs::remove_all(m_root.toStdString()); }
    QString file(const QString &relative) const { return m_root + QLatin1Char('/') + relative; }

private:
    QString m_root;
};

template <typename Fn>
void runJob(benchmark::State &state, Fn &&perFile)
{
    const Corpus &c = corpusOf(state);
    int failed = 0;
    std::optional<WorkCopy> work;
    for (auto _ : state) {
        state.PauseTiming();
        work.reset();
        work.emplace(c);
        state.ResumeTiming();
        for (const Job &j : c.jobs)
            failed += perFile(work->file(j.path), j) ? 0 : 1;
    }
    work.reset();
    state.counters["files"] = static_cast<double>(c.jobs.size());
    state.counters["failed"] = failed;
    if (failed)
        state.SkipWithError("some writes failed");
}

void BM_Orvantis(benchmark::State &state)
{
    runJob(state, [](const QString &path, const Job &j) {
        TagRecord r;
        ClearTagRecord(r);
        r.V1MODIFY = r.V2MODIFY = r.V1TAGEXIST = r.V2TAGEXIST = true;
        r.v1title = r.v2title = j.title;
        r.v1Artist = r.v2artist = j.artist;
        r.v1Album = r.v2album = j.album;
        r.v1Year = r.v2year = QStringLiteral("2026");
        r.v1Track = r.v2track = QString::number(j.track);
        r.v1Genre = 17;
        r.v2genre = QStringLiteral("Rock");
        return WriteTagRecord(path, r);
    });
}

void BM_BareTagLib(benchmark::State &state)
{
    runJob(state, [](const QString &path, const Job &j) {
        TagLib::MPEG::File f(QFile::encodeName(path).constData(), false);
        if (!f.isValid())
            return false;
        for (TagLib::Tag *tag : {static_cast<TagLib::Tag *>(f.ID3v2Tag(true)), static_cast<TagLib::Tag *>(f.ID3v1Tag(true))}) {
            tag->setTitle(TagLib::String(j.title.toStdString(), TagLib::String::UTF8));
            tag->setArtist(TagLib::String(j.artist.toStdString(), TagLib::String::UTF8));
            tag->setAlbum(TagLib::String(j.album.toStdString(), TagLib::String::UTF8));
            tag->setYear(2026);
            tag->setTrack(static_cast<unsigned>(j.track));
            tag->setGenre("Rock");
        }
        return f.save(TagLib::MPEG::File::ID3v1 | TagLib::MPEG::File::ID3v2, TagLib::File::StripNone,
                      TagLib::ID3v2::v3, TagLib::File::DoNotDuplicate);
    });
}

constexpr long NewTagBytes = 256; // about what the job's ID3v2 tag needs (six short text frames)

long id3v2Size(int fd)
{
    unsigned char h[10];
    if (::pread(fd, h, 10, 0) != 10 || std::memcmp(h, "ID3", 3) != 0)
        return 0;
    return 10 + ((h[6] & 0x7F) << 21 | (h[7] & 0x7F) << 14 | (h[8] & 0x7F) << 7 | (h[9] & 0x7F));
}

bool hasId3v1(int fd, off_t size)
{
    char t[3];
    return size >= 128 && ::pread(fd, t, 3, size - 128) == 3 && std::memcmp(t, "TAG", 3) == 0;
}

bool floorWrite(const QString &path, bool flush)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    ::fstat(fd, &st);
    const long tag = id3v2Size(fd);
    const bool v1 = hasId3v1(fd, st.st_size);
    char tagBytes[NewTagBytes] = {'I', 'D', '3'};
    char v1Bytes[128] = {'T', 'A', 'G'};
    bool ok = true;
    if (tag >= NewTagBytes) {
        ok = ::pwrite(fd, tagBytes, NewTagBytes, 0) == NewTagBytes
            && ::pwrite(fd, v1Bytes, 128, v1 ? st.st_size - 128 : st.st_size) == 128;
        return ::close(fd) == 0 && ok;
    }
    // No room: the file is copied once behind the new tag into a new file, which replaces it.
    const QByteArray temp = name + ".floor";
    const int out = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ok = out >= 0 && ::pwrite(out, tagBytes, NewTagBytes, 0) == NewTagBytes;
    off_t in = tag, to = NewTagBytes;
    off_t left = st.st_size - tag - (v1 ? 128 : 0);
    while (ok && left > 0) {
        const ssize_t n = ::copy_file_range(fd, &in, out, &to, static_cast<size_t>(left), 0);
        ok = n > 0;
        left -= n;
    }
    ok = ok && ::pwrite(out, v1Bytes, 128, to) == 128;
    ok = ok && (!flush || ::fdatasync(out) == 0);
    ok = out >= 0 && ::close(out) == 0 && ok;
    ::close(fd);
    ok = ok && ::rename(temp.constData(), name.constData()) == 0;
    if (ok && flush) {
        const int dir = ::open(QFile::encodeName(QFileInfo(path).path()).constData(), O_RDONLY | O_DIRECTORY);
        ok = dir >= 0 && ::fsync(dir) == 0;
        if (dir >= 0)
            ::close(dir);
    }
    return ok;
}

void BM_IOFloor(benchmark::State &state)
{
    runJob(state, [](const QString &path, const Job &) { return floorWrite(path, false); });
}

void BM_IOFloorSynced(benchmark::State &state)
{
    runJob(state, [](const QString &path, const Job &) { return floorWrite(path, true); });
}

// Corpus 0: 2,000 small files; 1: 200 files of 5 MB whose tags have room; 2: the same
// 200 files without an ID3v2 tag.
void configure(benchmark::internal::Benchmark *b)
{
    b->ArgName("corpus")->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime()->Unit(
        benchmark::kMillisecond);
}

BENCHMARK(BM_IOFloor)->Apply(configure);
BENCHMARK(BM_IOFloorSynced)->Apply(configure);
BENCHMARK(BM_Orvantis)->Apply(configure);
BENCHMARK(BM_BareTagLib)->Apply(configure);

} // namespace

BENCHMARK_MAIN();
