// Folder walk of a tree of 30,000 MP3 files (empty files: the walk only reads names),
// next to `find DIR -iname '*.mp3'` on the same warm tree. The tree is made once in a
// temporary folder (or in $ORVANTIS_WALK_TREE when set, which is kept).
// Run: build with -DORVANTIS_BENCH=ON, then ./bench/bench_walk
#include "filelist/FileList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

using namespace orv;

namespace {

constexpr int kArtists = 30;
constexpr int kAlbums = 10;
constexpr int kTracks = 100; // 30 x 10 x 100 = 30,000 MP3 files

void touch(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY, 0644);
    if (fd >= 0)
        ::close(fd);
}

// Artist/Artist - Album N [Label]/NN - Track.mp3, plus a cover and a playlist per album
// that the walk must pass over.
QString makeTree(const QString &root)
{
    for (int a = 1; a <= kArtists; ++a) {
        for (int b = 1; b <= kAlbums; ++b) {
            const QString album = QStringLiteral("%1/Artist %2/Artist %2 - Album %3 [Label]").arg(root).arg(a).arg(b);
            QDir().mkpath(album);
            touch(album + QStringLiteral("/cover.jpg"));
            touch(album + QStringLiteral("/album.m3u"));
            for (int t = 1; t <= kTracks; ++t)
                touch(album + QStringLiteral("/%1 - Track %1.%2").arg(t).arg(t % 3 == 0 ? "MP3" : "mp3"));
        }
    }
    return root;
}

const QString &tree()
{
    static const std::unique_ptr<QTemporaryDir> temp = [] {
        return qEnvironmentVariableIsSet("ORVANTIS_WALK_TREE") ? nullptr : std::make_unique<QTemporaryDir>();
    }();
    static const QString root = [] {
        const QString fixed = qEnvironmentVariable("ORVANTIS_WALK_TREE");
        const QString r = fixed.isEmpty() ? temp->path() + QStringLiteral("/tree") : fixed;
        if (!QFile::exists(r + QStringLiteral("/Artist 1")))
            makeTree(r);
        return r;
    }();
    return root;
}

void BM_ScanFolderTree(benchmark::State &state)
{
    const QString root = tree();
    const PatternList patterns = StartupPatternList();
    qsizetype found = 0;
    for (auto _ : state) {
        QStringList list;
        ScanFolderTree(root, patterns, list, true);
        found = list.size();
        benchmark::DoNotOptimize(list);
    }
    state.counters["files"] = static_cast<double>(found);
}

// The check the wizard makes on every page: does every file of the list still exist.
// Arg 0: AllFilesExist; arg 1: FileExists asked for each file, as it was done before.
void BM_AllFilesExist(benchmark::State &state)
{
    QStringList list;
    ScanFolderTree(tree(), StartupPatternList(), list, true);
    Progress progress; // shows nothing
    for (auto _ : state) {
        bool all = true;
        if (state.range(0) == 0) {
            all = AllFilesExist(list, progress);
        } else {
            for (const QString &file : std::as_const(list))
                all = FileExists(file) && all;
        }
        if (!all)
            state.SkipWithError("a file is missing");
    }
    state.counters["files"] = static_cast<double>(list.size());
}

// The same folder through the command line, output read and dropped: what `list` costs
// end to end, process start included.
void runAndCount(benchmark::State &state, const QByteArray &command)
{
    long lines = 0;
    for (auto _ : state) {
        FILE *p = ::popen(command.constData(), "r");
        if (!p) {
            state.SkipWithError("popen failed");
            return;
        }
        lines = 0;
        char buf[65536];
        size_t n;
        while ((n = ::fread(buf, 1, sizeof buf, p)) > 0)
            for (size_t i = 0; i < n; ++i)
                lines += buf[i] == '\n';
        ::pclose(p);
    }
    state.counters["files"] = static_cast<double>(lines);
}

void BM_FindIname(benchmark::State &state)
{
    runAndCount(state, "find '" + QFile::encodeName(tree()) + "' -iname '*.mp3'");
}

void BM_CliList(benchmark::State &state)
{
    const QString cli = QCoreApplication::applicationDirPath() + QStringLiteral("/../orvantis-cli");
    if (!QFile::exists(cli)) {
        state.SkipWithError("orvantis-cli not built");
        return;
    }
    runAndCount(state, "'" + QFile::encodeName(cli) + "' list --folder '" + QFile::encodeName(tree())
                           + "' 2>/dev/null");
}

} // namespace

BENCHMARK(BM_ScanFolderTree)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AllFilesExist)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FindIname)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CliList)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    tree();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
